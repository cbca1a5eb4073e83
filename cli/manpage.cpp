#include "manpage.h"

#include "clitext.h"
#include "options.h"

#include <QStringList>

namespace {

using namespace Qt::StringLiterals;

// Text for roff: backslashes and hyphens escaped, a line that would start
// with a control character protected, and every character beyond ASCII
// written as its code point, so that the page reads the same whatever
// encoding groff assumes.
QString Roff(QStringView text) {
    QString out;
    bool lineStart = true;
    for (const char32_t c : text.toUcs4()) {
        if (lineStart && (c == U'.' || c == U'\'')) {
            out += u"\\&"_s;
        }
        lineStart = c == U'\n';
        if (c == U'\\') {
            out += u"\\e"_s;
        } else if (c == U'-') {
            out += u"\\-"_s;
        } else if (c > 0x7E) {
            // groff reads the code point in upper-case hex digits only.
            out +=
                u"\\[u"_s + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0') + u']';
        } else {
            out += QChar(char16_t(c));
        }
    }
    return out;
}

// "-j, --jobs N": each name in bold, the value's name in italics.
QString OptionNames(const QString& names) {
    QStringList parts;
    for (const QString& name : names.split(u", "_s)) {
        const qsizetype space = name.indexOf(u' ');
        parts.append(space < 0 ? u"\\fB"_s + Roff(name) + u"\\fR"_s
                               : u"\\fB"_s + Roff(name.left(space)) + u"\\fR \\fI"_s +
                                     Roff(name.mid(space + 1)) + u"\\fR"_s);
    }
    return parts.join(u", "_s);
}

// One paragraph of the help: its lines as they are, and those indented by two
// spaces (the output's formats) set apart as they are in the help.
QString Paragraph(const QString& text) {
    QString out = u".PP\n"_s;
    for (const QString& line : text.split(u'\n')) {
        if (line.startsWith(u"  "_s)) {
            out += u".RS\n.nf\n"_s + Roff(line.trimmed()) + u"\n.fi\n.RE\n"_s;
        } else {
            out += Roff(line) + u'\n';
        }
    }
    return out;
}

// The sections the help's closing paragraphs open, by their first words; a
// heading of the help ("Matching: ") is left out of the page.
struct Section {
    const char16_t* start;
    const char16_t* heading;
    bool dropStart;
};
constexpr Section kSections[] = {
    {u"Matching: ", u"MATCHING", true},
    {u"Output, ", u"OUTPUT", false},
    {u"Files that could not be searched", u"DIAGNOSTICS", false},
    {u"A password-protected file", u"PASSWORDS", false},
    {u"Texts are cached", u"TEXT CACHE", false},
    {u"Exit status: ", u"EXIT STATUS", true},
};

// The help's paragraphs after its options, each under its section; one that
// opens none goes on in the section before it.
QString ClosingSections() {
    QString out;
    const QString after = QString::fromUtf16(CliText::kHelpAfterOptions).trimmed();
    for (QString paragraph : after.split(u"\n\n"_s)) {
        for (const Section& section : kSections) {
            const QString start = QString::fromUtf16(section.start);
            if (paragraph.startsWith(start)) {
                out += u".SH "_s + QString::fromUtf16(section.heading) + u'\n';
                if (section.dropStart) {
                    paragraph = paragraph.mid(start.size());
                }
                break;
            }
        }
        out += Paragraph(paragraph);
    }
    return out;
}

constexpr char16_t kTail[] =
    uR"(.SH ENVIRONMENT
