/*
 * Provides name lookups and helpers for a report definition. Tables, formulas and parameters are
 * found by name ignoring case, and case-folded keys compare names and columns. Formula references
 * in the "{@name}" form are read here, and a table location is written as text. Section codes are
 * checked and given default names, and an object's font takes whatever it leaves unset from its
 * section, then from the report.
 */
#include "printengine/model/reportdefinition.h"

namespace qv::pe {

namespace {

template<typename List>
int indexByName(const List &list, const QString &name)
{
    // A linear search where the first match wins, so names differing only in case resolve to the
    // earlier one; answers -1 when none match.
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

QString nameKey(const QString &name)
{
    QString key;
    key.reserve(name.size());
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = name.at(i);
        char32_t code = c.unicode();
        // A surrogate pair is folded as one code point so characters beyond the BMP fold
        // correctly; a lone surrogate folds as itself.
        if (c.isHighSurrogate() && i + 1 < n && name.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(c, name.at(++i));
        code = QChar::toCaseFolded(code);
        if (QChar::requiresSurrogates(code)) {
            key += QChar(QChar::highSurrogate(code));
            key += QChar(QChar::lowSurrogate(code));
        } else {
            key += QChar(char16_t(code));
        }
    }
    return key;
}

QList<int> graphSubtypes(int type)
{
    switch (type) {
    case 0: return {0, 1, 2, 3, 4, 5};        // bar
    case 1: return {10, 11, 12, 13, 14, 15};  // line
    case 2: return {20, 21, 22, 23, 24, 25};  // area
    case 3: return {30, 31, 32, 33};          // pie
    case 4: return {40, 41, 42};              // doughnut
    case 5: return {50, 51, 52, 53};          // 3D riser
    case 6: return {60, 61, 62};              // 3D surface
    case 345: return {70, 72, 71, 73};        // XY scatter: regular, with label, dual axis, dual axis with label
    case 8: return {80, 81, 82};              // radar
    case 9: return {90, 91};                  // bubble
    case 10: return {100, 101};               // stock
    default: return {};
    }
}

std::optional<QString> formulaReferenceName(const QString &text)
{
    // Needs both the "{@" opening and the "}" ending: "{@Total}" gives "Total", and "{@}" gives an
    // empty name.
    if (!text.startsWith(QLatin1String("{@")) || !text.endsWith(QLatin1Char('}')))
        return std::nullopt;
    return text.mid(2, text.size() - 3);
}

QString formulaName(const QString &name)
{
    // Accepts three forms, each trimmed: " {@ Total } ", "@Total" and "Total" all give "Total".
    const QString n = name.trimmed();
    if (const std::optional<QString> inner = formulaReferenceName(n))
        return inner->trimmed();
    if (n.startsWith(QLatin1Char('@')))
        return n.mid(1).trimmed();
    return n;
}

QString TableLocation::text() const
{
    if (kind == Kind::SqliteFile)
        return file;
    QString text = driver + QStringLiteral("://");
    if (!user.isEmpty())
        text += user + QLatin1Char('@');
    text += host;
    if (port >= 0)
        text += QLatin1Char(':') + QString::number(port);
    return text + QLatin1Char('/') + database;
}

QString columnKey(const QString &name)
{
    QString key = nameKey(name);
    // Underscores are ignored, so "Order_Date" and "orderdate" give the same key.
    key.remove(QLatin1Char('_'));
    return key;
}

bool TableField::readsColumn(const QString &columnName) const
{
    // An explicit column must match by folded name with underscores counted; without one, the
    // field's own name is matched loosely through columnKey.
    if (!column.isEmpty())
        return nameKey(column) == nameKey(columnName);
    return columnKey(name) == columnKey(columnName);
}

int ReportTable::fieldIndex(const QString &field) const { return indexByName(fields, field); }

bool isValidSectionCode(int code, int groupCount)
{
    // Only codes from 1000 to 8999 can pass; group header and footer codes need a group number
    // below groupCount, and all other codes need 0.
    if (code < 1000 || code > 8999)
        return false;
    const int area = areaOfCode(code);
    if (area == 6)
        return false;
    const int groupNo = groupNoOfCode(code);
    if (area == int(Area::GroupHeader) || area == int(Area::GroupFooter))
        return groupNo < groupCount;
    return groupNo == 0;
}

int ReportDefinition::tableIndex(const QString &name) const { return indexByName(tables, name); }
int ReportDefinition::formulaIndex(const QString &name) const { return indexByName(formulas, name); }
int ReportDefinition::parameterIndex(const QString &name) const { return indexByName(parameters, name); }

int ReportDefinition::sectionIndex(int code) const
{
    for (int i = 0; i < sections.size(); ++i)
        if (sections.at(i).code == code)
            return i;
    return -1;
}

const ReportFormula *ReportDefinition::formula(const QString &name) const
{
    const int i = formulaIndex(name);
    // Null when no formula has that name.
    return i < 0 ? nullptr : &formulas.at(i);
}

QString defaultSectionName(int code, int sectionsInArea)
{
    QString name;
    switch (Area(areaOfCode(code))) {
    case Area::ReportHeader: name = QStringLiteral("Report Header"); break;
    case Area::PageHeader: name = QStringLiteral("Page Header"); break;
    case Area::GroupHeader: name = QStringLiteral("Group Header #%1").arg(groupNoOfCode(code) + 1); break;
    case Area::Details: name = QStringLiteral("Details"); break;
    case Area::GroupFooter: name = QStringLiteral("Group Footer #%1").arg(groupNoOfCode(code) + 1); break;
    case Area::PageFooter: name = QStringLiteral("Page Footer"); break;
    case Area::ReportFooter: name = QStringLiteral("Report Footer"); break;
    default: name = QStringLiteral("Section %1").arg(code); break;
    }
    // A letter is added only when the area holds several sections: section 1 gets " b", and from
    // 26 on a number n + 1 is used, so 26 gives " 27".
    if (sectionsInArea > 1)
    {
        const int n = sectionNoOfCode(code);
        name += QLatin1Char(' ') + (n < 26 ? QString(QChar(u'a' + n)) : QString::number(n + 1));
    }
    return name;
}

ObjectFont effectiveFont(const ReportDefinition &report, const ReportSection &section, const ReportObject &object)
{
    ObjectFont font = object.font;
    // An empty face or a non-positive size is taken from the section, then from the report. Bold
    // and italic can only be switched on this way, so an object in a bold section always prints
    // bold.
    for (const ObjectFont *outer : {&section.font, &report.font}) {
        if (font.face.isEmpty())
            font.face = outer->face;
        if (font.pointSize <= 0)
            font.pointSize = outer->pointSize;
        if (!font.bold)
            font.bold = outer->bold;
        if (!font.italic)
            font.italic = outer->italic;
    }
    return font;
}

} // namespace qv::pe
