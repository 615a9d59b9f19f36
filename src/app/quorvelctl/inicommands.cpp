/*
 * Checks INI text from a file or standard input. It reads the text within iniFile's size limit and
 * refuses any byte that is not well-formed UTF-8, naming its line and column. It then parses the
 * text with iniFile and prints the document as stored. With storedOnly, the stored text goes out
 * through writeRaw, byte for byte. Otherwise it goes through the console's escaping with CR LF
 * shown as line feeds, followed by each line droppedLines reports and the reason reasonText gives
 * for it.
 */
#include "inicommands.h"

#include "engine/inifile.h"
#include "platform/inputfile.h"

#include "console.h"

#include <cstdio>

using qv::iniFile;

namespace {

using qv::ctl::err;
using qv::ctl::out;

// The words printed in brackets after a dropped line's number; an enum value the switch does not
// name answers an empty text.
QString reasonText(iniFile::DropReason reason)
{
    switch (reason) {
    case iniFile::DropReason::Comment:
        return QStringLiteral("a comment");
    case iniFile::DropReason::TooShort:
        return QStringLiteral("one character or none (after any cut at \"//\")");
    case iniFile::DropReason::EmptySectionName:
        return QStringLiteral("an empty section name");
    case iniFile::DropReason::BeforeFirstSection:
        return QStringLiteral("before the first section header");
    case iniFile::DropReason::NoEquals:
        return QStringLiteral("no \"=\"");
    case iniFile::DropReason::EmptyKey:
        return QStringLiteral("no key before \"=\"");
    case iniFile::DropReason::CutAtSlashes:
        return QStringLiteral("kept, but cut at \"//\"");
    }
    return {};
}

// Writes to standard output without visible()'s escaping, so control characters and CR LF reach a
// file or pipe unchanged; flushed at once as out() does.
void writeRaw(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

//! The offset of the first byte of \a bytes that is not part of well-formed
//! UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF), or -1.
qsizetype firstBadUtf8Byte(const QByteArray &bytes)
{
    // Read as unsigned so that bytes from 0x80 up compare as the numbers the ranges below use.
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xbf; // the allowed range of the second byte
        // 0xc0 and 0xc1 are left out because they could only start an overlong form of an ASCII
        // character, and 0x80 to 0xbf are continuation bytes, so any of them as a lead byte is
        // refused.
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            // After 0xe0 a second byte below 0xa0 would make an overlong form; after 0xed one
            // above 0x9f would encode a surrogate from U+D800 up.
            if (lead == 0xe0)
                low = 0xa0;
            else if (lead == 0xed)
                high = 0x9f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            // After 0xf0 a second byte below 0x90 would make an overlong form; after 0xf4 one
            // above 0x8f would go past U+10FFFF.
            if (lead == 0xf0)
                low = 0x90;
            else if (lead == 0xf4)
                high = 0x8f;
        } else {
            return i;
        }
        // A sequence cut off by the end of the text is refused at its lead byte.
        if (i + length > size)
            return i;
        for (int k = 1; k < length; ++k) {
            const unsigned char c = data[i + k];
            // Only the second byte has a narrowed range; the others are plain continuation bytes.
            // Example: E0 80 80 fails at k = 1, since 0x80 is below 0xa0, answering the lead's
            // offset.
            if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xbf))
                return i;
        }
        i += length;
    }
    return -1;
}

} // namespace

int runIniCommand(const QStringList &args, bool storedOnly)
{
    // Anything but "ini check" with at most one FILE is a usage fault with exit code 2.
    if (args.value(1) != u"check" || args.size() > 3) {
        err(QStringLiteral("unknown ini command; see quorvelctl --help"));
        return 2;
    }
    // No FILE means standard input, the same as "-".
    const QString name = args.value(2, QStringLiteral("-"));
    const QString shownName = name == u"-" ? QStringLiteral("standard input") : name;
    QByteArray bytes;
    QString problem;
    const bool read = name == u"-" ? qv::InputFile::readStandardInput(qint64(iniFile::maxTextBytes), &bytes, &problem)
                                   : qv::InputFile::read(name, qint64(iniFile::maxTextBytes), &bytes, &problem);
    if (!read) {
        err(QStringLiteral("cannot read %1: %2").arg(shownName, problem));
        return 1;
    }
    // INI text is UTF-8; a byte that is not would be lost on the way, so the
    // text is refused where it is instead.
    if (const qsizetype bad = firstBadUtf8Byte(bytes); bad >= 0) {
        // Line and column are 1-based and counted in bytes: for a bad byte at offset 10 whose line
        // feed before it is at offset 6, the line start is 7 and the column 10 - 7 + 1 = 4.
        const qsizetype lineStart = bytes.lastIndexOf('\n', bad) + 1;
        err(QStringLiteral("%1:%2:%3: expected UTF-8 text, found the byte 0x%4 that is not")
                .arg(shownName)
                .arg(bytes.left(bad).count('\n') + 1)
                .arg(bad - lineStart + 1)
                .arg(uchar(bytes[bad]), 2, 16, QLatin1Char('0')));
        return 1;
    }
    const QString text = QString::fromUtf8(bytes);
    const QString stored = iniFile(text).text();
    if (storedOnly) {
        writeRaw(stored.toUtf8()); // byte for byte: for files and pipes, not shown
        return 0;
    }
    // On the terminal the stored CR LF line ends are shown as plain line feeds, and control
    // characters are escaped.
    qv::ctl::write(stdout, QString(stored).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // Dropped lines come from a second pass over the input text, not from the stored text.
    const QList<iniFile::DroppedLine> dropped = iniFile::droppedLines(text);
    out(QStringLiteral("--- dropped lines: %1").arg(dropped.size()));
    for (const iniFile::DroppedLine &d : dropped)
        out(QStringLiteral("line %1 (%2): %3").arg(d.line).arg(reasonText(d.reason), d.text));
    return 0;
}
