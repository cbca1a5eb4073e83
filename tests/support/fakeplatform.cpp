#include "fakeplatform.h"

#include <QTimer>

namespace {
template <class T>
T Pop(std::deque<T>& q, T fallback) {
    if (q.empty()) {
        return fallback;
    }
    T v = std::move(q.front());
    q.pop_front();
    return v;
}
}  // namespace

void FakePlatform::MessageBox(const QString& text, const QString& title, Icon icon, Buttons buttons,
                              std::function<void(Answer)> then) {
    messages.append({text, title, icon, buttons});
    const Answer answer = Pop(answers, buttons == Buttons::Ok ? Answer::Ok : Answer::No);
    if (then) {
        then(answer);
    }
}

void FakePlatform::AskWithChoices(const QString& text, const QString& /*label*/,
                                  const QStringList& choices, const QStringList& ticked,
                                  std::function<void(Answer, QStringList)> then) {
    messages.append({text, QString::fromUtf16(kAppTitle), Icon::None, Buttons::YesNo});
    offeredChoices.append(choices);
    offeredChoices.append(ticked);
    const Answer answer = Pop(answers, Answer::No);
    const QStringList tick = Pop(tickAnswers, ticked);
    if (then) {
        then(answer, tick);
    }
}

bool FakePlatform::OpenWithDefaultApplication(const QString& path) {
    opened.append(path);
    return openSucceeds;
}

void FakePlatform::OpenPdfAtPage(const QString& path, int page, const QString& /*phrase*/) {
    opened.append(path);
    pages.append(page);
}

void FakePlatform::OpenWithDefaultApplicationAsync(const QString& path, QObject* context,
                                                   std::function<void(bool opened)> done) {
    opened.append(path);
    QTimer::singleShot(0, context, [done = std::move(done), ok = openSucceeds] { done(ok); });
}

void FakePlatform::OpenUrl(const QString& url) {
    urls.append(url);
}

void FakePlatform::ShowOpenDialog(const QString& title, const QString& filter,
                                  std::function<void(QStringList)> then) {
    dialogTitles.append(title);
    dialogFilters.append(filter);
    then(Pop(openAnswers, QStringList()));
}

QString FakePlatform::ReadSetting(const QString& key, const QString& fallback) {
    return settings.value(key, fallback);
}

void FakePlatform::WriteSetting(const QString& key, const QString& value) {
    settings.insert(key, value);
    settingWrites.append(key + u'=' + value);
}

void FakePlatform::GetSaveFileName(const QString& title, const QString& filter,
                                   const QString& suggested, std::function<void(QString)> then) {
    dialogTitles.append(title);
    dialogFilters.append(filter);
    dialogSuggestions.append(suggested);
    then(Pop(saveAnswers, QString()));
}

void FakePlatform::BrowseForFolder(const QString& prompt, std::function<void(QString)> then) {
    dialogTitles.append(prompt);
    then(Pop(folderAnswers, QString()));
}

void FakePlatform::AskPassword(const QString& prompt, const QString& /*title*/,
                               std::function<void(QString)> then) {
    passwordPrompts.append(prompt);
    then(Pop(passwordAnswers, QString()));
}

void FakePlatform::SetClipboardText(const QString& text) {
    clipboard = text;
    clipboardSet = true;
}

QStringList FakePlatform::Texts() const {
    QStringList out;
    for (const Message& m : messages) {
        out.append(m.text);
    }
    return out;
}
