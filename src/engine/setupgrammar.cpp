// The grammar of setup values: logged reads, flags, references to formulas
// and formula sections, list formulas, and checking code with the print engine.

#include "engine/inifile.h"
#include "engine/setuptables.h"
#include "engine/tcrwengine.h"

#include <array>

namespace qv {

using namespace Qt::Literals::StringLiterals;

namespace {

// Returns the text with only its first character changed to upper or lower case, so callers can
// use one description both as a sentence start and mid-sentence; an empty text comes back
// unchanged. Example: ("Sort formula", false) gives "sort formula".
QString withFirst(const QString &text, bool upper)
{
    if (text.isEmpty())
        return text;
    return (upper ? text.left(1).toUpper() : text.left(1).toLower()) + text.mid(1);
}

// A formula reference is "{@name}" with a name of at least one character: the size of at least 4
// rejects "{@}", whose name taken by mid(2, size - 3) would be empty.
bool isFormulaRef(const QString &value)
{
    return value.size() >= 4 && value.startsWith(u"{@") && value.endsWith(u'}');
}

// A section reference is "[name]"; the size of at least 3 rejects "[]", so the name taken by
// mid(1, size - 2) is never empty.
bool isSectionRef(const QString &value)
{
    return value.size() >= 3 && value.startsWith(u'[') && value.endsWith(u']');
}

} // namespace

// Logs a print engine failure without a prompt: reportError puts the function, error code and text
// into status, and logging it as an error also clears ok.
void TcrwEngine::logEngineError(const TcrwException &error)
{
    reportError(error, false, false);
    log(LogError, status);
}

// Reads key from section with the given capacity and echoes "key=value" in black, or "<not found>"
// when the value is empty. With no setupDoc the value is empty, so callers cannot tell a missing
// key from an empty one.
QString TcrwEngine::logValue(const QString &section, const QString &key, int capacity)
{
    const QString value = setupDoc ? setupDoc->getString(section, key, QString(), capacity) : QString();
    log(LogPlain, key + u'=' + (value.isEmpty() ? QStringLiteral("<not found>") : value), TcrwEngine::LogColour::black);
    return value;
}

// Only a single character counts as a flag: "1" or "Y" is on, "0" or "N" is off, in any case. An
// empty value is logged as not found and answers the default. Anything else, such as "yes" or
// "10", logs an error, which clears ok through log, and also answers the default.
bool TcrwEngine::parseFlag(const QString &value, const QString &what, bool defaultValue)
{
    if (value.isEmpty()) {
        log(LogNotFound, u'\t' + what + (defaultValue ? u" enabled"_s : u" disabled"_s));
        return defaultValue;
    }
    if (value.size() == 1) {
        const QChar c = value[0].toUpper();
        if (c == u'1' || c == u'Y' || c == u'0' || c == u'N') {
            const bool on = c == u'1' || c == u'Y';
            log(LogPlain, u"\tOk: "_s + what + (on ? u" enabled"_s : u" disabled"_s), TcrwEngine::LogColour::blue);
            return on;
        }
    }
    log(LogError, u'\t' + what + u" must be '1/0' or 'y/n'"_s);
    return defaultValue;
}

// Resolves a setup value into scratch. A "{@formula}" gives the formula's text from the print
// engine; a "[section]" gives that section's lines from formulaSections, each followed by CR LF.
// Any failure is logged, answers false and leaves scratch untouched: an empty value, a bad form, a
// missing target or a print engine failure. RefMandatory makes an empty value an error,
// RefFormulaOnly refuses sections, and group is used only under RefGroupContext.
bool TcrwEngine::resolveRef(const QString &value, const QString &what, int flags, groupInfoT *group)
{
    const bool mandatory = flags & RefMandatory;
    // Example: what "Sort formula" gives the suffix " - sort formula", which is added to the
    // not-found messages below.
    const QString suffix = what.isEmpty() ? QString() : u" - "_s + withFirst(what, false);
    if (!(flags & RefGroupContext))
        group = nullptr;

    // An empty value with a description logs the description capitalised, as an error or as not
    // found. Without a description it logs only when the value is mandatory, and an optional,
    // undescribed empty value is silent.
    if (value.isEmpty()) {
        if (!what.isEmpty())
            log(mandatory ? LogError : LogNotFound, u'\t' + withFirst(what, true));
        else if (mandatory)
            log(LogError, u"\tMust be present"_s);
        return false;
    }

    try {
        if (isFormulaRef(value)) {
            // Example: "{@Totals}" has size 9, so mid(2, 6) gives "Totals".
            const QString name = value.mid(2, value.size() - 3);
            const std::optional<QString> text = PEGetFormula(name);
            if (!text) {
                log(LogError, u"\t@"_s + name + u" not found"_s + suffix);
                return false;
            }
            scratch = *text;
            // The group's by-list keeps the reference exactly as the author wrote it, braces and
            // case included.
            if (group)
                group->ByListFormula = value;
            return true;
        }
        // A value that is neither form is rejected, and so is any section when only formulas are
        // allowed; the hint names only the accepted forms.
        if (!isSectionRef(value) || (flags & RefFormulaOnly)) {
            log(LogError, u"\tMust be formula "_s
                              + ((flags & RefFormulaOnly) ? u"ie. '{@formula}'"_s
                                                          : u"or section ie. '{@formula}' or '[section]'"_s));
            return false;
        }
        const QString name = value.mid(1, value.size() - 2);
        const iniSection *section = formulaSections ? formulaSections->findSection(name) : nullptr;
        if (!section) {
            log(LogError, u'\t' + value + u" not found"_s + suffix);
            return false;
        }
        QString text;
        // Collects entries until entryAt answers null. A section with no entries gives empty text,
        // which still counts as success.
        for (int i = 0; const iniEntry *e = section->entryAt(i); ++i)
            text += iniSection::entryText(e) + u"\r\n"_s;
        if (group) {
            // The group's by-list needs a formula of its own: the section's
            // namesake, then GroupBy<n>, then the initialization formula,
            // each only when no earlier group took it.
            const qsizetype self = group - groups.data();
            // Example: "[Region]" for the group numbered 0 tries {@Region}, then {@GroupBy1}, then
            // the initialization formula itself.
            const QString candidates[] = {
                u"{@"_s + name + u'}',
                u"{@GroupBy"_s + QString::number(group->groupNo + 1) + u'}',
                u"{@"_s + iniFormulaName() + u'}',
            };
            QString chosen;
            for (const QString &candidate : candidates) {
                bool taken = false;
                for (qsizetype g = 0; g < self && g < qsizetype(groups.size()); ++g)
                    taken = taken || groups[size_t(g)].ByListFormula.compare(candidate, Qt::CaseInsensitive) == 0;
                // A free candidate must also exist in the print engine. A print engine failure
                // here is raised and is caught below like any other.
                if (!taken && PEGetFormula(candidate.mid(2, candidate.size() - 3))) {
                    chosen = candidate;
                    break;
                }
            }
            if (chosen.isEmpty()) {
                log(LogError, u"\ta formula must be present for this group"_s + suffix);
                return false;
            }
            group->ByListFormula = chosen;
        }
        // For a section, scratch holds the section's lines, while the group's ByListFormula names
        // the formula chosen for it.
        scratch = text;
        return true;
    } catch (const TcrwException &error) {
        logEngineError(error);
        return false;
    }
}

// Answers 1 to 10 for the keyword at the start of code, compared without case and followed
// directly by a blank or "(", and 0 otherwise. Because of that following character, "Sum" alone or
// "Summary(" gives 0, and "Count" never matches "DistinctCount(". Example: "average({x})" gives 4.
int TcrwEngine::summaryKeyword(QStringView code)
{
    static constexpr std::array<const char16_t *, 10> keywords = {
        u"Sum",      u"Count",              u"DistinctCount", u"Average",          u"Minimum",
        u"Maximum",  u"Variance",           u"PopulationVariance", u"StdDev",      u"PopulationStdDev",
    };
    for (size_t k = 0; k < keywords.size(); ++k) {
        const QStringView keyword(keywords[k]);
        if (code.size() > keyword.size() && code.first(keyword.size()).compare(keyword, Qt::CaseInsensitive) == 0
            && (code[keyword.size()] == u' ' || code[keyword.size()] == u'('))
            return int(k) + 1;
    }
    return 0;
}

// Splits text into lines and turns each kept line into a field item and a name; the two lists are
// joined with listSeparator and stay equal in length. A line may name itself after "//", and a
// trailing ";" is dropped. In summary mode an item is "<keyword number>,{field}"; otherwise the
// code itself, if checkCode accepts it. Rejected lines are logged and skipped while the rest are
// kept. "Ok" is logged only when nothing was rejected.
void TcrwEngine::parseList(const QString &text, QString &fields, QString &names, bool summaryMode)
{
    QStringList fieldItems, nameItems;
    bool rejected = false;
    // The general syntax error is logged once, at the first rejection; each rejected line is then
    // echoed in red.
    const auto reject = [&](const QString &line) {
        if (!rejected)
            log(LogError, u"\tlines must be in valid report syntax"_s);
        rejected = true;
        log(LogPlain, u"\tRejected '"_s + line + u'\'', TcrwEngine::LogColour::red);
    };

    qsizetype start = 0;
    // Using <= lets the last line be read even without a line break. Example: "a\r\nb" gives "a",
    // "" and "b", and the empty piece between CR and LF is skipped as blank.
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        const QStringView piece = QStringView(text).sliced(start, end - start);
        start = end + 1;
        {
            const QString line = piece.trimmed().toString();
            if (line.isEmpty() || line.startsWith(u"//"))
                continue;
            QString code = line, name;
            const qsizetype slashes = line.indexOf(u"//");
            // A line that starts with "//" was already skipped as a comment, so this rejects a
            // "//" at positions 1 to 3 of the trimmed line.
            if (slashes >= 0 && slashes < 4) {
                reject(line);
                continue;
            }
            if (slashes >= 4) {
                // The names are stored in the setup, where "//" starts a
                // comment: a further "//" ends the name here as it would on
                // reading the setup back.
                QStringView rest = QStringView(line).sliced(slashes + 2);
                if (const qsizetype more = rest.indexOf(u"//"); more >= 0)
                    rest = rest.first(more);
                name = rest.trimmed().toString();
                code = QStringView(line).first(slashes).trimmed().toString();
            }
            // Only one trailing ";" is removed, along with the blanks before it: "Sum({x}) ;"
            // becomes "Sum({x})".
            if (code.endsWith(u';')) {
                code.chop(1);
                while (!code.isEmpty() && code.back().isSpace())
                    code.chop(1);
            }
            QString item;
            if (summaryMode) {
                const int keyword = summaryKeyword(code);
                // Only the first brace pair is kept. Example: "Sum({Orders.Amount}, {x})" gives
                // "1,{Orders.Amount}". A line with no keyword or no closing brace is rejected.
                const qsizetype open = code.indexOf(u'{');
                const qsizetype close = open < 0 ? -1 : code.indexOf(u'}', open);
                if (keyword == 0 || close < 0) {
                    reject(line);
                    continue;
                }
                item = QString::number(keyword) + u',' + code.mid(open, close - open + 1);
            } else {
                QString error;
                // With no initialization formula, checkCode always fails, so every line is
                // rejected in this mode. The error text is not used here.
                if (!checkCode(code, false, error)) {
                    reject(line);
                    continue;
                }
                item = code;
            }
            // With no name given, the code names itself without its outer braces and "@". Example:
            // "{@Margin}" gives "Margin" and "{Orders.Amount}" gives "Orders.Amount".
            if (name.isEmpty()) {
                name = code;
                if (code.size() >= 2 && code.startsWith(u'{') && code.endsWith(u'}')) {
                    name = code.mid(1, code.size() - 2);
                    if (name.startsWith(u'@'))
                        name.remove(0, 1);
                }
            }
            // The separator of the stored lists inside an item would split it
            // in two and put every later name beside the wrong field.
            if (item.contains(setup::listSeparator) || name.contains(setup::listSeparator)) {
                reject(line);
                continue;
            }
            fieldItems << item;
            nameItems << name;
        }
    }
    fields = fieldItems.join(setup::listSeparator);
    names = nameItems.join(setup::listSeparator);
    if (!rejected)
        log(LogPlain, u"\tOk"_s, TcrwEngine::LogColour::blue);
}

