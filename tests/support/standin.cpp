#include "standin.h"

#include <QFile>
#include <QStandardPaths>

QString WriteStandIn(const QString& folder, const QString& name, const QString& body) {
    QString path = folder + u'/' + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return {};
    }
    f.write("#!/bin/sh\n");
    f.write(body.toUtf8());
    f.write("\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                     QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    return path;
}

QString PrintFakeText() {
    return QStringLiteral("sed '1{/^%PDF-/d}' \"$1\"; printf '\\f'");
}

QByteArray FakePdf(const QByteArray& text) {
    return "%PDF-1.4\n" + text;
}

QString RealConverter() {
    return QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
}
