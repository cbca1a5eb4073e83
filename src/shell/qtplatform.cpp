#include "shell/qtplatform.h"

#include "core/filename.h"
#include "core/settings.h"
#include "shell/screenfit.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>
#include <QUrl>

QString QtPlatform::ForDisplay(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QtPlatform::~QtPlatform() {
    // Nobody is left to hear its answer.
    if (open_) {
        QObject::disconnect(open_, nullptr, &context_, nullptr);
        delete open_;
    }
}

void QtPlatform::Ask(std::function<QDialog*(QWidget* parent)> make,
                     std::function<void(QDialog* dialog, int result)> answered) {
    waiting_.push_back({owner_, owned_, std::move(make), std::move(answered)});
    ShowNext();
}

// One box or dialog at a time, each opened with open(): the command that asked
// has returned long before the answer comes, and no event loop runs inside
// another.
void QtPlatform::ShowNext() {
    while (!open_ && !waiting_.empty()) {
        Waiting next = std::move(waiting_.front());
        waiting_.pop_front();
        if (next.owned && !next.owner) {
            continue;  // its window has gone, and the question with it
        }
        QDialog* dialog = next.make(next.owner);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        open_ = dialog;
        QObject::connect(dialog, &QDialog::finished, &context_,
                         [this, dialog, answered = std::move(next.answered)](int result) {
                             if (open_ == dialog) {
                                 open_ = nullptr;
                             }
                             if (answered) {
                                 answered(dialog, result);
                             }
                             ShowNext();
                         });
        // Gone unanswered (its window closed): those that wait get their turn,
        // from the event loop, once the window is through with its children.
        QObject::connect(dialog, &QObject::destroyed, &context_, [this, dialog] {
            if (open_ == dialog) {
                open_ = nullptr;
                QTimer::singleShot(0, &context_, [this] { ShowNext(); });
            }
        });
        dialog->open();
    }
}

namespace {
// A box as narrow as "Done." leaves a window manager no room for its title
// ("T...y"); a floor of about forty characters shows it. The box sizes
// itself from its layout's minimum, so the floor goes into the layout.
void KeepTitleVisible(QMessageBox* box) {
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (grid == nullptr) {
        return;
    }
    const int width = box->fontMetrics().averageCharWidth() * 40;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}
}  // namespace

void QtPlatform::MessageBox(const QString& text, const QString& title, Icon icon, Buttons buttons,
                            std::function<void(Answer)> then) {
    Ask(
        [text, title, icon, buttons](QWidget* parent) {
            QMessageBox* box = MakeFittingMessageBox(parent);
            box->setIcon(icon == Icon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon);
            box->setWindowTitle(title);
            box->setTextFormat(Qt::PlainText);
            if (buttons == Buttons::YesNo) {
                // The question under the report, where it stays in view when
                // the report scrolls. Enter says no: a yes may start long
                // work or open many windows.
                const SplitText split = SplitQuestion(ForDisplay(text));
                box->setText(split.report.isEmpty() ? split.question : split.report);
                if (!split.report.isEmpty()) {
                    box->setInformativeText(split.question);
                    if (auto* question =
                            box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
                        question->setTextFormat(Qt::PlainText);
                    }
                }
                box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
                box->setDefaultButton(QMessageBox::No);
            } else {
                box->setText(ForDisplay(text));
                box->setStandardButtons(QMessageBox::Ok);
            }
            KeepTitleVisible(box);
            return box;
        },
        [buttons, then = std::move(then)](QDialog* dialog, int) {
            if (!then) {
                return;
            }
            if (buttons == Buttons::Ok) {
                then(Answer::Ok);
                return;
            }
            auto* box = static_cast<QMessageBox*>(dialog);
            then(box->clickedButton() && box->clickedButton() == box->button(QMessageBox::Yes)
                     ? Answer::Yes
                     : Answer::No);
        });
}

bool QtPlatform::OpenWithDefaultApplication(const QString& path) {
    return QDesktopServices::openUrl(FileUrl(path));
}

void QtPlatform::OpenUrl(const QString& url) {
    QDesktopServices::openUrl(QUrl(url));
}

namespace {
// The settings every file dialog of the program shares: local files only.
QFileDialog* FileDialog(QWidget* parent, const QString& title, const QString& start,
                        const QString& filter) {
    auto* dialog = new QFileDialog(parent, title, start, filter);
    dialog->setSupportedSchemes({QStringLiteral("file")});
    return dialog;
}

QString FirstChosen(QDialog* dialog, int result) {
    return result == QDialog::Accepted ? static_cast<QFileDialog*>(dialog)->selectedFiles().value(0)
                                       : QString();
}
}  // namespace

void QtPlatform::ShowOpenDialog(const QString& title, const QString& filter,
                                std::function<void(QStringList)> then) {
    Ask(
        [title, filter](QWidget* parent) {
            QFileDialog* dialog = FileDialog(parent, title, QString(), filter);
            dialog->setFileMode(QFileDialog::ExistingFiles);
            return dialog;
        },
        [then = std::move(then)](QDialog* dialog, int result) {
            then(result == QDialog::Accepted ? static_cast<QFileDialog*>(dialog)->selectedFiles()
                                             : QStringList());
        });
}

namespace {

// The settings; none when their file is not one, said once on standard error.
std::unique_ptr<QSettings> Settings() {
    std::unique_ptr<QSettings> s = OpenSettings();
    static bool said = false;
    if (!s && !said) {
        said = true;
        qWarning("%s: %s", EncodeFileName(SettingsFile()).constData(),
                 qPrintable(QString::fromUtf16(kSettingsNotRegular)));
    }
    return s;
}

}  // namespace

QString QtPlatform::ReadSetting(const QString& key, const QString& fallback) {
    const std::unique_ptr<QSettings> s = Settings();
    return s ? s->value(key, fallback).toString() : fallback;
}

void QtPlatform::WriteSetting(const QString& key, const QString& value) {
    if (const std::unique_ptr<QSettings> s = Settings()) {
        s->setValue(key, value);
    }
}

void QtPlatform::GetSaveFileName(const QString& title, const QString& filter,
                                 const QString& suggested, std::function<void(QString)> then) {
    // The dialog starts in the suggested path's folder with its name filled
    // in, and asks before an existing file is replaced.
    Ask(
        [title, filter, suggested](QWidget* parent) {
            // The name box holds the name alone; the folder is the dialog's.
            const QFileInfo start(suggested);
            QFileDialog* dialog =
                FileDialog(parent, title, suggested.isEmpty() ? QString() : start.path(), filter);
            dialog->setAcceptMode(QFileDialog::AcceptSave);
            if (!suggested.isEmpty()) {
                dialog->selectFile(start.fileName());
            }
            // A name typed without an extension gets the first type's, before
            // the dialog asks whether to replace a file of that name.
            static const QRegularExpression firstType(QStringLiteral("\\(\\*\\.(\\w+)"));
            const QRegularExpressionMatch type = firstType.match(filter);
            if (type.hasMatch()) {
                dialog->setDefaultSuffix(type.captured(1));
            }
            return dialog;
        },
        [then = std::move(then)](QDialog* dialog, int result) {
            then(FirstChosen(dialog, result));
        });
}

void QtPlatform::BrowseForFolder(const QString& prompt, std::function<void(QString)> then) {
    Ask(
        [prompt](QWidget* parent) {
            QFileDialog* dialog = FileDialog(parent, prompt, QString(), QString());
            dialog->setFileMode(QFileDialog::Directory);
            dialog->setOption(QFileDialog::ShowDirsOnly);
            return dialog;
        },
        [then = std::move(then)](QDialog* dialog, int result) {
            then(FirstChosen(dialog, result));
        });
}

void QtPlatform::AskPassword(const QString& prompt, const QString& title,
                             std::function<void(QString)> then) {
    Ask(
        [prompt, title](QWidget* parent) {
            auto* dialog = new QInputDialog(parent);
            dialog->setWindowTitle(title);
            dialog->setLabelText(ForDisplay(prompt));
            dialog->setInputMode(QInputDialog::TextInput);
            dialog->setTextEchoMode(QLineEdit::Password);
            return dialog;
        },
        [then = std::move(then)](QDialog* dialog, int result) {
            auto* box = static_cast<QInputDialog*>(dialog);
            QString typed = result == QDialog::Accepted ? box->textValue() : QString();
            box->setTextValue(QString());  // not left in the dialog until it is deleted
            then(std::move(typed));
        });
}

void QtPlatform::SetClipboardText(const QString& text) {
    QApplication::clipboard()->setText(text);
}
