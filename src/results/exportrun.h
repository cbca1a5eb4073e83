#pragma once

#include "commands/errorreport.h"
#include "commands/mousepointer.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class Platform;

namespace results {

// One run of an export command: the guard its numbered steps report through,
// the window's pointer, and the future that ends when the command has ended.
// Whatever goes on later (after a dialog, after the work) holds the run by
// shared_ptr. If the last holder is dropped before the end (the window closed
// with the dialog open), the future ends all the same, cancelled.
class ExportRun : public std::enable_shared_from_this<ExportRun> {
  public:
    using Ptr = std::shared_ptr<ExportRun>;

    // location: the handler's name in the error reports.
    static Ptr Start(Platform& platform, MousePointer& pointer, const char16_t* location);

    QFuture<void> Ended() const { return ended_.future(); }
    void Finish() { ended_.finish(); }

    Platform& platform() { return platform_; }
    MousePointer& pointer() { return pointer_; }

    // Runs one numbered step; a failure is reported under it. True when it
    // ended normally.
    template <class F>
    bool Step(int step, F&& body) {
        return guard_.Step(step, std::forward<F>(body));
    }
    void SetPointer(int step, int state);
    void Message(int step, const QString& text);

    // The save dialog. chosen gets the path the user gave; a dialog that was
    // cancelled or could not open ends the run.
    void AskWhere(int step, const char16_t* title, const char16_t* filter, const QString& suggested,
                  std::function<void(const QString& path)> chosen);

    // Starts work on a worker thread; false when it could not start. Once the
    // work is done, back on the window's thread from its event loop, a
    // failure is reported under step and then(ok) runs. A window closed
    // meanwhile is not touched: then() is dropped and the run ends.
    bool OffThread(int step, std::function<void()> work, std::function<void(bool ok)> then);

    // Opens a saved file with its default application; opened(false) when
    // nothing could.
    void OpenSaved(int step, const QString& path, std::function<void(bool opened)> opened);

  private:
    ExportRun(Platform& platform, MousePointer& pointer, const char16_t* location);

    Platform& platform_;
    MousePointer& pointer_;
    // Null once the window is gone: what is left of the run touches nothing.
    QPointer<MousePointer> alive_;
    Guard guard_;
    QPromise<void> ended_;
};

}  // namespace results
