#pragma once

#include "commands/platform.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <deque>

// The scripted platform of the command tests: records every message box and
// every opened file, and answers dialogs and questions from queues that the
// test fills beforehand. An empty queue answers like a cancel (or "No").
// Answers come at once, inside the call, so a command runs to its end.
class FakePlatform : public Platform {
  public:
    struct Message {
        QString text;
        QString title;
        Icon icon;
        Buttons buttons;
    };

    void MessageBox(const QString& text, const QString& title, Icon icon, Buttons buttons,
                    std::function<void(Answer)> then) override;
    bool OpenWithDefaultApplication(const QString& path) override;
    // Records the path in opened and the page in pages.
    void OpenPdfAtPage(const QString& path, int page, const QString& phrase) override;
    // Records the path in opened; done(openSucceeds) follows from the event loop.
    void OpenWithDefaultApplicationAsync(const QString& path, QObject* context,
                                         std::function<void(bool opened)> done) override;
    void OpenUrl(const QString& url) override;
    void ShowOpenDialog(const QString& title, const QString& filter,
                        std::function<void(QStringList)> then) override;
    void GetSaveFileName(const QString& title, const QString& filter, const QString& suggested,
                         std::function<void(QString)> then) override;
    void BrowseForFolder(const QString& prompt, std::function<void(QString)> then) override;
    // Records the prompt in passwordPrompts; answers from passwordAnswers.
    void AskPassword(const QString& prompt, const QString& title,
                     std::function<void(QString)> then) override;
    // Recorded in messages as a yes/no box, answered from answers; the
    // ticked entries from tickAnswers (empty: as offered).
    void AskWithChoices(const QString& text, const QString& label, const QStringList& choices,
                        const QStringList& ticked,
                        std::function<void(Answer, QStringList)> then) override;
    void SetClipboardText(const QString& text) override;
    QString ReadSetting(const QString& key, const QString& fallback) override;
    void WriteSetting(const QString& key, const QString& value) override;

    QStringList Texts() const;

    QList<Message> messages;
    QStringList opened;
    QList<int> pages;  // for each OpenPdfAtPage, the page asked for
    QStringList urls;
    QMap<QString, QString> settings;
    QStringList settingWrites;  // "key=value", in order
    QStringList dialogTitles;
    QStringList dialogFilters;
    QStringList dialogSuggestions;  // what each save dialog offered
    QString clipboard;
    bool clipboardSet = false;
    bool openSucceeds = true;

    std::deque<Answer> answers;
    std::deque<QStringList> openAnswers;
    std::deque<QString> saveAnswers;
    std::deque<QString> folderAnswers;
    std::deque<QString> passwordAnswers;
    QStringList passwordPrompts;
    std::deque<QStringList> tickAnswers;
    QList<QStringList> offeredChoices;  // each question's list, then what was ticked
};
