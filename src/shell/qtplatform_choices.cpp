// The question with a list of entries to tick: a dialog of its own, since a
// message box has room for one check box only.
#include "shell/qtplatform.h"
#include "shell/screenfit.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QDialog* ChoiceDialog(QWidget* parent, const QString& text, const QString& label,
                      const QStringList& choices, const QStringList& ticked) {
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(QString::fromUtf16(kAppTitle));
    auto* layout = new QVBoxLayout(dialog);
    // What the run found scrolls when it is long; the question, the list and
    // the buttons stay in view on any screen.
    const SplitText split = SplitQuestion(QtPlatform::ForDisplay(text));
    const int width = dialog->fontMetrics().averageCharWidth() * 60;
    const int room = RoomOnScreen(parent != nullptr ? parent : dialog);
    if (!split.report.isEmpty()) {
        // As tall as the report, while the rest of the dialog still fits.
        QScrollArea* report = ScrollingLabel(split.report, dialog);
        report->setMinimumHeight(
            std::min(report->widget()->heightForWidth(width - 40), room - 300));
        layout->addWidget(report, 1);
    }
    auto* question = new QLabel(split.question, dialog);
    question->setTextFormat(Qt::PlainText);
    question->setWordWrap(true);
    layout->addWidget(question);
    auto* list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("choices"));
    for (const QString& choice : choices) {
        auto* item = new QListWidgetItem(choice, list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(ticked.contains(choice) ? Qt::Checked : Qt::Unchecked);
    }
    // A few rows' height: a longer list scrolls.
    const int rows = std::clamp(static_cast<int>(list->count()), 1, 5);
    list->setFixedHeight(list->sizeHintForRow(0) * rows + 2 * list->frameWidth() + 4);
    auto* caption = new QLabel(label, dialog);
    caption->setBuddy(list);
    layout->addWidget(caption);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Enter says no: yes starts work that may take an hour.
    QPushButton* no = buttons->button(QDialogButtonBox::No);
    no->setDefault(true);
    no->setFocus();
    dialog->setMinimumWidth(width);
    dialog->setMaximumHeight(room);
    return dialog;
}

QStringList Ticked(QDialog* dialog) {
    QStringList ticked;
    const auto* list = dialog->findChild<QListWidget*>(QStringLiteral("choices"));
    for (int i = 0; list != nullptr && i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked) {
            ticked.append(list->item(i)->text());
        }
    }
    return ticked;
}

}  // namespace

void QtPlatform::AskWithChoices(const QString& text, const QString& label,
                                const QStringList& choices, const QStringList& ticked,
                                std::function<void(Answer, QStringList)> then) {
    Ask([=](QWidget* parent) { return ChoiceDialog(parent, text, label, choices, ticked); },
        [then = std::move(then)](QDialog* dialog, int result) {
            if (then) {
                then(result == QDialog::Accepted ? Answer::Yes : Answer::No, Ticked(dialog));
            }
        });
}
