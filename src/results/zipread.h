#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>

namespace results {

// Reads back the members of a zip file as a workbook writer makes them
// (stored or deflated, no encryption), with minizip, in the order of the
// central directory, streaming each member's bytes in pieces. Every member's
// length and CRC are checked. False when the file cannot be read, is not such
// a zip file or has no members, or when a member does not match its
// directory entry.
bool ReadZipMembers(const QString& path, const std::function<void(const QString& name)>& member,
                    const std::function<void(QByteArrayView piece)>& bytes);

}  // namespace results
