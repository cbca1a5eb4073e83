// What a warm search does once a file's text is known, the code before the
// table-driven scan and the Zstandard cache against the code now: reading a
// cache entry (decompress and verify), decoding the converter's bytes,
// mapping case and scanning, with the page and the excerpt of every
// occurrence. Then the matching as the reader sees the text (Matcher)
// against exact characters on the same texts, and both on texts and phrases
// made to be costly. The texts are pdftotext's output for real PDFs: a
// folder of *.txt files, or a folder of PDFs that are converted first.
// Prints figures; never fails on timing (it does fail when the two scans
// disagree).
//
//   scan_bench FOLDER [ROUNDS [PHRASE...]]    phrases default to: zebra the
#include "cache/textcache.h"
#include "extract/textfile.h"
#include "match/matcher.h"
#include "match/scan.h"
#include "reference.h"
#include "search/searchrun.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>

#include <ctime>

using namespace tessaly;

namespace before {

// The scan as it was: a lower-case copy of the whole text made with
// QChar::toLower() unit by unit, then QString::indexOf().
QString LowerCaseKeepingPositions(const QString& text) {
    QString out(text.size(), Qt::Uninitialized);
    const QChar* src = text.constData();
    QChar* dst = out.data();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = src[i].unicode();
        if (u < 0x80) {
            dst[i] = QChar(u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u);
        } else if (QChar::isHighSurrogate(u) && i + 1 < n &&
                   QChar::isLowSurrogate(src[i + 1].unicode())) {
            const char32_t c = QChar::surrogateToUcs4(u, src[i + 1].unicode());
            const char32_t l = QChar::toLower(c);
            if (QChar::requiresSurrogates(l)) {
                dst[i] = QChar(QChar::highSurrogate(l));
                dst[i + 1] = QChar(QChar::lowSurrogate(l));
            } else {
                dst[i] = src[i];
                dst[i + 1] = src[i + 1];
            }
            ++i;
        } else {
            const char32_t l = u == 0x0130 ? char32_t(u'i') : QChar::toLower(char32_t(u));
            dst[i] = QChar::requiresSurrogates(l) ? src[i] : QChar(char16_t(l));
        }
    }
    return out;
}

QList<Hit> Scan(const QString& text, const QString& phrase, bool ignoreCase) {
    const QString haystack = ignoreCase ? LowerCaseKeepingPositions(text) : text;
    const QString needle = ignoreCase ? LowerCaseKeepingPositions(phrase) : phrase;
    QList<Hit> hits;
    qsizetype counted = 0;
    int page = 1;
    for (qsizetype at = haystack.indexOf(needle, 0); at >= 0;
         at = haystack.indexOf(needle, at + 1)) {
        page += static_cast<int>(
            std::count(text.constData() + counted, text.constData() + at, QChar(u'\f')));
        counted = at;
        hits.append(Hit{int(at + 1), page, MakeExcerpt(text, int(at + 1)), {}});
    }
    return hits;
}

// A cache entry as it was: magic, length, SHA-256 of the text, zlib.
QByteArray EncodeEntry(const QByteArray& text) {
    QByteArray length(8, Qt::Uninitialized);
    for (int i = 0; i < 8; ++i) {
        length[i] = char((quint64(text.size()) >> (8 * i)) & 0xFF);
    }
    return QByteArray("TSLYTXT1") + length +
           QCryptographicHash::hash(text, QCryptographicHash::Sha256) + qCompress(text, 1);
}

std::optional<QByteArray> DecodeEntry(const QByteArray& data) {
    if (data.size() < 48 || !data.startsWith("TSLYTXT1")) {
        return std::nullopt;
    }
    quint64 length = 0;
    for (int i = 7; i >= 0; --i) {
        length = (length << 8) | static_cast<unsigned char>(data[8 + i]);
    }
    const QByteArray text = qUncompress(data.mid(48));
    if (quint64(text.size()) != length ||
        QCryptographicHash::hash(text, QCryptographicHash::Sha256) != data.mid(16, 32)) {
        return std::nullopt;
    }
    return text;
}

