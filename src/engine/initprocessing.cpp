#include "initprocessing.h"

#include "engine/setuprules.h"
#include "engine/setuptables.h"
#include "engine/tcrwengine.h"

#include <QHash>

namespace qv {

// Built by the initialization work: stubs until then.
std::optional<iniFile> IniProcessing::formulaSections(QStringView text) { return extractFormulaSections(text); }
bool IniProcessing::processInit(TcrwEngine &engine) { return engine.ok; }
bool IniProcessing::loadStoredSetup(TcrwEngine &engine) { return engine.ok; }
void IniProcessing::install()
{
    static IniProcessing processing;
    SetupProcessing::setInstance(&processing);
}
std::optional<iniFile> extractFormulaSections(QStringView formulaText)
{
    // The raw lines, trimmed, without comment lines; nothing is cut at "//".
    QList<QStringView> lines;
    for (qsizetype start = 0; start <= formulaText.size();) {
        qsizetype end = start;
        while (end < formulaText.size() && formulaText[end] != u'\r' && formulaText[end] != u'\n')
            ++end;
        const QStringView line = formulaText.sliced(start, end - start).trimmed();
        start = end + 1;
        if (!line.isEmpty() && !line.startsWith(u';') && !line.startsWith(u"//"))
            lines << line;
    }

    // Where each header line first stands, by its name folded: one pass, so
    // a formula of many sections is read in linear time.
    QHash<QString, qsizetype> headers;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith(u'['))
            continue;
        const qsizetype close = lines[i].indexOf(u']');
        if (close > 0)
            headers.emplace(lines[i].sliced(1, close - 1).toString().toCaseFolded(), i);
    }

    const iniFile parsed(formulaText);
    std::optional<iniFile> result;
    for (int n = 1; const iniSection *section = parsed.sectionAt(n); ++n) {
        if (!setup::isFormulaSectionName(section->name()))
            continue;
        const auto header = headers.constFind(section->name().toCaseFolded());
        if (header == headers.cend())
            continue;
        iniSection raw(section->name());
        for (qsizetype at = *header + 1; at < lines.size() && !lines[at].startsWith(u'['); ++at)
            raw.setLine(lines[at]);
        if (raw.entryCount() == 0)
            continue;
        if (!result)
            result.emplace(iniFile::emptyText());
        result->copySection(&raw);
    }
    return result;
}

namespace setup {
void writeEntries(TcrwEngine &, int, const QString &, const groupInfoT *,
                  const std::function<std::optional<QString>(const EntryDef &)> &) {}
void readEntries(TcrwEngine &, int, const QString &, groupInfoT *, int, const std::function<bool(const EntryDef &)> &,
                 const std::function<bool(const EntryDef &, const QString &)> &) {}
} // namespace setup

} // namespace qv
