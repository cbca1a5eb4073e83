#pragma once

#include "core/settings.h"

#include <QString>

namespace tessaly {

// The settings of the text cache, shared by the window and tessaly-search:
// TextCache=0 switches off the cache and both its indexes; TextCacheMB limits
// the cache's size, in MB.
inline constexpr qint64 kDefaultTextCacheMB = 1024;

// Whether the cache is used: anything but 0 (and nothing at all) leaves it on.
inline bool TextCacheOn(const QString& setting) {
    return setting.trimmed() != u"0";
}

// The limit in bytes that the setting's value asks for: a whole number of MB,
// at least 1; anything else gives the default, and *valid (when given) says
// whether the value was one. No value at all is the default, and valid.
inline qint64 TextCacheLimit(const QString& megabytes, bool* valid = nullptr) {
    bool ok = false;
    const qint64 mb = megabytes.trimmed().toLongLong(&ok);
    constexpr qint64 kMost = qint64(1) << 40;  // no overflow in bytes
    ok = ok && mb >= 1 && mb <= kMost;
    if (valid != nullptr) {
        *valid = ok || megabytes.trimmed().isEmpty();
    }
    return (ok ? mb : kDefaultTextCacheMB) * 1024 * 1024;
}

}  // namespace tessaly