// Decoding as it was: Qt's decoder for everything without a UTF-16 mark.
QString DecodeConverterText(const QByteArray& bytes) {
    const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    return utf16 ? tessaly::DecodeConverterText(bytes) : QString::fromLocal8Bit(bytes);
}

}  // namespace before

namespace {

volatile int g_sink = 0;  // keeps results the compiler could otherwise drop

// The scan as SearchRun::Scan does it now, after decoding.
QList<Hit> ScanNow(const QString& text, const QString& phrase, bool ignoreCase) {
    const QList<Occurrence> found = PhraseScanner(text, phrase, ignoreCase).FindAll();
    QList<Hit> hits;
    hits.reserve(found.size());
    ExcerptMaker excerpts(text, found.size());
    for (const Occurrence& o : found) {
        hits.append(Hit{o.position, o.page, excerpts.Make(o.position), {}});
    }
    return hits;
}

bool SameHits(const QList<Hit>& a, const QList<Hit>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Hit& x, const Hit& y) {
        return x.position == y.position && x.page == y.page && x.excerpt == y.excerpt;
    });
}

// The CPU time of this thread, kernel time included (page faults, reads): the
// machine may be shared, and time spent waiting for a core is not ours.
qint64 ThreadTime() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The best of rounds, in nanoseconds; prepare runs untimed before each.
qint64 Best(int rounds, const std::function<void()>& work,
            const std::function<void()>& prepare = {}) {
    qint64 best = std::numeric_limits<qint64>::max();
    for (int r = 0; r < rounds; ++r) {
        if (prepare) {
            prepare();
        }
        const qint64 start = ThreadTime();
        work();
        best = std::min(best, ThreadTime() - start);
    }
    return best;
}

QStringList FilesIn(const QString& folder, const QString& pattern) {
    QStringList files;
    QDirIterator it(folder, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(it.next());
    }
    files.sort();
    return files;
}

// The converter's bytes for every text of the folder, converting its PDFs
// into scratch when it holds no texts.
QList<QByteArray> LoadTexts(const QString& folder, const QString& scratch) {
    QStringList texts = FilesIn(folder, QStringLiteral("*.txt"));
    if (texts.isEmpty()) {
        const QStringList pdfs = FilesIn(folder, QStringLiteral("*.pdf"));
        std::fprintf(stderr, "converting %lld PDFs with pdftotext...\n", qlonglong(pdfs.size()));
        QList<int> indexes(pdfs.size());
        std::iota(indexes.begin(), indexes.end(), 0);
        QtConcurrent::blockingMap(indexes, [&](int i) {
            QProcess p;
            p.start(QStringLiteral("pdftotext"),
                    {pdfs.at(i), scratch + QStringLiteral("/%1.txt").arg(i)});
            p.waitForFinished(-1);
        });
        texts = FilesIn(scratch, QStringLiteral("*.txt"));
    }
    QList<QByteArray> out;
    for (const QString& t : std::as_const(texts)) {
        QFile f(t);
        if (f.open(QIODevice::ReadOnly)) {
            out.append(f.readAll());
        }
    }
    return out;
}

double PerByte(qint64 ns, qint64 bytes) {
    return bytes > 0 ? double(ns) / double(bytes) : 0.0;
}

double MBPerSecond(qint64 bytes, qint64 ns) {
    return ns > 0 ? double(bytes) / 1e6 / (double(ns) / 1e9) : 0.0;
}

}  // namespace

// The converter's bytes of every text, the texts decoded, and how to time.
struct Corpus {
    QList<QByteArray> bytes;
    QList<QString> texts;
    qint64 total = 0;  // bytes
    int rounds = 3;
};

