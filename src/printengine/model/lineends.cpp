/*
 * Rewrites every line end (LF, CR alone or CR LF) as CR LF in a single pass. With Drop, trailing
 * CR and LF characters are cut first, so "a\r\n\n" becomes "a".
 */
#include "printengine/model/lineends.h"

namespace qv::pe {

QString toCrLf(QStringView text, TrailingLineEnds trailing)
{
    if (trailing == TrailingLineEnds::Drop) {
        if (text.isNull())
            return {}; // a text that is not there stays so
        while (!text.isEmpty() && (text.back() == u'\n' || text.back() == u'\r'))
            text.chop(1);
    }
    QString result;
    result.reserve(text.size() + text.size() / 16 + 2);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            result += u"\r\n";
            // A CR followed by LF is taken as one pair, so "a\rb\r\nc" gives "a\r\nb\r\nc" and
            // never a doubled CR LF.
            if (i + 1 < n && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n') {
            result += u"\r\n";
        } else {
            result += c;
        }
    }
    return result;
}

} // namespace qv::pe
