#pragma once

#include "core/platform.h"

class QWidget;

// The real desktop: Qt's message boxes, file dialogs, clipboard and the
// default applications of the user's session.
class QtPlatform : public Platform {
  public:
    explicit QtPlatform(QWidget* owner = nullptr) : owner_(owner) {}

    Answer MessageBox(const QString& text, const QString& title, Icon icon,
                      Buttons buttons) override;
    bool OpenWithDefaultApplication(const QString& path) override;
    // Through the desktop's own opener where it reports whether an
    // application took the file; the choice is made at build time.
    void OpenWithDefaultApplicationAsync(const QString& path, QObject* context,
                                         std::function<void(bool opened)> done) override;
    void OpenUrl(const QString& url) override;
    QStringList ShowOpenDialog(const QString& title, const QString& filter) override;
    QString GetSaveFileName(const QString& title, const QString& filter,
                            const QString& suggested) override;
    QString BrowseForFolder(const QString& prompt) override;
    void SetClipboardText(const QString& text) override;
    QString ReadSetting(const QString& key, const QString& fallback) override;
    void WriteSetting(const QString& key, const QString& value) override;

    // Message texts break lines with a lone CR in places; Qt's labels break on LF.
    static QString ForDisplay(QString text);

  private:
    QWidget* owner_;
};
