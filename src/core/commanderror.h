#pragma once

#include <QString>

#include <stdexcept>

// What a failing step throws. The description is what the error report shows
// as its first line, so it should name the thing that failed and why.
class CommandError : public std::runtime_error {
  public:
    explicit CommandError(const QString& description)
        : std::runtime_error(description.toStdString()), description_(description) {}
    const QString& description() const noexcept { return description_; }

  private:
    QString description_;
};

// The description of any exception, for the report.
QString FailureDescription(const std::exception& e);
