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

Platform::Answer FakePlatform::MessageBox(const QString& text, const QString& title, Icon icon,
                                          Buttons buttons) {
    messages.append({text, title, icon, buttons});
    return Pop(answers, buttons == Buttons::Ok ? Answer::Ok : Answer::No);
}

bool FakePlatform::OpenWithDefaultApplication(const QString& path) {
    opened.append(path);
    return openSucceeds;
}

void FakePlatform::OpenWithDefaultApplicationAsync(const QString& path, QObject* context,
                                                   std::function<void(bool opened)> done) {
    opened.append(path);
    QTimer::singleShot(0, context, [done = std::move(done), ok = openSucceeds] { done(ok); });
}

void FakePlatform::OpenUrl(const QString& url) {
    urls.append(url);
}

QStringList FakePlatform::ShowOpenDialog(const QString& title, const QString& filter) {
    dialogTitles.append(title);
    dialogFilters.append(filter);
    return Pop(openAnswers, QStringList());
}

QString FakePlatform::ReadSetting(const QString& key, const QString& fallback) {
    return settings.value(key, fallback);
}

void FakePlatform::WriteSetting(const QString& key, const QString& value) {
    settings.insert(key, value);
    settingWrites.append(key + u'=' + value);
}

QString FakePlatform::GetSaveFileName(const QString& title, const QString& filter,
                                      const QString& suggested) {
    dialogTitles.append(title);
    dialogFilters.append(filter);
    dialogSuggestions.append(suggested);
    return Pop(saveAnswers, QString());
}

QString FakePlatform::BrowseForFolder(const QString& prompt) {
    dialogTitles.append(prompt);
    return Pop(folderAnswers, QString());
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
