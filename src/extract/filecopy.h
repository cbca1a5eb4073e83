#pragma once

#include <QString>

class QCryptographicHash;

namespace search {

// Copies a file to be converted into the run's private folder in one
// streaming pass and hashes what it copied, so that a cached text always
// belongs to exactly the bytes that were converted. The destination must not
// exist yet. A file that does not begin like a PDF is not copied on.
enum class CopyOutcome { Copied, Missing, NotPdf, Failed };
CopyOutcome CopyPdf(const QString& from, const QString& to, QCryptographicHash* hash,
                    QString* error);

// Where a PDF must show its header: readers accept it anywhere in this many
// bytes from the start.
inline constexpr qsizetype kPdfHeaderWindow = 1024;

}  // namespace search
