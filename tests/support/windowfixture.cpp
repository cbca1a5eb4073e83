#include "windowfixture.h"

#include "pdfmaker.h"
#include "windowparts.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

QString MakePdfIn(const QTemporaryDir& folder, const QString& name, const QString& text) {
    QString path = folder.filePath(name);
    if (!MakePdf(path, {text})) {
        qFatal("could not write %s", qPrintable(path));
    }
    return path;
}

bool RunSearch(const QObject& window, const QString& phrase, int ms) {
    Part<QLineEdit>(window, "Text1")->setText(phrase);
    QSignalSpy ended(&Search(window), &tessaly::SearchCommand::runEnded);
    QTest::mouseClick(Part<QPushButton>(window, "PushButton7"), Qt::LeftButton);
    return ended.wait(ms);
}
