// libFuzzer target: any bytes, read as UTF-8 and as UTF-16, parsed as an INI
// text. The document is written back and parsed again (the same document),
// looked up in both letter cases, listed for its dropped lines and edited.
// Built only with -DQV_FUZZ=ON and clang; see tests/fuzz/README.md.
#include "engine/inifile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace qv;

namespace {

void checkAt(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "ini_fuzz.cpp:%d: check failed\n", line);
        std::abort();
    }
}
#define check(condition) checkAt((condition), __LINE__)

//! The text with ASCII letters in the other case (the model folds only those).
QString swapCase(const QString &text)
{
    QString swapped = text;
    for (QChar &c : swapped) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z'))
            c = QChar(char16_t(u ^ 0x20));
    }
    return swapped;
}

void run(const QString &text)
{
    iniFile doc(text);
    const QString written = doc.text();
    // The written form is a fixed point: parsing it gives the same document.
    const iniFile again(written);
    check(again.text() == written);

    const QList<iniFile::DroppedLine> dropped = iniFile::droppedLines(text);
    int previous = 0;
    for (const iniFile::DroppedLine &line : dropped) {
        check(line.line >= previous && line.line >= 1);
        previous = line.line;
    }
    check(iniFile::droppedLines(written).isEmpty());

    for (int n = 1; iniSection *section = doc.sectionAt(n); ++n) {
        check(doc.findSection(section->name()) == section);
        check(doc.findSection(swapCase(section->name())) == section);
        for (int e = 0; iniEntry *entry = section->entryAt(e); ++e) {
            check(section->findEntry(entry->key()) == entry);
            check(section->findEntry(swapCase(entry->key())) == entry);
            doc.getString(section->name(), entry->key(), QString(), 64);
            doc.getInt(section->name(), entry->key(), 0);
            doc.getBool(section->name(), entry->key(), false);
        }
        doc.getString(section->name(), std::nullopt, QString(), 64);
        check(section->entryAt(section->entryCount()) == nullptr);
    }

    // Edits keep the document a fixed point of writing and parsing.
    if (iniSection *first = doc.sectionAt(1)) {
        if (iniEntry *entry = first->entryAt(0)) {
            const QString key = entry->key();
            doc.setValue(first->name(), key, std::nullopt);
            check(first->findEntry(key) == nullptr);
            doc.setValue(first->name(), key, QStringLiteral("v"));
            check(first->findEntry(key) != nullptr);
        }
        doc.copySection(first);
        const QString name = first->name();
        doc.removeSection(name);
        check(doc.findSection(name) == nullptr);
    }
    const QString edited = doc.text();
    check(iniFile(edited).text() == edited);

    // Any text given to setValue reads back the same from the written text,
    // but for characters of code 32 or lower at its end (lines are trimmed).
    QString value = text;
    while (!value.isEmpty() && value.back().unicode() <= 32)
        value.chop(1);
    iniFile stored(QStringLiteral("[S]"));
    stored.setValue(QStringLiteral("S"), QStringLiteral("k"), value);
    check(stored.getString(u"S", QStringLiteral("k"), QString(), 1 << 30) == value);
    check(iniFile(stored.text()).getString(u"S", QStringLiteral("k"), QString(), 1 << 30) == value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    run(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    run(QString(reinterpret_cast<const QChar *>(data), qsizetype(size / 2)));
    return 0;
}
