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
    // A PDF handed over on standard input is kept in a file in the working
    // folder, for a body that reads "$1" more than once.
    f.write("if [ \"$1\" = - ]; then cat > ./stdin.pdf; shift; set -- ./stdin.pdf \"$@\"; fi\n");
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
