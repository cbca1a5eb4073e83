// Desktops whose own call reports whether an application took the file.
#include "shell/qtplatform.h"

#include <QObject>

void QtPlatform::OpenWithDefaultApplicationAsync(const QString& path, QObject* context,
                                                 std::function<void(bool opened)> done) {
    const bool opened = OpenWithDefaultApplication(path);
    QMetaObject::invokeMethod(
        context, [done = std::move(done), opened] { done(opened); }, Qt::QueuedConnection);
}

// No standard way here to learn which application opens PDFs, so none to
// tell the page: the file opens at its start.
void QtPlatform::OpenPdfAtPage(const QString& path, int /*page*/, const QString& /*phrase*/) {
    OpenWithDefaultApplication(path);
}
