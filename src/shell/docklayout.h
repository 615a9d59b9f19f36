#pragma once

#include <QtGlobal>

#include <array>

namespace qv {

//! The dock layout words of the main window's three sites (0 left, 1 right,
//! 2 bottom), kept as the "...DockPanel.Tag" placement properties.
//!
//! bits 0-1: the site's index; bit 10: a side site, sized by its width;
//! bit 11: the bottom site, sized by its height; bit 12: the Report Centre is
//! docked here; bit 13: the Access Centre is docked here.
namespace DockLayout {

constexpr int kSites = 3;
constexpr int kBottomSite = 2;
constexpr qint32 kSideBit = 1024;
constexpr qint32 kBottomBit = 2048;
constexpr qint32 kReportCentreBit = 4096;
constexpr qint32 kAccessCentreBit = 8192;

using Words = std::array<qint32, kSites>;

//! A word is valid between 1024 and 14338 with no bits outside 0, 1, 10-13,
//! exactly one of bits 10 and 11, and no bit 11 on a side site.
bool isValid(qint32 word, int site);

//! What the first tick makes of the stored words: each site's rewritten word and
//! the site each centre is docked in (-1 for none; the first site that claims a
//! centre wins).
struct Decoded
{
    Words words{};
    int reportCentreSite = -1;
    int accessCentreSite = -1;
};
Decoded decode(const Words &stored);

//! The word of a site that hosts the given centres.
qint32 wordFor(int site, bool reportCentre, bool accessCentre);

} // namespace DockLayout
} // namespace qv
