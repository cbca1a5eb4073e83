#include "commands/errorreport.h"

QString FailureDescription(const std::exception& e) {
    if (const auto* ce = dynamic_cast<const CommandError*>(&e)) {
        return ce->description();
    }
    return QString::fromLocal8Bit(e.what());
}

void ShowMessage(Platform& platform, const QString& text, std::function<void()> then) {
    std::function<void(Platform::Answer)> closed;
    if (then) {
        closed = [then = std::move(then)](Platform::Answer) {
            then();
        };
    }
    platform.MessageBox(text, QString::fromUtf16(kAppTitle), Platform::Icon::None,
                        Platform::Buttons::Ok, std::move(closed));
}

namespace {
QString ReportHead(const QString& description, const QString& location, int line) {
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ") +
           QString::number(line) + QStringLiteral("\r\r");
}
}  // namespace

QString ReportText(const QString& description, const QString& location, int line) {
    return ReportHead(description, location, line) +
           QStringLiteral("Please email screenshot of this message to ") +
           QString::fromUtf16(kSupportAddress);
}

QString SearchReportText(const QString& description, const QString& location, int line,
                         const QString& commandLine) {
    return ReportHead(description, location, line) + QStringLiteral("Please email ") +
           QString::fromUtf16(kSupportAddress) + QStringLiteral("\rexe: ") + commandLine;
}

QString Guard::Text(int line, const QString& description) const {
    return searchVariant_ ? SearchReportText(description, location_, line, commandLine_)
                          : ReportText(description, location_, line);
}

void Guard::Report(int line, const QString& description) {
    line_ = line;
    platform_.MessageBox(Text(line, description), QString::fromUtf16(kErrorReportTitle),
                         Platform::Icon::Warning, Platform::Buttons::Ok);
}
