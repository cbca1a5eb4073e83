#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The passwords of --password-file: one a line, in the file's order, empty
// lines left out; "-" reads standard input. Nothing, with the system's
// reason, when the file cannot be read.
std::optional<QStringList> ReadPasswords(const QString& file, QString* error);
