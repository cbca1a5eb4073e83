#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>

// A password's bytes, exactly as given, in a buffer of their own that is
// overwritten when the last copy of it is dropped. Copies share the buffer.
class Secret {
  public:
    Secret() = default;
    explicit Secret(QByteArrayView bytes);
    // The text's UTF-8 bytes; the text is overwritten and emptied.
    static Secret TakeText(QString& text);

    QByteArrayView Bytes() const;
    bool IsEmpty() const { return Bytes().isEmpty(); }
    friend bool operator==(const Secret& a, const Secret& b) { return a.Bytes() == b.Bytes(); }

  private:
    struct Buffer;
    std::shared_ptr<const Buffer> buffer_;
};
using Secrets = QList<Secret>;

// Overwrite the characters before letting go of them: a password's memory is
// never handed back with the password in it. Only for a QByteArray or QString
// that holds its data alone (not shared with a copy).
void WipeBytes(QByteArray& bytes);
void WipeText(QString& text);
