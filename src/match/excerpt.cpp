// The text around an occurrence, and whether a text has any at all: what the
// rows show, apart from finding the occurrences (scan.cpp).
#include "match/scan.h"

#include <QChar>

#include <algorithm>

namespace tessaly {

ExcerptMaker::ExcerptMaker(const QString& text, qsizetype count)
    : text_(text), block_(count * (kExcerptWidth + 6), Qt::Uninitialized) {}

QString ExcerptMaker::Make(int position) {
    const qsizetype n = text_.size();
    const int s = position - kExcerptLead;
    const bool lead = s >= 1;
    const qsizetype from = lead ? s - 1 : 0;
    const qsizetype length = from >= n ? 0 : std::min<qsizetype>(kExcerptWidth, n - from);
    const qsizetype size = (lead ? 3 : 0) + length + 3;
    // A view of the block that holds a reference to it, as a QString
    // sharing its data with another does; Qt copies it before any change.
    Q_ASSERT(used_ + size <= block_.size());
    QString::DataPointer view = block_.data_ptr();
    view.ptr += used_;
    view.size = size;
    used_ += size;
    auto* d = reinterpret_cast<QChar*>(view.ptr);
    if (lead) {
        d = std::fill_n(d, 3, QChar(u'.'));
    }
    d = std::copy_n(text_.constData() + from, length, d);
    std::fill_n(d, 3, QChar(u'.'));
    return QString(std::move(view));
}

bool PagesWithoutText(const QString& text) {
    bool page = false;
    for (const QChar c : text) {
        if (!c.isSpace()) {
            return false;
        }
        page = page || c == u'\f';
    }
    return page;
}

}  // namespace tessaly