// For each non-empty item, trailing blanks are trimmed and, in caret mode, a two-character prefix
// whose second character is "^" is removed. The item is then split at its first "~~"; an item
// without one gets an empty second. Both outputs get one entry per item, so positions match.
// Example: "A^Total ~~Sum" in caret mode gives "Total" and "Sum".
void TcrwEngine::splitNames(const QString &list, QString &first, QString &second, bool caretMode)
{
    QStringList firsts, seconds;
    for (QStringView piece : QStringView(list).tokenize(setup::listSeparator, Qt::SkipEmptyParts)) {
        QString item = piece.toString();
        while (!item.isEmpty() && item.back().isSpace())
            item.chop(1);
        if (caretMode && item.size() >= 2 && item[1] == u'^')
            item.remove(0, 2);
        const qsizetype split = item.indexOf(u"~~");
        if (split >= 0) {
            QString head = item.left(split);
            while (!head.isEmpty() && head.back().isSpace())
                head.chop(1);
            firsts << head;
            seconds << item.mid(split + 2);
        } else {
            firsts << item;
            seconds << QString();
        }
    }
    first = firsts.join(setup::listSeparator);
    second = seconds.join(setup::listSeparator);
}

// Checks code by writing it as the initialization formula's text in the print engine and asking
// the engine to check that formula. The formula keeps the checked code afterwards. With
// declarations, the run's variable declarations go first so that code using them can pass.
bool TcrwEngine::checkCode(const QString &code, bool withDeclarations, QString &error)
{
    if (!hasIniFormula) {
        error = QStringLiteral("Cannot check as '{@Quorvel Ini}' is not present");
        return false;
    }
    try {
        PESetFormula(iniFormulaName(), withDeclarations ? variableDeclarations() + code : code);
        PECheckFormula(iniFormulaName());
        return true;
    } catch (const TcrwException &failure) {
        // The check's error text is what the caller reports; the engine's
        // own status stays what it was.
        const QString kept = status;
        // With statusOnly, reportError puts just the engine's error text into status. That text
        // becomes the caller's error, and the earlier status is then put back.
        reportError(failure, false, true);
        error = status;
        status = kept;
        return false;
    }
}

} // namespace qv