.TP
.B XDG_CACHE_HOME
The text cache is \fI$XDG_CACHE_HOME/Marrowind/Tessaly/text\fR (default: \fI\[ti]/.cache\fR).
.TP
.B XDG_CONFIG_HOME
The settings are read from \fI$XDG_CONFIG_HOME/Marrowind/Tessaly.conf\fR (default: \fI\[ti]/.config\fR).
.TP
.B TEMP
Where each run makes its private temporary folder; when unset, \fBTMPDIR\fR, else \fI/tmp\fR.
.TP
.B PATH
Where \fBpdftotext\fR, \fBpdfimages\fR and \fBpdftoppm\fR (poppler\-utils), \fBqpdf\fR and \fBtesseract\fR are found.
.SH FILES
.TP
.I \[ti]/.config/Marrowind/Tessaly.conf
The settings \fBtessaly\-search\fR shares with the window \fBtessaly\fR(1), in the section \fB[Tessaly]\fR:
\fBTextCache\fR (0 switches the cache off), \fBTextCacheMB\fR (its size limit in megabytes, default 1024) and
\fBOcrLanguages\fR (Tesseract's languages for \fB\-\-ocr\fR, default eng).
A file that is not a regular file is not opened: the defaults hold, and a warning says so.
.TP
.I \[ti]/.cache/Marrowind/Tessaly/text
The text cache: one compressed text (Zstandard) per content and converter, \fIidentity.sqlite\fR
(each file's size, times and inode with the checksum of its content) and \fIcandidates.sqlite\fR
(the three\-character sequences of each text). Readable by its owner alone; it can be removed at any time.
.TP
.I pdftotext64
A converter beside the program (\fIpdftotext32\fR on a 32\-bit system) is used instead of
\fBpdftotext\fR from the \fBPATH\fR.
.SH EXAMPLES
Every occurrence of a phrase in the PDF files of a folder and the folders below it, with its page:
.PP
.RS
.nf
tessaly\-search \-n "net present value" \[ti]/Documents
.fi
.RE
.PP
The files that hold a whole word, letter case as typed, each named once:
.PP
.RS
.nf
tessaly\-search \-w \-\-match\-case NASA reports/ | cut \-f1 | sort \-u
.fi
.RE
.PP
Scanned letters in English and German, read by text recognition:
.PP
.RS
.nf
tessaly\-search \-\-ocr \-\-ocr\-lang eng+deu Rechnung scans/
.fi
.RE
.PP
Password\-protected files, the passwords from a password manager:
.PP
.RS
.nf
pass show pdfs | tessaly\-search \-\-password\-file \- salary \[ti]/Payslips
.fi
.RE
.PP
A phrase that begins with a hyphen:
.PP
.RS
.nf
tessaly\-search \-\- "\-v option" manual.pdf
.fi
.RE
.SH SEE ALSO
.BR tessaly (1),
.BR pdftotext (1),
.BR pdfimages (1),
.BR pdftoppm (1),
.BR qpdf (1),
.BR tesseract (1)
)";

}  // namespace

QString ManPage() {
    QString out = u".TH TESSALY\\-SEARCH 1 \"\" \"tessaly\\-search "_s +
                  Roff(QStringLiteral(TESSALY_VERSION)) + u"\" \"User Commands\"\n"_s;
    out += u".SH NAME\ntessaly\\-search \\- find a phrase in the text of PDF files\n"_s;
    // The help's usage line, then its description up to "Options:".
    QStringList before = QString::fromUtf16(CliText::kHelpBeforeOptions).trimmed().split(u'\n');
    const QString usage = before.takeFirst();
    const QString program = QLatin1String(kProgramName);
    out += u".SH SYNOPSIS\n\\fB"_s + Roff(program) + u"\\fR"_s +
           Roff(usage.mid(usage.indexOf(program) + program.size())) + u'\n';
    if (!before.isEmpty() && before.last() == u"Options:"_s) {
        before.removeLast();
    }
    out += u".SH DESCRIPTION\n"_s;
    for (const QString& paragraph : before.join(u'\n').trimmed().split(u"\n\n"_s)) {
        out += Paragraph(paragraph);
    }
    out += u".SH OPTIONS\n"_s;
    for (const OptionHelp& option : OptionHelps()) {
        out += u".TP\n"_s + OptionNames(option.names) + u'\n' +
               Roff(option.description.join(u'\n')) + u'\n';
    }
    out += ClosingSections();
    return out + QString::fromUtf16(kTail);
}
