#include "core/secret.h"

#include "core/system.h"

#include <vector>

namespace {
// Through a volatile pointer, so that the compiler cannot leave the stores
// out as writes to memory that is about to be freed.
void Overwrite(void* data, std::size_t size) {
    auto* p = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        p[i] = 0;
    }
}
}  // namespace

struct Secret::Buffer {
    std::vector<char> bytes;
    explicit Buffer(QByteArrayView from) : bytes(from.begin(), from.end()) {}
    ~Buffer() { Overwrite(bytes.data(), bytes.size()); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
};

Secret::Secret(QByteArrayView bytes) : buffer_(std::make_shared<const Buffer>(bytes)) {
    if (!bytes.isEmpty()) {
        // A process that holds a password writes no core dump from now on.
        KeepOutOfCoreDumps();
    }
}

Secret Secret::TakeText(QString& text) {
    QByteArray utf8 = text.toUtf8();
    Secret secret(utf8);
    WipeBytes(utf8);
    WipeText(text);
    return secret;
}

QByteArrayView Secret::Bytes() const {
    return buffer_ ? QByteArrayView(buffer_->bytes.data(), qsizetype(buffer_->bytes.size()))
                   : QByteArrayView();
}

void WipeBytes(QByteArray& bytes) {
    if (!bytes.isEmpty() && !bytes.isDetached()) {
        bytes.clear();  // a copy holds the bytes: only this reference goes
        return;
    }
    Overwrite(bytes.data(), std::size_t(bytes.size()));
    bytes.clear();
}

void WipeText(QString& text) {
    if (!text.isEmpty() && !text.isDetached()) {
        text.clear();
        return;
    }
    Overwrite(text.data(), std::size_t(text.size()) * sizeof(QChar));
    text.clear();
}
