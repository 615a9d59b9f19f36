#pragma once

#include <QString>

#include <cstdio>

namespace qv::ctl {

//! \a text with every control character but the line feed and the tab shown
//! as an escape ("\x1b" for ESC, "\x00" for NUL, "\x7f" for DEL, "\x85" for the
//! C1 character U+0085), so what a report file or INI text holds can never
//! drive the terminal, and a NUL never cuts a line short.
inline QString visible(const QString &text)
{
    const auto isControl = [](char16_t c) {
        return (c < 0x20 && c != u'\n' && c != u'\t') || (c >= 0x7f && c <= 0x9f);
    };
    qsizetype i = 0;
    while (i < text.size() && !isControl(text[i].unicode()))
        ++i;
    if (i == text.size())
        return text;
    QString shown = text.left(i);
    shown.reserve(text.size() + 16);
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (isControl(c))
            shown += QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0'));
        else
            shown += text[i];
    }
    return shown;
}

//! Writes \a text to \a stream as UTF-8 with its control characters escaped.
inline void write(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = visible(text).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

//! A line of the command's output.
inline void out(const QString &text)
{
    write(stdout, text + QLatin1Char('\n'));
    std::fflush(stdout);
}

//! A line on standard error, as it is (a message that names its file first).
inline void errLine(const QString &text)
{
    write(stderr, text + QLatin1Char('\n'));
}

//! A line on standard error, marked with the tool's name.
inline void err(const QString &text)
{
    errLine(QStringLiteral("quorvelctl: ") + text);
}

//! A command-line fault: the message on standard error; answers the exit code 2.
inline int usageError(const QString &text)
{
    err(text + QStringLiteral("; see quorvelctl --help"));
    return 2;
}

} // namespace qv::ctl
