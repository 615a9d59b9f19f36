// The dates the date group expressions are tried on, and the first day of
// each date's group computed here with QDate, for the SQLite and the
// PostgreSQL tests alike.
#pragma once

#include <QDate>
#include <QList>

namespace qv::test {

inline QList<QDate> dateGroupDays()
{
    return {QDate(1999, 12, 31), QDate(2000, 2, 29), QDate(2000, 3, 1),   QDate(2023, 12, 24), QDate(2023, 12, 30),
            QDate(2023, 12, 31), QDate(2024, 1, 1),  QDate(2024, 1, 6),   QDate(2024, 1, 7),   QDate(2024, 1, 20),
            QDate(2024, 1, 21),  QDate(2024, 2, 15), QDate(2024, 2, 16),  QDate(2024, 2, 29),  QDate(2024, 3, 31),
            QDate(2024, 4, 1),   QDate(2024, 6, 30), QDate(2024, 7, 1),   QDate(2024, 9, 30),  QDate(2024, 10, 1),
            QDate(2024, 12, 31), QDate(2025, 1, 1),  QDate(2100, 2, 28),  QDate(2100, 3, 1)};
}

//! The first day of \a day's group under the date condition \a condition.
inline QDate dateGroupStartOf(const QDate &day, int condition)
{
    const int y = day.year(), m = day.month();
    switch (condition) {
    case 0: return day;
    case 1: return day.addDays(-(day.dayOfWeek() % 7)); // Sunday starts the week
    case 2: return day.addDays(-((day.toJulianDay() + 1) % 14));
    case 3: return QDate(y, m, day.day() >= 16 ? 16 : 1);
    case 4: return QDate(y, m, 1);
    case 5: return QDate(y, (m - 1) / 3 * 3 + 1, 1);
    case 6: return QDate(y, m >= 7 ? 7 : 1, 1);
    case 7: return QDate(y, 1, 1);
    }
    return {};
}

} // namespace qv::test
