#pragma once

#include <QString>

namespace search {

// The setting that limits the text cache's size, in MB, shared by the window
// and tessaly-search.
inline constexpr char16_t kTextCacheMBSetting[] = u"TextCacheMB";
inline constexpr qint64 kDefaultTextCacheMB = 1024;

// The limit in bytes that the setting's value asks for: a whole number of MB,
// at least 1; anything else gives the default.
inline qint64 TextCacheLimit(const QString& megabytes) {
    bool ok = false;
    const qint64 mb = megabytes.trimmed().toLongLong(&ok);
    constexpr qint64 kMost = qint64(1) << 40;  // no overflow in bytes
    return (ok && mb >= 1 && mb <= kMost ? mb : kDefaultTextCacheMB) * 1024 * 1024;
}

}  // namespace search
