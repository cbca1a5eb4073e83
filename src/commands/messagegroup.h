#pragma once

// The closing message's groups of files, each under its heading.

#include "commands/windowtext.h"

#include <QString>

#include <algorithm>

namespace tessaly {

// The closing message names at most this many files of a group.
inline constexpr int kMaxNamedUnsearched = 10;

// "\n\n", the group's heading for n files, the first ten of them (entry(i)
// gives the line of the i-th) and how many more there are.
template <typename Entry>
void AppendGroup(QString* text, qsizetype n, const char16_t* one, const char16_t* many,
                 const Entry& entry) {
    if (n == 0) {
        return;
    }
    *text += QStringLiteral("\n\n") +
             (n == 1 ? QString::fromUtf16(one) : QString::fromUtf16(many).arg(n));
    for (qsizetype i = 0; i < std::min<qsizetype>(n, kMaxNamedUnsearched); ++i) {
        *text += u'\n' + entry(i);
    }
    if (n > kMaxNamedUnsearched) {
        const qsizetype rest = n - kMaxNamedUnsearched;
        *text += u'\n' + (rest == 1 ? QString::fromUtf16(WindowText::kOneMore)
                                    : QString::fromUtf16(WindowText::kManyMore).arg(rest));
    }
}

}  // namespace tessaly
