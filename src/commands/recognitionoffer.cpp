#include "commands/recognitionoffer.h"

#include "commands/mousepointer.h"
#include "commands/platform.h"
#include "commands/steps.h"
#include "commands/windowtext.h"
#include "core/filename.h"
#include "extract/scannedpages.h"

#include <QDir>
#include <QPointer>

#include <utility>

namespace tessaly {

QString ScannedPagesGroup(const QList<RunSummary::WithPages>& files) {
    QString text;
    AppendGroup(&text, files.size(), WindowText::kOneWithScannedPages,
                WindowText::kManyWithScannedPages, [&](qsizetype i) {
                    const RunSummary::WithPages& f = files.at(i);
                    const QString pages = PageRanges(f.pages);
                    QString which = f.pages.size() == 1
                                        ? QString::fromUtf16(WindowText::kOnePage).arg(pages)
                                        : QString::fromUtf16(WindowText::kManyPages).arg(pages);
                    if (!f.reason.isEmpty()) {  // they could not be read
                        which += QStringLiteral("; ") + DisplayFileName(f.reason);
                    }
                    return QDir::toNativeSeparators(DisplayFileName(f.path)) +
                           QStringLiteral(" (") + which + u')';
                });
    return text;
}

QString RecognitionQuestion(qsizetype scans, qsizetype pages, const QString& about) {
    if (pages == 0) {
        return scans == 1 ? QString::fromUtf16(WindowText::kAskOneScan).arg(about)
                          : QString::fromUtf16(WindowText::kAskManyScans).arg(scans).arg(about);
    }
    QStringList what;
    if (scans > 0) {
        what.append(scans == 1 ? QString::fromUtf16(WindowText::kOneScannedFile)
                               : QString::fromUtf16(WindowText::kManyScannedFiles).arg(scans));
    }
    what.append(pages == 1 ? QString::fromUtf16(WindowText::kOneScannedPage)
                           : QString::fromUtf16(WindowText::kManyScannedPages).arg(pages));
    return QString::fromUtf16(WindowText::kAskRecognition)
        .arg(what.join(QString::fromUtf16(WindowText::kAnd)), about);
}

QStringList OfferedLanguages(const RecognizerCheck& check, const QStringList& chosen) {
    QStringList offered;
    for (const QString& language : chosen) {
        if (check.installed.contains(language)) {
            offered.append(language);
        }
    }
    for (const QString& language : check.installed) {
        if (!offered.contains(language) && language != QLatin1String("osd")) {
            offered.append(language);
        }
    }
    return offered;
}

void SearchCommand::Scans::Add(const QString& path, qsizetype scannedPages) {
    files.append(path);
    if (scannedPages > 0) {
        ++partly;
        pages += scannedPages;
    }
}

bool SearchCommand::CanOfferScansAgain() const {
    return !busy_ && !heldBack_.files.isEmpty() && heldCheck_.has_value();
}

void SearchCommand::OfferScansAgain() {
    if (!CanOfferScansAgain()) {
        return;
    }
    busy_ = true;
    guard_->Step(steps::kPointerBusy, [&] { pointer_.Set(PointerShape::Hourglass); });
    for (const QString& path : std::as_const(heldBack_.files)) {
        declined_.remove(path);
    }
    unread_ = std::exchange(heldBack_, Scans{});
    AskToRecognize(
        RecognitionQuestion(unread_.files.size() - unread_.partly, unread_.pages, SecondsAPage()),
        *heldCheck_);
}

void SearchCommand::AskToRecognize(const QString& text, const RecognizerCheck& check) {
    const QString setting = QString::fromUtf16(kOcrLanguagesSetting);
    const QStringList chosen =
        platform_.ReadSetting(setting, QString::fromUtf16(kDefaultOcrLanguages)).split(u'+');
    const QStringList offered = OfferedLanguages(check, chosen);
    platform_.AskWithChoices(text, QString::fromUtf16(WindowText::kOcrLanguagesLabel), offered,
                             chosen,
                             [this, alive = QPointer<SearchCommand>(this), setting, chosen](
                                 Platform::Answer answer, const QStringList& ticked) {
                                 if (!alive) {
                                     return;
                                 }
                                 if (answer != Platform::Answer::Yes) {
                                     // Not offered again unless the user asks.
                                     for (const QString& path : std::as_const(unread_.files)) {
                                         declined_.insert(path);
                                         heldBack_.Add(path, 0);
                                     }
                                     heldBack_.partly += unread_.partly;
                                     heldBack_.pages += unread_.pages;
                                     unread_ = {};
                                     EndRun();
                                     return;
                                 }
                                 // None ticked: the languages stay as they were.
                                 if (!ticked.isEmpty() && ticked != chosen) {
                                     platform_.WriteSetting(setting, ticked.join(u'+'));
                                 }
                                 StartRecognition();
                             });
}

}  // namespace tessaly
