#pragma once

#include "commands/platform.h"
#include "core/pdfviewer.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <deque>

class QDialog;

// The real desktop: Qt's message boxes, file dialogs, clipboard and the
// default applications of the user's session.
class QtPlatform : public Platform {
  public:
    explicit QtPlatform(QWidget* owner = nullptr) : owner_(owner), owned_(owner != nullptr) {}
    ~QtPlatform() override;
    QtPlatform(const QtPlatform&) = delete;
    QtPlatform& operator=(const QtPlatform&) = delete;

    void MessageBox(const QString& text, const QString& title, Icon icon, Buttons buttons,
                    std::function<void(Answer)> then) override;
    bool OpenWithDefaultApplication(const QString& path) override;
    // At the page where the desktop's PDF application is one whose page
    // argument is known; the choice is made at build time.
    void OpenPdfAtPage(const QString& path, int page, const QString& phrase) override;
    // Through the desktop's own opener where it reports whether an
    // application took the file; the choice is made at build time.
    void OpenWithDefaultApplicationAsync(const QString& path, QObject* context,
                                         std::function<void(bool opened)> done) override;
    void OpenUrl(const QString& url) override;
    void ShowOpenDialog(const QString& title, const QString& filter,
                        std::function<void(QStringList)> then) override;
    void GetSaveFileName(const QString& title, const QString& filter, const QString& suggested,
                         std::function<void(QString)> then) override;
    void BrowseForFolder(const QString& prompt, std::function<void(QString)> then) override;
    void AskPassword(const QString& prompt, const QString& title,
                     std::function<void(QString)> then) override;
    void AskWithChoices(const QString& text, const QString& label, const QStringList& choices,
                        const QStringList& ticked,
                        std::function<void(Answer, QStringList)> then) override;
    void SetClipboardText(const QString& text) override;
    QString ReadSetting(const QString& key, const QString& fallback) override;
    void WriteSetting(const QString& key, const QString& value) override;

    // Message texts break lines with a lone CR in places; Qt's labels break on LF.
    static QString ForDisplay(QString text);

  private:
    // A box or dialog not shown yet: made when its turn comes, with the
    // window it belongs to as its parent.
    struct Waiting {
        QPointer<QWidget> owner;
        bool owned = false;
        std::function<QDialog*(QWidget* parent)> make;
        std::function<void(QDialog* dialog, int result)> answered;
    };
    void Ask(std::function<QDialog*(QWidget* parent)> make,
             std::function<void(QDialog* dialog, int result)> answered);
    void ShowNext();

    QPointer<QWidget> owner_;
    bool owned_;  // once the owner has gone, nothing more is shown
    std::deque<Waiting> waiting_;
    QDialog* open_ = nullptr;
    // Receives the dialogs' answers; with it go the connections, so that no
    // answer reaches a platform that is gone.
    QObject context_;
    // The desktop's PDF application, asked for when a PDF opens at a page.
    viewer::DefaultApplication pdfApplication_;
};