// Each stage alone, each text freed before the next as the search does.
void ReportStages(const Corpus& c) {
    const qint64 decodeBefore = Best(c.rounds, [&] {
        for (const QByteArray& b : c.bytes) {
            g_sink = g_sink + int(before::DecodeConverterText(b).size());
        }
    });
    const qint64 decodeNow = Best(c.rounds, [&] {
        for (const QByteArray& b : c.bytes) {
            g_sink = g_sink + int(DecodeConverterText(b).size());
        }
    });
    const qint64 noLayer = Best(c.rounds, [&] {
        for (const QString& t : c.texts) {
            g_sink = g_sink + (PagesWithoutText(t) ? 1 : 0);
        }
    });
    const qint64 lowerBefore = Best(c.rounds, [&] {
        for (const QString& t : c.texts) {
            g_sink = g_sink + int(before::LowerCaseKeepingPositions(t).size());
        }
    });
    const qint64 lowerNow = Best(c.rounds, [&] {
        for (const QString& t : c.texts) {
            g_sink = g_sink + int(LowerCaseKeepingPositions(t).size());
        }
    });
    std::printf("%-44s %7.3f ns/B before %7.3f now\n", "decode", PerByte(decodeBefore, c.total),
                PerByte(decodeNow, c.total));
    std::printf("%-44s %7.3f ns/B\n", "no-text-layer check (unchanged)", PerByte(noLayer, c.total));
    std::printf("%-44s %7.3f ns/B before %7.3f now\n", "lower-case copy of a text",
                PerByte(lowerBefore, c.total), PerByte(lowerNow, c.total));
    std::printf("(the scan no longer makes that copy)\n\n");
    std::printf("%-10s %-6s %8s  %-21s  %-29s\n", "phrase", "case", "hits", "scan, pages, excerpts",
                "decode + check + scan + ...");
    std::printf("%-10s %-6s %8s  %10s %10s  %10s %10s %7s\n", "", "", "", "before", "now", "before",
                "now", "");
}

// The scan alone, then the whole of SearchRun::Scan from the converter's
// bytes on, before and now. False when the two found different hits.
bool ReportScan(const Corpus& c, const QString& phrase, bool ignoreCase) {
    // The hits of the round before are freed untimed.
    QList<QList<Hit>> old;
    QList<QList<Hit>> now;
    const auto clear = [&] {
        old.clear();
        now.clear();
    };
    const qint64 scanBefore = Best(
        c.rounds,
        [&] {
            for (const QString& t : c.texts) {
                old.append(before::Scan(t, phrase, ignoreCase));
            }
        },
        clear);
    const qint64 scanNow = Best(
        c.rounds,
        [&] {
            for (const QString& t : c.texts) {
                now.append(ScanNow(t, phrase, ignoreCase));
            }
        },
        clear);
    const qint64 allBefore = Best(
        c.rounds,
        [&] {
            for (const QByteArray& b : c.bytes) {
                const QString text = before::DecodeConverterText(b);
                g_sink = g_sink + (PagesWithoutText(text) ? 1 : 0);
                old.append(before::Scan(text, phrase, ignoreCase));
            }
        },
        clear);
    const qint64 allNow = Best(
        c.rounds,
        [&] {
            for (const QByteArray& b : c.bytes) {
                const QString text = DecodeConverterText(b);
                g_sink = g_sink + (PagesWithoutText(text) ? 1 : 0);
                now.append(ScanNow(text, phrase, ignoreCase));
            }
        },
        [&] { now.clear(); });
    bool same = true;
    qsizetype hits = 0;
    for (qsizetype i = 0; i < c.texts.size(); ++i) {
        hits += now.at(i).size();
        if (!SameHits(old.at(i), now.at(i))) {
            same = false;
            std::printf("DIFFERENT HITS in text %lld\n", qlonglong(i));
        }
    }
    std::printf("%-10s %-6s %8lld  %10.3f %10.3f  %10.3f %10.3f %6.1fx\n", qPrintable(phrase),
                ignoreCase ? "ignore" : "match", qlonglong(hits), PerByte(scanBefore, c.total),
                PerByte(scanNow, c.total), PerByte(allBefore, c.total), PerByte(allNow, c.total),
                double(allBefore) / double(std::max<qint64>(1, allNow)));
    return same;
}

// The texts as entries of the old format, written as TextCache::Store wrote
// them; their paths.
QStringList WriteOldEntries(const Corpus& c, const QString& folder) {
    QStringList paths;
    for (qsizetype i = 0; i < c.bytes.size(); ++i) {
        paths.append(folder + QStringLiteral("/old%1").arg(i));
        QSaveFile f(paths.back());
        f.open(QIODevice::WriteOnly);
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        f.write(before::EncodeEntry(c.bytes.at(i)));
        f.commit();
    }
    return paths;
}

