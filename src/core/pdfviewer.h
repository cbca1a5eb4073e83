#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// Opening a PDF at a page. No standard says how to ask a viewer for a page,
// so the viewers whose page argument is known are told it in their own way;
// the viewer is the one the desktop starts for PDFs (its desktop entry's Exec
// line), found the freedesktop way.
namespace viewer {

struct Command {
    QString program;
    QStringList arguments;
    bool operator==(const Command&) const = default;
};

// The words of a desktop entry's Exec value, its escapes and quotes undone;
// none when the quotes do not close.
QStringList SplitExec(const QString& exec);

// The command that opens path at page (1-based) with the program that exec
// starts, looking for phrase where the program takes a text to find ("":
// none); nothing when that program's page argument is not known, or when
// the path cannot be handed to it as it is (bytes that are not UTF-8).
std::optional<Command> AtPage(const QString& exec, const QString& path, int page,
                              const QString& phrase = {});

// The Exec value of the desktop entry with this id ("org.gnome.Evince.desktop"),
// found as the desktop looks for it: in applications/ under XDG_DATA_HOME,
// then under each of XDG_DATA_DIRS. "" when there is none.
QString DesktopEntryExec(const QString& desktopId);

// Asks the desktop which application opens PDFs (`xdg-mime query default
// application/pdf`) without blocking, and hands its Exec value ("" when
// there is none or no way to ask) to every caller. One answer serves all the
// calls that come within a few seconds of it, so that opening many files
// asks once.
class DefaultApplication : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    ~DefaultApplication() override;
    DefaultApplication(const DefaultApplication&) = delete;
    DefaultApplication& operator=(const DefaultApplication&) = delete;
    // then(exec) runs later, on this object's thread, unless this object is
    // gone by then.
    void Find(std::function<void(const QString& exec)> then);

  private:
    void Answer(const QString& exec);

    std::vector<std::function<void(const QString&)>> waiting_;
    QString exec_;
    QDateTime answeredAt_;
};

}  // namespace viewer
