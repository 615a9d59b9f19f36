#pragma once

#include <QDate>
#include <QString>

#include <array>

namespace qv {

//! The company's fiscal calendar: four quarter starts, the quarter and half
//! year titles and how fiscal years are written.
struct reportConstantsT
{
    std::array<QDate, 4> quarterStarts;
    std::array<QString, 4> quarterTitles;
    std::array<QString, 2> halfTitles;
    int fullYearFormat = 0;   //!< 0 "yyyy", 1 "yy"
    int splitYearFormat = 0;  //!< 0 "yy/yy", 1 "yyyy/yy", 2 "yyyy/yyyy"
    QString splitYearSeparator;

    bool operator==(const reportConstantsT &) const = default;

    static QStringList fullYearFormats() { return {QStringLiteral("yyyy"), QStringLiteral("yy")}; }
    static QStringList splitYearFormats()
    {
        return {QStringLiteral("yy/yy"), QStringLiteral("yyyy/yy"), QStringLiteral("yyyy/yyyy")};
    }

    //! The session copy: each quarter start at its latest occurrence (same day
    //! and month) on or before \a today; titles, separator and formats as they are.
    reportConstantsT sessionCopy(const QDate &today) const;
    //! The same day and month in 1990 (what start-up does before the session copy).
    reportConstantsT movedTo1990() const;

    //! The window's checks, in their order; the first failure's message, or empty.
    QString validate() const;

    //! Dates in stored texts are whole days counted from 30 December 1899.
    static QDate fromDayNumber(qint64 days) { return QDate(1899, 12, 30).addDays(days); }
    static qint64 toDayNumber(const QDate &date) { return QDate(1899, 12, 30).daysTo(date); }
};

} // namespace qv
