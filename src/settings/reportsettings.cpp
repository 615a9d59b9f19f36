/*
 * Maps the report constants, the report headers and the database alias list to and from named
 * values in the settings registry. Constants and headers share one key, and the aliases have their
 * own key, which saveAliases rewrites in a single call. Numbers are stored as strings and read
 * back through leadingNumber, so any text after the digits is ignored. Loading falls back to
 * built-in defaults value by value, and each alias value name carries a two-digit index so that
 * sorting restores the saved order.
 */
#include "reportsettings.h"

#include "platform/registry.h"
#include "session/sessioncontext.h"

#include <QRegularExpression>

#include <algorithm>

namespace qv::ReportSettings {

namespace {

// Takes an optionally signed integer at the start of the text, after any blanks: "  -12 days"
// gives -12, while "abc" or an empty string gives 0.
qint64 leadingNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch m = number.match(text);
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

const char *const kQuarterDefaults[4] = {"1st Qtr", "2nd Qtr", "3rd Qtr", "4th Qtr"};
const char *const kHalfDefaults[2] = {"First Half", "Second Half"};

// The quarter starts used when the stored ones cannot be read, and on a fresh
// installation, where the key does not exist yet.
const std::array<QDate, 4> kFallbackQuarterStarts = {QDate(1990, 1, 1), QDate(1990, 4, 1), QDate(1990, 7, 1),
                                                     QDate(1990, 10, 1)};

} // namespace

reportConstantsT loadConstants(const Registry &registry)
{
    reportConstantsT c;
    const QString key = SessionContext::constantsKey();
    // A fresh installation has no key: every value takes its default below, and
    // the quarter starts the 1990 quarters, so the window's Ok and the fiscal
    // labels work from the first start.
    const bool fresh = !registry.keyExists(key);
    // Set before the loop, so a fresh installation, which skips the loop, keeps the fallback
    // dates.
    c.quarterStarts = kFallbackQuarterStarts;
    bool unreadable = false;
    for (int i = 0; i < 4 && !fresh; ++i) {
        const QString name = QStringLiteral("OwnQuarter%1").arg(i + 1);
        // A single integer-kind value resets all four dates below, so stored and fallback dates
        // are never mixed.
        if (registry.valueKind(key, name) == RegistryValueKind::Integer)
            unreadable = true; // a value of another kind cannot be read as text
        // The stored string is a day number; a missing value reads as empty, which gives day
        // number 0.
        c.quarterStarts[size_t(i)] = reportConstantsT::fromDayNumber(leadingNumber(registry.readString(key, name).value_or(QString())));
    }
    if (unreadable)
        c.quarterStarts = kFallbackQuarterStarts;
    const auto text = [&](const QString &name, const char *fallback) {
        return registry.readString(key, name).value_or(QString::fromLatin1(fallback));
    };
    for (int i = 0; i < 4; ++i)
        c.quarterTitles[size_t(i)] = text(QStringLiteral("Quarter%1Text").arg(i + 1), kQuarterDefaults[i]);
    for (int i = 0; i < 2; ++i)
        c.halfTitles[size_t(i)] = text(QStringLiteral("Half%1Text").arg(i + 1), kHalfDefaults[i]);
    c.splitYearSeparator = text(QStringLiteral("SplitYearSeparator"), "/");
    // The format numbers go through leadingNumber, so a stored "2x" reads as 2.
    c.fullYearFormat = int(leadingNumber(text(QStringLiteral("FullYearFormat"), "0")));
    c.splitYearFormat = int(leadingNumber(text(QStringLiteral("SplitYearFormat"), "0")));
    return c;
}

bool saveConstants(Registry &registry, const reportConstantsT &c)
{
    const QString key = SessionContext::constantsKey();
    // Makes the key first when it is missing, as the writes below need it.
    registry.openKey(key, true);
    bool ok = true;
    // ok collects each write's result with &=, so one failed write does not stop the rest, and the
    // call returns false if any write failed.
    for (int i = 0; i < 4; ++i) {
        ok &= registry.writeString(key, QStringLiteral("OwnQuarter%1").arg(i + 1),
                                   QString::number(reportConstantsT::toDayNumber(c.quarterStarts[size_t(i)])));
        ok &= registry.writeString(key, QStringLiteral("Quarter%1Text").arg(i + 1), c.quarterTitles[size_t(i)]);
    }
    for (int i = 0; i < 2; ++i)
        ok &= registry.writeString(key, QStringLiteral("Half%1Text").arg(i + 1), c.halfTitles[size_t(i)]);
    ok &= registry.writeString(key, QStringLiteral("SplitYearSeparator"), c.splitYearSeparator);
    ok &= registry.writeString(key, QStringLiteral("FullYearFormat"), QString::number(c.fullYearFormat));
    ok &= registry.writeString(key, QStringLiteral("SplitYearFormat"), QString::number(c.splitYearFormat));
    return ok;
}

reportHeadersT loadHeaders(const Registry &registry)
{
    reportHeadersT h;
    const QString key = SessionContext::constantsKey();
    // Without the key, every header and the company name stay as reportHeadersT default-constructs
    // them.
    if (!registry.keyExists(key))
        return h;
    for (int i = 0; i < 9; ++i)
        h.headers[size_t(i)] = registry.readString(key, QStringLiteral("Header%1Text").arg(i + 1)).value_or(QString());
    h.companyName = registry.readString(key, QStringLiteral("$CoNameText")).value_or(QString());
    return h;
}

bool saveHeaders(Registry &registry, const reportHeadersT &h)
{
    const QString key = SessionContext::constantsKey();
    registry.openKey(key, true);
    bool ok = true;
    for (int i = 0; i < 9; ++i)
        ok &= registry.writeString(key, QStringLiteral("Header%1Text").arg(i + 1), h.headers[size_t(i)]);
    ok &= registry.writeString(key, QStringLiteral("$CoNameText"), h.companyName);
    return ok;
}

void loadAliases(const Registry &registry, dbPwrdFolderT &folder)
{
    const QString key = SessionContext::databasePasswordsKey();
    if (!registry.keyExists(key))
        return;
    QStringList names = registry.valueNames(key);
    // Value names look like "03,Sales"; the zero-padded index makes plain string order match the
    // saved order.
    std::sort(names.begin(), names.end()); // the two-digit prefixes give the saved order
    folder.aliases.clear();
    // Only the first kMaxAliases names after sorting are loaded.
    for (const QString &valueName : names.mid(0, dbPwrdFolderT::kMaxAliases)) {
        dbPasswordT alias;
        const qsizetype comma = valueName.indexOf(QLatin1Char(','));
        // Only the part up to and including the first comma is dropped: "04,North,East" gives the
        // name "North,East", and a name with no comma is kept whole.
        alias.name = comma < 0 ? valueName : valueName.mid(comma + 1);
        alias.scrambled = registry.readString(key, valueName).value_or(QString());
        // An empty scrambled value leaves enabled and status at dbPasswordT's own defaults.
        if (!alias.scrambled.isEmpty()) {
            const PasswordScrambler::Unscrambled u = PasswordScrambler::unscramble(alias.scrambled);
            alias.enabled = u.enabled;
            alias.status = u.status;
        }
        folder.aliases.append(alias);
    }
}

bool saveAliases(Registry &registry, const dbPwrdFolderT &folder)
{
    // One write: killed or failing half-way, the registry keeps the old list whole.
    QList<Registry::NamedValue> values;
    for (int i = 0; i < folder.aliases.size(); ++i) {
        const dbPasswordT &alias = folder.aliases[i];
        // Index 3 with the name Sales gives the value name "03,Sales", which holds the scrambled
        // text as a string.
        values.append({QStringLiteral("%1,%2").arg(i, 2, 10, QLatin1Char('0')).arg(alias.name), RegistryValueKind::String,
                       alias.scrambled, 0});
    }
    return registry.replaceValues(SessionContext::databasePasswordsKey(), values);
}

} // namespace qv::ReportSettings
