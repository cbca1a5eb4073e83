#include "results/zipread.h"

#include <QByteArray>
#include <QFile>
#include <QScopeGuard>

#include <unzip.h>

namespace results {

namespace {
constexpr int kPiece = 1 << 16;
// General purpose flag bit 0: the member is encrypted.
constexpr uLong kEncrypted = 1;

// The member the reader stands on: its name, then its bytes in pieces. The
// library checks the local header against the directory and, once every byte
// has been read, the CRC; the length is checked here.
bool ReadMember(unzFile zip, const std::function<void(const QString&)>& member,
                const std::function<void(QByteArrayView)>& bytes) {
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return false;
    }
    QByteArray name(static_cast<qsizetype>(info.size_filename), Qt::Uninitialized);
    if (unzGetCurrentFileInfo64(zip, nullptr, name.data(), info.size_filename, nullptr, 0, nullptr,
                                0) != UNZ_OK) {
        return false;
    }
    if ((info.flag & kEncrypted) != 0 ||
        (info.compression_method != 0 && info.compression_method != Z_DEFLATED)) {
        return false;
    }
    member(QString::fromUtf8(name));
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        return false;
    }
    QByteArray piece(kPiece, Qt::Uninitialized);
    ZPOS64_T done = 0;
    int n = 0;
    while ((n = unzReadCurrentFile(zip, piece.data(), kPiece)) > 0) {
        done += static_cast<ZPOS64_T>(n);
        bytes(QByteArrayView(piece.constData(), n));
    }
    // UNZ_CRCERROR when the bytes do not match their CRC.
    const int closed = unzCloseCurrentFile(zip);
    return n == 0 && closed == UNZ_OK && done == info.uncompressed_size;
}
}  // namespace

bool ReadZipMembers(const QString& path, const std::function<void(const QString& name)>& member,
                    const std::function<void(QByteArrayView piece)>& bytes) {
    const QByteArray name = QFile::encodeName(path);
    unzFile zip = unzOpen64(name.constData());
    if (zip == nullptr) {
        return false;
    }
    const auto close = qScopeGuard([zip] { unzClose(zip); });
    int at = unzGoToFirstFile(zip);
    while (at == UNZ_OK) {
        if (!ReadMember(zip, member, bytes)) {
            return false;
        }
        at = unzGoToNextFile(zip);
    }
    return at == UNZ_END_OF_LIST_OF_FILE;
}

}  // namespace results