// Cache entries written to files and read back from the page cache: the old
// format as TextCache::Store wrote it, and TextCache now. False when an entry
// was not served whole.
bool ReportCache(const Corpus& c) {
    QTemporaryDir dir;
    QStringList oldPaths;
    const qint64 storeBefore = Best(1, [&] { oldPaths = WriteOldEntries(c, dir.path()); });
    qint64 oldSize = 0;
    for (const QString& f : std::as_const(oldPaths)) {
        oldSize += QFileInfo(f).size();
    }
    const TextCache cache(dir.path() + QStringLiteral("/new"));
    const auto key = [](qsizetype i) {
        return QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha256);
    };
    const qint64 storeNow = Best(1, [&] {
        for (qsizetype i = 0; i < c.bytes.size(); ++i) {
            cache.Store(key(i), "bench", c.bytes.at(i));
        }
    });
    qint64 newSize = 0;
    const QStringList newPaths = FilesIn(dir.path() + QStringLiteral("/new"), QStringLiteral("*"));
    for (const QString& f : newPaths) {
        newSize += QFileInfo(f).size();
    }
    // What any format pays: open, read, touch.
    const qint64 readOnly = Best(c.rounds, [&] {
        for (const QString& path : newPaths) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            g_sink = g_sink + int(f.readAll().size());
            f.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
        }
    });
    bool served = true;
    const qint64 readBefore = Best(c.rounds, [&] {
        for (qsizetype i = 0; i < c.bytes.size(); ++i) {
            QFile f(oldPaths.at(i));
            f.open(QIODevice::ReadOnly);
            const std::optional<QByteArray> text = before::DecodeEntry(f.readAll());
            f.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
            served = served && text && text->size() == c.bytes.at(i).size();
        }
    });
    const qint64 readNow = Best(c.rounds, [&] {
        for (qsizetype i = 0; i < c.bytes.size(); ++i) {
            const std::optional<QByteArray> text = cache.Find(key(i), "bench");
            served = served && text && *text == c.bytes.at(i);
        }
    });
    std::printf("\ncache entries              %12s %12s\n", "before", "now");
    std::printf("size on disk               %9.1f MB %9.1f MB   (text %.1f MB)\n",
                double(oldSize) / 1e6, double(newSize) / 1e6, double(c.total) / 1e6);
    std::printf("read + verify              %7.0f MB/s %7.0f MB/s   of text\n",
                MBPerSecond(c.total, readBefore), MBPerSecond(c.total, readNow));
    std::printf("of which open, read, touch %12s %7.0f MB/s\n", "", MBPerSecond(c.total, readOnly));
    std::printf("write                      %7.0f MB/s %7.0f MB/s\n",
                MBPerSecond(c.total, storeBefore), MBPerSecond(c.total, storeNow));
    return served;
}

// Matcher::ForEach over every text, in nanoseconds, and the occurrences.
qint64 TimeMatcher(int rounds, const QList<QString>& texts, const QString& phrase,
                   MatchOptions options, qsizetype* hits) {
    const Matcher matcher(phrase, options);
    return Best(rounds, [&] {
        *hits = 0;
        for (const QString& t : texts) {
            matcher.ForEach(t, nullptr, [&](const Occurrence&) { ++*hits; });
        }
    });
}

// The default matching against exact characters on the texts, case ignored
// and matched.
void ReportMatcher(const Corpus& c, const QStringList& phrases) {
    std::printf("\n%-14s %-6s %9s %9s %9s %9s\n", "Matcher", "case", "default", "hits", "exact",
                "hits");
    std::printf("%-14s %-6s %9s %9s %9s %9s\n", "", "", "ns/B", "", "ns/B", "");
    for (const QString& phrase : phrases) {
        for (const bool ignoreCase : {true, false}) {
            qsizetype folded = 0;
            qsizetype exact = 0;
            const qint64 a =
                TimeMatcher(c.rounds, c.texts, phrase, MatchOptions{ignoreCase, false}, &folded);
            const qint64 b =
                TimeMatcher(c.rounds, c.texts, phrase, MatchOptions{ignoreCase, true}, &exact);
            std::printf("%-14s %-6s %9.3f %9lld %9.3f %9lld\n", qPrintable(phrase),
                        ignoreCase ? "ignore" : "match", PerByte(a, c.total), qlonglong(folded),
                        PerByte(b, c.total), qlonglong(exact));
        }
    }
}

