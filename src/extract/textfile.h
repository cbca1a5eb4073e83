#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>

namespace tessaly {

// Decodes the bytes of a text file the converter wrote: UTF-16 when it begins
// with a byte-order mark (little- or big-endian; the mark is not part of the
// text), otherwise the system's code page (UTF-8 here).
QString DecodeConverterText(const QByteArray& bytes);

// The whole content of a file as bytes. Throws a CommandError naming the file
// when it cannot be opened or read.
QByteArray ReadFileBytes(const QString& path);

// Deletes a file; any failure is ignored.
void DeleteFileQuietly(const QString& path);

// Work files of one step: deleted at once (nothing left from an earlier step
// may pass for this one's) and again when the step ends, however it ends.
class ScratchFiles {
  public:
    explicit ScratchFiles(QStringList paths) : paths_(std::move(paths)) { DeleteAll(); }
    ~ScratchFiles() { DeleteAll(); }
    ScratchFiles(const ScratchFiles&) = delete;
    ScratchFiles& operator=(const ScratchFiles&) = delete;

  private:
    void DeleteAll() const {
        for (const QString& path : paths_) {
            DeleteFileQuietly(path);
        }
    }
    const QStringList paths_;
};

}  // namespace tessaly
