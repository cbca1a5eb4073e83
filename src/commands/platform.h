#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// Everything a command asks of the desktop goes through this interface, so the
// commands run end to end in tests against a scripted double.
class Platform {
  public:
    enum class Icon { None, Warning };
    enum class Buttons { Ok, YesNo };
    enum class Answer { Ok, Yes, No };

    virtual ~Platform() = default;

    // The boxes and dialogs below are modal to the window but return at once;
    // the answer comes later through then(), from the event loop. Boxes show
    // one at a time, in the order asked. When the window goes away first,
    // then() never runs.

    // A message box; then(answer) runs when the user has closed it.
    virtual void MessageBox(const QString& text, const QString& title, Icon icon, Buttons buttons,
                            std::function<void(Answer)> then = {}) = 0;

    // Opens a file or folder with the user's default application. False when
    // nothing could be started for it.
    virtual bool OpenWithDefaultApplication(const QString& path) = 0;

    // Opens a PDF at a page (1-based) with the user's default application,
    // when that application can be told the page; at its start otherwise, as
    // OpenWithDefaultApplication does. An application that can be told a text
    // to look for is given the phrase too ("": none). Returns at once.
    virtual void OpenPdfAtPage(const QString& path, int page, const QString& phrase) = 0;

    // Opens a file with the user's default application without waiting for
    // it. done(opened) runs later on the calling thread, unless context has
    // been destroyed by then; opened is false when no application could be
    // started for it or the opener reported a failure.
    virtual void OpenWithDefaultApplicationAsync(const QString& path, QObject* context,
                                                 std::function<void(bool opened)> done) = 0;

    // Opens a web address in the user's browser.
    virtual void OpenUrl(const QString& url) = 0;

    // Open dialog with multiple selection: the full path of every chosen
    // file, in the dialog's order; none when cancelled. The files may come
    // from several folders (typed in quotes, or picked from Recent).
    virtual void ShowOpenDialog(const QString& title, const QString& filter,
                                std::function<void(QStringList)> then) = 0;
    // Save dialog: the chosen full path, or "" when cancelled. suggested is
    // the folder and name it starts with.
    virtual void GetSaveFileName(const QString& title, const QString& filter,
                                 const QString& suggested, std::function<void(QString)> then) = 0;
    // Folder picker: the chosen folder, or "" when cancelled.
    virtual void BrowseForFolder(const QString& prompt, std::function<void(QString)> then) = 0;
    // A password box: one line whose characters are hidden. then() gets what
    // was typed, or "" when cancelled. Nothing typed there is kept or shown.
    virtual void AskPassword(const QString& prompt, const QString& title,
                             std::function<void(QString)> then) = 0;

    // A yes/no question (no icon, the application title) with a list below
    // it, under label, whose entries can be ticked; those in ticked are at
    // first. then(answer, the ticked entries in the list's order) runs when
    // the user has closed it.
    virtual void AskWithChoices(const QString& text, const QString& label,
                                const QStringList& choices, const QStringList& ticked,
                                std::function<void(Answer, QStringList)> then) = 0;

    virtual void SetClipboardText(const QString& text) = 0;

    // The per-user settings of the program (group "Tessaly").
    virtual QString ReadSetting(const QString& key, const QString& fallback) = 0;
    virtual void WriteSetting(const QString& key, const QString& value) = 0;
};

// The application title that captions every message box without its own.
inline constexpr char16_t kAppTitle[] = u"Tessaly";

// Shows a plain message (OK, no icon, application title); then() runs once
// the user has closed it.
void ShowMessage(Platform& platform, const QString& text, std::function<void()> then = {});