// Texts and phrases made to be costly: 2M units of a few characters again
// and again, and a long phrase that nearly matches everywhere. Checking
// candidates one by one costs text times phrase; the default matching turns
// to one pass, as the exact one does.
void ReportCostly(int rounds) {
    const QString spaced = QStringLiteral("a ").repeated(1 << 20);
    const QString hyphened = QStringLiteral("a-").repeated(1 << 20);
    const QString a = QStringLiteral("a ");
    struct Case {
        const char* name;
        QString text;
        QString phrase;
    };
    const Case cases[] = {
        {"runaway: (a )x5000 b", spaced, a.repeated(5000) + u'b'},
        {"the same, one at the end", spaced + u'b', a.repeated(5000) + u'b'},
        {"(a )x5000 a, everywhere", spaced, a.repeated(5000) + u'a'},
        {"(a )x4999 b a", spaced, a.repeated(4999) + QStringLiteral("b a")},
        {"right-hand", spaced, QStringLiteral("right-hand")},
        {"(a-)x32 a, everywhere", hyphened, QStringLiteral("a-").repeated(32) + u'a'},
        {"(a-)x500 a, everywhere", hyphened, QStringLiteral("a-").repeated(500) + u'a'},
        {"(a-)x5000 a, everywhere", hyphened, QStringLiteral("a-").repeated(5000) + u'a'},
        {"(a-)x5000 b", hyphened, QStringLiteral("a-").repeated(5000) + u'b'},
    };
    std::printf("\n%-28s %9s %9s %7s %8s\n", "costly, 2M units, case ignored", "default", "exact",
                "ratio", "hits");
    for (const Case& k : cases) {
        qsizetype folded = 0;
        qsizetype exact = 0;
        const qint64 d =
            TimeMatcher(rounds, {k.text}, k.phrase, MatchOptions{true, false}, &folded);
        const qint64 e = TimeMatcher(rounds, {k.text}, k.phrase, MatchOptions{true, true}, &exact);
        std::printf("%-28s %6.1f ms %6.1f ms %6.1fx %8lld%s\n", k.name, double(d) / 1e6,
                    double(e) / 1e6, double(d) / double(std::max<qint64>(1, e)), qlonglong(folded),
                    folded == exact ? "" : " (exact finds other places)");
    }
}

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: scan_bench FOLDER [ROUNDS [PHRASE...]]\n");
        return 2;
    }
    Corpus c;
    c.rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QStringList phrases;
    for (int i = 3; i < argc; ++i) {
        phrases.append(QString::fromLocal8Bit(argv[i]));
    }
    if (phrases.isEmpty()) {
        phrases = {QStringLiteral("zebra"), QStringLiteral("the")};
    }
    QTemporaryDir scratch;
    c.bytes = LoadTexts(QString::fromLocal8Bit(argv[1]), scratch.path());
    for (const QByteArray& b : std::as_const(c.bytes)) {
        c.total += b.size();
        c.texts.append(DecodeConverterText(b));
    }
    std::printf(
        "%lld texts, %.1f MB of converter output, best of %d rounds, CPU time of one thread\n\n",
        qlonglong(c.bytes.size()), double(c.total) / 1e6, c.rounds);
    ReportStages(c);
    bool same = true;
    for (const QString& phrase : std::as_const(phrases)) {
        for (const bool ignoreCase : {true, false}) {
            same = ReportScan(c, phrase, ignoreCase) && same;
        }
    }
    ReportMatcher(c, phrases);
    ReportCostly(c.rounds);
    const bool served = ReportCache(c);
    std::printf("\nsame hits before and now: %s; every entry served: %s\n", same ? "yes" : "NO",
                served ? "yes" : "NO");
    return same && served ? 0 : 1;
}
