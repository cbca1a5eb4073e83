#include "passwords.h"

#include <QFile>

#include <cstdio>

std::optional<QStringList> ReadPasswords(const QString& file, QString* error) {
    QFile f;
    const bool opened = file == u"-" ? f.open(stdin, QIODevice::ReadOnly)
                                     : (f.setFileName(file), f.open(QIODevice::ReadOnly));
    const QByteArray bytes = opened ? f.readAll() : QByteArray();
    if (!opened || f.error() != QFileDevice::NoError) {
        *error = f.errorString();
        return std::nullopt;
    }
    QStringList passwords;
    for (QByteArray line : bytes.split('\n')) {
        // A file written on Windows ends its lines with CR LF.
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (!line.isEmpty()) {
            passwords.append(QString::fromUtf8(line));
        }
    }
    return passwords;
}
