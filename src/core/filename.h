#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QUrl>

// A file name on disk is bytes, and nothing makes them UTF-8. Qt turns bytes
// that are not UTF-8 into U+FFFD, after which the file can no longer be
// opened. Here every such byte b becomes the lone low surrogate U+DC00 + b
// (U+DC80..U+DCFF) instead. No valid UTF-8 decodes to a lone surrogate, so a
// real name is never taken for a kept byte, and the bytes come back exactly.
// Paths in this program are held in that form from the moment they are read
// from the system until they go back to it.

// Raw name bytes as a path string.
QString DecodeFileName(QByteArrayView raw);
// The bytes a path string stands for: EncodeFileName(DecodeFileName(b)) == b
// for every b. A lone surrogate that stands for no byte is written as U+FFFD.
QByteArray EncodeFileName(QStringView name);
// The path as it is shown: every kept byte as U+FFFD. Not for opening.
QString DisplayFileName(const QString& name);

// A file:// address whose path keeps the name's bytes, percent-encoded, so
// that whoever opens it gets this very file. A relative path is taken from the
// current folder.
QUrl FileUrl(const QString& path);
// The path of a local file:// address with its percent-encoded bytes, as
// DecodeFileName gives it; "" for any other address.
QString PathFromFileUrl(const QUrl& url);
