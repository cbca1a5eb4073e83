#pragma once

#include <QByteArray>
#include <QString>

namespace search {

// Decodes the bytes of a text file the converter wrote: UTF-16 when it begins
// with a byte-order mark (little- or big-endian; the mark is not part of the
// text), otherwise the system's code page (UTF-8 here).
QString DecodeConverterText(const QByteArray& bytes);

// The whole content of a file as bytes. Throws a CommandError naming the file
// when it cannot be opened or read.
QByteArray ReadFileBytes(const QString& path);

// The whole text of the file. Throws a CommandError naming the file when it
// cannot be opened or read. An empty file gives an empty text.
QString ReadTextFile(const QString& path);

// Deletes a file; any failure is ignored.
void DeleteFileQuietly(const QString& path);

}  // namespace search
