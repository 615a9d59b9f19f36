/*
 * Checks, builds and normalises the dock layout words of the three sites.
 */
#include "docklayout.h"

namespace qv::DockLayout {

bool isValid(qint32 word, int site)
{
    constexpr qint32 allowed = 3 | kSideBit | kBottomBit | kReportCentreBit | kAccessCentreBit;
    if (word < 1024 || word > 14338 || (word & ~allowed) != 0)
        return false;
    const bool side = word & kSideBit;
    const bool bottom = word & kBottomBit;
    if (side == bottom)
        return false;
    return site == kBottomSite || !bottom;
}

qint32 wordFor(int site, bool reportCentre, bool accessCentre)
{
    // Example: the bottom site hosting the Report Centre gives 2048 + 2 + 4096 = 6146.
    return (site == kBottomSite ? kBottomBit : kSideBit) + site + (reportCentre ? kReportCentreBit : 0)
           + (accessCentre ? kAccessCentreBit : 0);
}

Decoded decode(const Words &stored)
{
    Decoded result;
    for (int site = 0; site < kSites; ++site) {
        // An invalid word counts as 0, so its site is rebuilt with no centre.
        const qint32 word = isValid(stored[site], site) ? stored[site] : 0;
        // Once a centre has a site, any later site that also claims it loses the bit. If sites 0
        // and 1 both hold the Report Centre, only site 0 keeps it.
        const bool reportCentre = (word & kReportCentreBit) && result.reportCentreSite < 0;
        const bool accessCentre = (word & kAccessCentreBit) && result.accessCentreSite < 0;
        if (reportCentre)
            result.reportCentreSite = site;
        if (accessCentre)
            result.accessCentreSite = site;
        result.words[site] = wordFor(site, reportCentre, accessCentre);
    }
    return result;
}

} // namespace qv::DockLayout
