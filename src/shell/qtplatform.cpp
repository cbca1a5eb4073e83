#include "shell/qtplatform.h"

#include "core/filename.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QUrl>

QString QtPlatform::ForDisplay(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

Platform::Answer QtPlatform::MessageBox(const QString& text, const QString& title, Icon icon,
                                        Buttons buttons) {
    QMessageBox box(
        icon == Icon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon, title, ForDisplay(text),
        buttons == Buttons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, owner_);
    box.setTextFormat(Qt::PlainText);
    const int r = box.exec();
    if (buttons == Buttons::YesNo) {
        return r == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    return Answer::Ok;
}

bool QtPlatform::OpenWithDefaultApplication(const QString& path) {
    return QDesktopServices::openUrl(FileUrl(path));
}

void QtPlatform::OpenUrl(const QString& url) {
    QDesktopServices::openUrl(QUrl(url));
}

QStringList QtPlatform::ShowOpenDialog(const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileNames(owner_, title, QString(), filter);
}

QString QtPlatform::ReadSetting(const QString& key, const QString& fallback) {
    QSettings s(QStringLiteral("Marrowind"), QStringLiteral("Tessaly"));
    s.beginGroup(QStringLiteral("Tessaly"));
    return s.value(key, fallback).toString();
}

void QtPlatform::WriteSetting(const QString& key, const QString& value) {
    QSettings s(QStringLiteral("Marrowind"), QStringLiteral("Tessaly"));
    s.beginGroup(QStringLiteral("Tessaly"));
    s.setValue(key, value);
}

QString QtPlatform::GetSaveFileName(const QString& title, const QString& filter,
                                    const QString& suggested) {
    return QFileDialog::getSaveFileName(owner_, title, suggested, filter);
}

QString QtPlatform::BrowseForFolder(const QString& prompt) {
    return QFileDialog::getExistingDirectory(owner_, prompt);
}

void QtPlatform::SetClipboardText(const QString& text) {
    QApplication::clipboard()->setText(text);
}
