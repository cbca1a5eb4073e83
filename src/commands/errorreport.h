#pragma once

#include "commands/platform.h"
#include "core/commanderror.h"

#include <QString>

#include <exception>
#include <utility>

// Where users are asked to send a screenshot of an error report.
inline constexpr char16_t kSupportAddress[] = u"support@tessaly.example";

inline constexpr char16_t kErrorReportTitle[] = u"Application Error";

// The location texts of the guarded command handlers.
namespace Location {
inline constexpr char16_t kAddFiles[] = u"in Tessaly11/7/2013.Form1.PushButton1_Click ";
inline constexpr char16_t kClearResults[] = u"in Tessaly11/7/2013.Form1.PushButton2_Click ";
inline constexpr char16_t kOpenAllFiles[] = u"in Tessaly.Form1.PushButton3_Click ";
inline constexpr char16_t kSaveResultsAsText[] = u"in Tessaly11/7/2013.Form1.PushButton4_Click ";
inline constexpr char16_t kHelp[] = u"in Tessaly11/7/2013.Form1.PushButton5_Click ";
inline constexpr char16_t kAddFolder[] = u"in Tessaly11/7/2013.Form1.PushButton6_Click ";
inline constexpr char16_t kStartSearch[] = u"in Tessaly11/7/2013.Form1.PushButton7_Click ";
inline constexpr char16_t kCopyResults[] = u"in Tessaly11/7/2013.Form1.PushButton8_Click ";
inline constexpr char16_t kClearFileList[] = u"in Tessaly11/7/2013.Form1.PushButton9_Click ";
inline constexpr char16_t kLoadSamples[] = u"in Tessaly11/7/2013.Form1.PushButton10_Click ";
inline constexpr char16_t kOpenSelectedFile[] = u"in Tessaly11/7/2013.Form1.PushButton11_Click ";
inline constexpr char16_t kSaveResultsAsWorkbook[] =
    u"in Tessaly11/7/2013.Form1.PushButton13_Click ";
}  // namespace Location

// The report of every handler but "Start Searching".
QString ReportText(const QString& description, const QString& location, int line);
// The "Start Searching" report, which also shows the converter command line.
QString SearchReportText(const QString& description, const QString& location, int line,
                         const QString& commandLine);

// One run of a guarded command handler. Each numbered step runs through Step();
// a step that throws is reported and the handler carries on with its next step
// at once, its report waiting its turn among the window's boxes. A handler that
// goes on after a box or dialog has been answered keeps its guard in a
// shared_ptr for those later steps.
class Guard {
  public:
    Guard(Platform& platform, QString location)
        : platform_(platform), location_(std::move(location)) {}

    // Makes the report the "Start Searching" variant that ends with the command line.
    void SetCommandLine(const QString& commandLine) {
        commandLine_ = commandLine;
        searchVariant_ = true;
    }
    void UseSearchVariant() { searchVariant_ = true; }

    int Line() const { return line_; }

    // Runs one numbered step. True when it ended normally.
    template <class F>
    bool Step(int line, F&& body) {
        line_ = line;
        try {
            std::forward<F>(body)();
            return true;
        } catch (const std::exception& e) {
            Report(line, FailureDescription(e));
        } catch (...) {
            Report(line, QStringLiteral("Unknown failure"));
        }
        return false;
    }

    // Reports a failure of the given step that was found outside Step().
    void Report(int line, const QString& description);
    QString Text(int line, const QString& description) const;

  private:
    Platform& platform_;
    QString location_;
    QString commandLine_;
    bool searchVariant_ = false;
    int line_ = 0;
};
