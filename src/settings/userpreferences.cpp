/*
 * Reads and writes the eight user preference fields as 32-bit integers under a registry key the
 * caller gives. Loading starts from the caller's defaults with four fields forced to fixed values,
 * then replaces each field whose stored integer can be read; saving writes every field back.
 */
#include "userpreferences.h"

#include "platform/registry.h"

namespace qv::UserPreferenceStore {

namespace {
const QString kGradientActive = QStringLiteral("GradientActive");
const QString kBackgroundColor = QStringLiteral("BackgroundColor");
const QString kActiveText = QStringLiteral("ActiveText");
const QString kInactiveText = QStringLiteral("InactiveText");
const QString kInactiveTimeLimit = QStringLiteral("InactiveTimeLimit");
const QString kOpenReportCentre = QStringLiteral("OpenReportCentre");
const QString kPromptForRunName = QStringLiteral("PromptForRunName");
const QString kRunNameFormatVal = QStringLiteral("RunNameFormatVal");
} // namespace

UserPreferences loadPreferences(const Registry &registry, const QString &key, const UserPreferences &defaults)
{
    UserPreferences p = defaults;
    // These four always start from the fixed values, whatever defaults holds, and keep them when
    // the key is missing.
    p.inactiveTimeLimit = 30;
    p.openReportCentre = false;
    p.promptForRunName = false;
    p.runNameFormatVal = 2;
    if (!registry.keyExists(key))
        return p;
    // Returns the stored integer converted to the fallback's type, or the fallback when
    // readInteger gives nothing. Booleans pass through int and are compared with 0.
    const auto number = [&](const QString &name, auto fallback) {
        const std::optional<qint32> value = registry.readInteger(key, name);
        return value ? decltype(fallback)(*value) : fallback;
    };
    p.gradientActive = number(kGradientActive, int(p.gradientActive)) != 0;
    p.backgroundColor = number(kBackgroundColor, p.backgroundColor);
    p.activeText = number(kActiveText, p.activeText);
    p.inactiveText = number(kInactiveText, p.inactiveText);
    p.inactiveTimeLimit = number(kInactiveTimeLimit, p.inactiveTimeLimit);
    p.openReportCentre = number(kOpenReportCentre, int(p.openReportCentre)) != 0;
    p.promptForRunName = number(kPromptForRunName, int(p.promptForRunName)) != 0;
    p.runNameFormatVal = number(kRunNameFormatVal, p.runNameFormatVal);
    // Only 0, 1 and 2 are kept; a stored 7 or -1 becomes 2.
    if (p.runNameFormatVal < 0 || p.runNameFormatVal > 2)
        p.runNameFormatVal = 2;
    return p;
}

bool savePreferences(Registry &registry, const QString &key, const UserPreferences &p)
{
    registry.openKey(key, true);
    // Every write runs even after one fails, and ok ends up false if any write failed.
    bool ok = registry.writeInteger(key, kGradientActive, p.gradientActive ? 1 : 0);
    ok &= registry.writeInteger(key, kBackgroundColor, qint32(p.backgroundColor));
    ok &= registry.writeInteger(key, kActiveText, qint32(p.activeText));
    ok &= registry.writeInteger(key, kInactiveText, qint32(p.inactiveText));
    ok &= registry.writeInteger(key, kInactiveTimeLimit, p.inactiveTimeLimit);
    ok &= registry.writeInteger(key, kOpenReportCentre, p.openReportCentre ? 1 : 0);
    ok &= registry.writeInteger(key, kPromptForRunName, p.promptForRunName ? 1 : 0);
    ok &= registry.writeInteger(key, kRunNameFormatVal, p.runNameFormatVal);
    return ok;
}

} // namespace qv::UserPreferenceStore
