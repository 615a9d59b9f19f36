#include "sqldialect.h"

#include "postgresdialect.h"
#include "sqlitedialect.h"

#include <cstdio>

namespace qv {

SqlDialect::~SqlDialect() = default;

std::unique_ptr<SqlDialect> SqlDialect::create(StoreLocation::Kind kind)
{
    switch (kind) {
    case StoreLocation::Kind::SQLite: return std::make_unique<SqliteDialect>();
    case StoreLocation::Kind::PostgreSQL: return std::make_unique<PostgresDialect>();
    case StoreLocation::Kind::None: break;
    }
    return nullptr;
}

QString SqlDialect::quoted(const QString &identifier)
{
    QString escaped = identifier;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString SqlDialect::literal(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QVariant SqlDialect::toDb(FieldType type, const QVariant &value) const
{
    if (type == FieldType::Text || type == FieldType::Memo) {
        // Never NULL in a text field: the drivers bind a null QString as NULL.
        const QString text = value.toString();
        return text.isNull() ? QStringLiteral("") : text;
    }
    if (!value.isValid() || value.isNull())
        return QVariant(); // both drivers take an invalid value as NULL
    if (type == FieldType::Timestamp) {
        if (value.typeId() == QMetaType::QString)
            return value; // already in the stored form
        // A wall-clock time, the same on every workstation: never converted to UTC
        // (the server's driver would shift it by the workstation's zone).
        return formatTimestamp(value.toDateTime());
    }
    return storedValue(type, value);
}

QVariant SqlDialect::fromDb(FieldType type, const QVariant &value) const
{
    if (value.isNull()) {
        if (type == FieldType::Text || type == FieldType::Memo)
            return QString();
        return QVariant();
    }
    switch (type) {
    case FieldType::Text:
    case FieldType::Memo: return value.toString();
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::Counter: return value.toInt();
    case FieldType::Boolean:
    case FieldType::Date:
    case FieldType::Timestamp: return readValue(type, value);
    }
    return value;
}

QVariant SqlDialect::bindValue(const QVariant &value) const
{
    switch (value.typeId()) {
    case QMetaType::QDate: return toDb(FieldType::Date, value);
    case QMetaType::QDateTime: return toDb(FieldType::Timestamp, value);
    case QMetaType::Bool: return toDb(FieldType::Boolean, value);
    default: return value;
    }
}

QString SqlDialect::formatTimestamp(const QDateTime &when)
{
    if (!when.isValid())
        return QString();
    // Written by hand, like parseTimestamp: the general formatter is slow on local times.
    const QDateTime local = when.timeSpec() == Qt::LocalTime ? when : when.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                  t.second(), t.msec());
    return QString::fromLatin1(text);
}

QDateTime SqlDialect::parseTimestamp(const QString &text)
{
    // The fixed stored form is read by hand: QDateTime::fromString is slow here.
    if (text.size() == 23 && text[4] == u'-' && text[7] == u'-' && text[10] == u'T' && text[13] == u':'
        && text[16] == u':' && text[19] == u'.') {
        const auto number = [&](int from, int length) {
            int n = 0;
            for (int i = from; i < from + length; ++i) {
                const int digit = text[i].unicode() - u'0';
                if (digit < 0 || digit > 9)
                    return -1;
                n = n * 10 + digit;
            }
            return n;
        };
        const QDate date(number(0, 4), number(5, 2), number(8, 2));
        const QTime time(number(11, 2), number(14, 2), number(17, 2), number(20, 3));
        if (date.isValid() && time.isValid())
            return QDateTime(date, time);
    }
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

} // namespace qv
