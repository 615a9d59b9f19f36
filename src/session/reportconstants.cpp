/*
 * Derives and checks the fiscal calendar. sessionCopy moves each valid quarter start to its latest
 * anniversary on or before today. movedTo1990 pins each start to the same day and month in 1990.
 * validate applies the window's checks in order and stops at the first failure.
 */
#include "reportconstants.h"

#include <QStringList>

namespace qv {

reportConstantsT reportConstantsT::sessionCopy(const QDate &today) const
{
    reportConstantsT copy = *this;
    for (QDate &start : copy.quarterStarts) {
        if (!start.isValid())
            continue;
        // The latest date with this month and day on or before today. (29 February
        // falls back to the years that have one.)
        for (int year = today.year() + 1; year > today.year() - 8; --year) {
            const QDate candidate(year, start.month(), start.day());
            if (candidate.isValid() && candidate <= today) {
                start = candidate;
                break;
            }
        }
    }
    return copy;
}

reportConstantsT reportConstantsT::movedTo1990() const
{
    reportConstantsT moved = *this;
    for (QDate &start : moved.quarterStarts) {
        if (start.isValid())
            start = QDate(1990, start.month(), start.month() == 2 && start.day() == 29 ? 28 : start.day());
    }
    return moved;
}

QString reportConstantsT::validate() const
{
    const auto &d = quarterStarts;
    for (const QDate &date : d) {
        if (date.month() == 2 && date.day() == 29)
            return QStringLiteral("Sorry, February 29 is not permitted");
    }
    if (!(d[0] < d[1] && d[1] < d[2] && d[2] < d[3]))
        return QStringLiteral("Dates must be in increasing order");
    // Example: a first start of 1 April 2023 plus one year is 1 April 2024, so the fourth start
    // must fall before that day.
    if (!(d[3] < d[0].addYears(1)))
        return QStringLiteral("Dates must all fall within a 12 month period");
    for (int i = 0; i < 4; ++i) {
        for (int j = i + 1; j < 4; ++j) {
            if (d[i].month() == d[j].month())
                return QStringLiteral("Dates must be in different months");
        }
    }
    // Titles compare by their bytes, so capitals sort before small letters.
    const auto less = [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); };
    if (!less(halfTitles[0], halfTitles[1]))
        return QStringLiteral("Half year titles are not in ascending alphnumeric order");
    if (!(less(quarterTitles[0], quarterTitles[1]) && less(quarterTitles[1], quarterTitles[2])
          && less(quarterTitles[2], quarterTitles[3])))
        return QStringLiteral("Quarter titles are not in ascending alphnumeric order");
    return QString();
}

} // namespace qv
