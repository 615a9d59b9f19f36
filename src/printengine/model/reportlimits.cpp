/*
 * Turns a Limit into the words its messages use: phrase() states what a report file may hold, and
 * runPhrase() adds the values only a run may set.
 */
#include "printengine/model/reportlimits.h"

namespace qv::pe {

QString Limit::phrase() const
{
    const QString subject = QString::fromUtf8(what);
    if (kind == Kind::Length)
        return QStringLiteral("%1 holds at most %2 characters").arg(subject).arg(max);
    // A range with gaps names its taken values, not its bounds: pieSize reads "takes one of 0, 16,
    // 32, 48, 64".
    if (!values.empty()) {
        QStringList taken;
        for (const qint64 v : values)
            taken << QString::number(v);
        return QStringLiteral("%1 takes one of %2").arg(subject, taken.join(QStringLiteral(", ")));
    }
    if (max == limits::noUpperBound)
        return QStringLiteral("%1 takes whole numbers from %2").arg(subject).arg(min);
    return QStringLiteral("%1 takes whole numbers from %2 to %3").arg(subject).arg(min).arg(max);
}

QString Limit::runPhrase() const
{
    // Values below min show as min - 1: divisions, with min 1, gives "..., or 0 or fewer
    // (automatic division)".
    if (runBelowMin)
        return QStringLiteral("%1, or %2 or fewer (%3)").arg(phrase()).arg(min - 1).arg(QString::fromUtf8(runMeaning));
    if (!runValue)
        return phrase();
    return QStringLiteral("%1, or %2 (%3)").arg(phrase()).arg(*runValue).arg(QString::fromUtf8(runMeaning));
}

} // namespace qv::pe
