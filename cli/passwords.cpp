#include "passwords.h"

#include "clitext.h"
#include "core/filename.h"
#include "core/system.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The terminal as it was before the typing was hidden, for the signal
// handlers to put back.
struct termios g_saved {};
constexpr std::array kSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
std::array<struct sigaction, kSignals.size()> g_previous{};

termios Hidden(termios t) {
    t.c_lflag &= ~tcflag_t(ECHO);
    t.c_lflag |= ECHONL;  // Enter still moves to the next line
    return t;
}

void Install(void (*handler)(int)) {
    struct sigaction a {};
    a.sa_handler = handler;
    a.sa_flags = SA_NODEFER;  // the default action, raised from inside, acts at once
    sigemptyset(&a.sa_mask);
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        sigaction(kSignals[i], &a, handler == nullptr ? nullptr : &g_previous[i]);
    }
}

// Only async-signal-safe calls: the terminal is put back before the signal
// does what it does by default; a stopped program hides the typing again
// when it goes on.
extern "C" void PutBackTerminal(int sig) {
    const termios hidden = Hidden(g_saved);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    struct sigaction ours {};
    sigaction(sig, &byDefault, &ours);
    raise(sig);
    // Only a stop comes back here.
    sigaction(sig, &ours, nullptr);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
}

// While it lives, what is typed on the terminal is not shown; it is shown
// again however reading ends: a return, an exception or a signal.
class HiddenTyping {
  public:
    HiddenTyping() {
        if (tcgetattr(STDIN_FILENO, &g_saved) != 0) {
            return;
        }
        hidden_ = true;
        Install(PutBackTerminal);
        const termios hidden = Hidden(g_saved);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
    }
    ~HiddenTyping() {
        if (hidden_) {
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
            for (std::size_t i = 0; i < kSignals.size(); ++i) {
                sigaction(kSignals[i], &g_previous[i], nullptr);
            }
        }
    }
    HiddenTyping(const HiddenTyping&) = delete;
    HiddenTyping& operator=(const HiddenTyping&) = delete;

  private:
    bool hidden_ = false;
};

// Reads up to the limit (one byte more tells it was passed); on a terminal,
// up to an empty line. -1 with errno on failure.
qsizetype ReadUpToLimit(int fd, bool terminal, QByteArray& buffer) {
    qsizetype used = 0;
    while (used < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + used, std::size_t(buffer.size() - used));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {  // an input left non-blocking
            pollfd wait{fd, POLLIN, 0};
            ::poll(&wait, 1, -1);
            continue;
        }
        if (n <= 0) {
            return n < 0 ? -1 : used;
        }
        const QByteArrayView got(buffer.constData() + used, n);
        used += n;
        if (terminal && (got == "\n" || got == "\r\n")) {
            break;  // the empty line that ends the typing
        }
        if (QByteArrayView(buffer.constData(), used).count('\n') > kMaxPasswordFileLines) {
            break;
        }
    }
    return used;
}

// One a line, CR LF or LF; a UTF-16 text with its byte-order mark as UTF-8.
Secrets SplitPasswords(QByteArrayView bytes) {
    QByteArray decoded;
    QString text;
    const bool little = bytes.startsWith("\xFF\xFE");
    if (little || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        text = utf16.decode(bytes.sliced(2));
        decoded = text.toUtf8();
        bytes = decoded;
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes = bytes.sliced(3);
    }
    Secrets passwords;
    while (!bytes.isEmpty()) {
        const qsizetype end = bytes.indexOf('\n');
        QByteArrayView line = end < 0 ? bytes : bytes.first(end);
        bytes = end < 0 ? QByteArrayView() : bytes.sliced(end + 1);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (!line.isEmpty()) {
            passwords.append(Secret(line));
        }
    }
    WipeBytes(decoded);
    WipeText(text);
    return passwords;
}

}  // namespace

PasswordFile ReadPasswords(const QString& file) {
    PasswordFile out;
    const bool standardInput = file == u"-";
    KeepOutOfCoreDumps();  // before any password is in memory
    const int fd = standardInput ? STDIN_FILENO
                                 : ::open(EncodeFileName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        out.problem = PasswordFile::Problem::Unreadable;
        out.reason = QString::fromLocal8Bit(std::strerror(errno));
        return out;
    }
    const bool terminal = standardInput && ::isatty(fd) == 1;
    // One buffer of the largest size allowed, so that no password is left
    // behind in a buffer outgrown.
    QByteArray buffer(kMaxPasswordFileBytes + 1, '\0');
    qsizetype used = 0;
    {
        std::optional<HiddenTyping> hidden;
        if (terminal) {
            hidden.emplace();  // before the prompt: nothing typed after it is shown
            const QByteArray prompt = QString::fromUtf16(CliText::kPasswordPrompt).toUtf8();
            [[maybe_unused]] const ssize_t shown =
                ::write(STDERR_FILENO, prompt.constData(), std::size_t(prompt.size()));
        }
        used = ReadUpToLimit(fd, terminal, buffer);
    }
    const int readError = errno;
    if (!standardInput) {
        ::close(fd);
    }
    const QByteArrayView bytes(buffer.constData(), std::max<qsizetype>(used, 0));
    if (used < 0) {
        out.problem = PasswordFile::Problem::Unreadable;
        out.reason = QString::fromLocal8Bit(std::strerror(readError));
    } else if (used > kMaxPasswordFileBytes ||
               bytes.count('\n') + (bytes.endsWith('\n') || bytes.isEmpty() ? 0 : 1) >
                   kMaxPasswordFileLines) {
        out.problem = PasswordFile::Problem::TooLarge;
    } else {
        out.passwords = SplitPasswords(bytes);
    }
    WipeBytes(buffer);
    return out;
}

void KeepStandardInputOpen() {
    if (::fcntl(STDIN_FILENO, F_GETFD) < 0 && errno == EBADF) {
        // The lowest free descriptor: 0.
        [[maybe_unused]] const int null = ::open("/dev/null", O_RDONLY);
    }
}
