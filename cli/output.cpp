/*
 * Gathers the lines of search results into one byte buffer, under a mutex, from any thread, and
 * writes them to standard output in large pieces. Each row becomes the escaped path, then the page
 * number if asked, then the escaped excerpt, then the boxes if asked. The buffer is written once
 * it reaches kChunk, or by a timer every 100 ms. After one failed write, no more is written and
 * the buffer is just emptied. Complain writes the pending lines before its message.
 */
#include "output.h"

#include "core/filename.h"
#include "options.h"

#include <cerrno>
#include <charconv>

namespace {
constexpr qsizetype kChunk = qsizetype(64) * 1024;

// "\tPAGE:X0,Y0,X1,Y1;...", or "\tPAGE:none" for a row that was not placed.
void AppendBoxes(QByteArray& out, const tessaly::Hit& hit) {
    out += '\t';
    out += QByteArray::number(hit.page);
    out += ':';
    if (hit.boxes.isEmpty()) {
        out += "none";
        return;
    }
    for (qsizetype i = 0; i < hit.boxes.size(); ++i) {
        const QRectF& r = hit.boxes.at(i);
        if (i > 0) {
            out += ';';
        }
        // In user space y grows upwards: the rectangle's top is its lower edge.
        const double corners[] = {r.left(), r.top(), r.right(), r.bottom()};
        for (int k = 0; k < 4; ++k) {
            if (k > 0) {
                out += ',';
            }
            // Two decimals, so 72.5 comes out as "72.50".
            out += QByteArray::number(corners[k], 'f', 2);
        }
    }
}
}  // namespace

void WriteRaw(std::FILE* f, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), f);
    std::fflush(f);
}

QByteArray PathBytes(const QString& path) {
    return EncodeFileName(EscapeField(path));
}

QByteArray Complaint(const QString& subject, const QString& reason) {
    return QByteArray(kProgramName) + ": " + PathBytes(subject) + ": " + PathBytes(reason) + '\n';
}

OutputBuffer::OutputBuffer(bool pageNumbers, bool boxes)
    : pageNumbers_(pageNumbers), boxes_(boxes) {
    timer_.setInterval(100);
    // Never waits for a thread that is writing: that one flushes itself.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // try_to_lock skips this tick while another thread holds the mutex.
        const std::unique_lock lock(mutex_, std::try_to_lock);
        if (lock.owns_lock()) {
            FlushLocked();
        }
    });
    timer_.start();
}

bool OutputBuffer::AppendRows(int index, const QString& path, const QList<tessaly::Hit>& rows) {
    const std::lock_guard lock(mutex_);
    // The path is escaped again only when the file index changes; rows of the same file reuse
    // pathBytes_.
    if (index != pathIndex_) {
        pathIndex_ = index;
        pathBytes_ = PathBytes(path);
    }
    for (const tessaly::Hit& hit : rows) {
        AppendLine(hit);
        // The check runs after each line, so a write can pass kChunk by one line. A failed flush
        // drops the rows that are left.
        if (pending_.size() >= kChunk && !FlushLocked()) {
            break;
        }
    }
    return !failed_;
}

void OutputBuffer::Complain(const QString& subject, const QString& reason) {
    const std::lock_guard lock(mutex_);
    FlushLocked();
    WriteRaw(stderr, Complaint(subject, reason));
}

bool OutputBuffer::Flush() {
    const std::lock_guard lock(mutex_);
    return FlushLocked();
}

bool OutputBuffer::FailureWorthSaying() const {
    return failed_ && error_ != EPIPE;
}

void OutputBuffer::AppendLine(const tessaly::Hit& hit) {
    pending_ += pathBytes_;
    pending_ += '\t';
    if (pageNumbers_) {
        char digits[16];
        // Writes the digits into a stack array, with no temporary QByteArray.
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, hit.page);
        pending_.append(digits, end - digits);
        pending_ += '\t';
    }
    AppendEscapedUtf8(pending_, hit.excerpt);
    if (boxes_) {
        AppendBoxes(pending_, hit);
    }
    pending_ += '\n';
}

bool OutputBuffer::FlushLocked() {
    if (pending_.isEmpty() || failed_) {
        // resize(0) keeps the capacity, so once failed_ is set the rows are thrown away.
        pending_.resize(0);  // keeps the buffer
        return !failed_;
    }
    const size_t n =
        std::fwrite(pending_.constData(), 1, static_cast<size_t>(pending_.size()), stdout);
    if (n != static_cast<size_t>(pending_.size()) || std::fflush(stdout) != 0) {
        // Keeps errno from the short write or the failed fflush for Error and FailureWorthSaying.
        error_ = errno;
        failed_ = true;
    }
    pending_.resize(0);
    return !failed_;
}
