#include "results/exportrun.h"

#include <QCoreApplication>
#include <QtConcurrent>

#include <exception>

namespace results {

ExportRun::ExportRun(Platform& platform, MousePointer& pointer, const char16_t* location)
    : platform_(platform),
      pointer_(pointer),
      alive_(&pointer),
      guard_(platform, QString::fromUtf16(location)) {
    ended_.start();
}

ExportRun::Ptr ExportRun::Start(Platform& platform, MousePointer& pointer,
                                const char16_t* location) {
    return Ptr(new ExportRun(platform, pointer, location));
}

void ExportRun::SetPointer(int step, int state) {
    Step(step, [&] { pointer_.Set(state); });
}

void ExportRun::Message(int step, const QString& text) {
    Step(step, [&] { ShowMessage(platform_, text); });
}

void ExportRun::AskWhere(int step, const char16_t* title, const char16_t* filter,
                         const QString& suggested, std::function<void(const QString&)> chosen) {
    const auto answered = [self = shared_from_this(),
                           chosen = std::move(chosen)](const QString& path) {
        if (path.isEmpty()) {
            self->Finish();
            return;
        }
        chosen(path);
    };
    if (!Step(step, [&] {
            platform_.GetSaveFileName(QString::fromUtf16(title), QString::fromUtf16(filter),
                                      suggested, answered);
        })) {
        Finish();
    }
}

bool ExportRun::OffThread(int step, std::function<void()> work, std::function<void(bool)> then) {
    return Step(step, [&] {
        // The failure travels back with the result, to be reported on the
        // window's thread.
        QFuture<std::exception_ptr> done =
            QtConcurrent::run([work = std::move(work)]() -> std::exception_ptr {
                try {
                    work();
                    return nullptr;
                } catch (...) {
                    return std::current_exception();
                }
            });
        // Always by way of the event loop, also when the work has ended
        // already: the command's own next lines (the hourglass) come first.
        done.then([self = shared_from_this(), step, then = std::move(then)](std::exception_ptr e) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, step, then, e] {
                    if (!self->alive_) {
                        return;
                    }
                    then(self->Step(step, [&] {
                        if (e) {
                            std::rethrow_exception(e);
                        }
                    }));
                },
                Qt::QueuedConnection);
        });
    });
}

void ExportRun::OpenSaved(int step, const QString& path, std::function<void(bool)> opened) {
    if (!Step(step, [&] { platform_.OpenWithDefaultApplicationAsync(path, &pointer_, opened); })) {
        opened(false);
    }
}

}  // namespace results
