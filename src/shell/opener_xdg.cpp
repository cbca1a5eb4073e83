// Desktops that follow freedesktop.org: xdg-open says by its exit status
// whether an application took the file, where QDesktopServices reports only
// that xdg-open itself has started.
#include "shell/qtplatform.h"

#include <QFileInfo>
#include <QProcess>

void QtPlatform::OpenWithDefaultApplicationAsync(const QString& path, QObject* context,
                                                 std::function<void(bool opened)> done) {
    auto* opener = new QProcess;
    // Some desktops keep xdg-open waiting until the application ends: what it
    // or the application prints goes nowhere, so that no full pipe stops it.
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            opener->deleteLater();
        }
    });
    // Queued, so that done never runs inside this call, even when the start
    // fails at once.
    QObject::connect(
        opener, &QProcess::finished, context,
        [done](int code, QProcess::ExitStatus status) {
            done(status == QProcess::NormalExit && code == 0);
        },
        Qt::QueuedConnection);
    QObject::connect(
        opener, &QProcess::errorOccurred, context,
        [done](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart) {
                done(false);
            }
        },
        Qt::QueuedConnection);
    // An absolute path never reads as one of xdg-open's options.
    opener->start(QStringLiteral("xdg-open"), {QFileInfo(path).absoluteFilePath()});
}

void QtPlatform::OpenPdfAtPage(const QString& path, int page, const QString& phrase) {
    if (page < 1) {
        OpenWithDefaultApplication(path);
        return;
    }
    pdfApplication_.Find([this, path, page, phrase](const QString& exec) {
        // Runs only while pdfApplication_, and so this platform, exists.
        const std::optional<viewer::Command> command = viewer::AtPage(exec, path, page, phrase);
        if (!command || !QProcess::startDetached(command->program, command->arguments)) {
            OpenWithDefaultApplication(path);
        }
    });
}
