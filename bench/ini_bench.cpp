// Parsing and serialising a 1 MB configuration text (2,000 sections of 20
// entries, comments and blank lines between). The goal is under 20 ms each;
// the baseline is splitting the same text into lines alone. A second text has
// the shapes that a parser slower than linear shows first: one section of
// 20,000 entries and one value of 200,000 characters. A third measures the
// memory a large document holds: 200,000 short sections, bare and with five
// entries each, as the heap in use before and after building the model.
#include "engine/inifile.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <malloc.h>

#include <cstdio>
#include <memory>

namespace {

QString largeText()
{
    QString t;
    for (int s = 0; t.size() < 1024 * 1024; ++s) {
        t += QStringLiteral("; section %1\n[Section %1]\n").arg(s);
        for (int k = 0; k < 20; ++k)
            t += QStringLiteral("Key%1=value %2 of section %3 // note\n").arg(k).arg(k * s).arg(s);
        t += u'\n';
    }
    return t;
}

const QString &text()
{
    static const QString t = largeText();
    return t;
}

QString wideText()
{
    QString t = QStringLiteral("[Wide]\n");
    for (int k = 0; k < 20000; ++k)
        t += QStringLiteral("Many%1=v\n").arg(k);
    t += QStringLiteral("Long=") + QString(200000, u'x') + u'\n';
    return t;
}

const QString &wide()
{
    static const QString t = wideText();
    return t;
}

void parseIni(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::iniFile(text()));
}

void serialiseIni(benchmark::State &state)
{
    const qv::iniFile doc(text());
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.text());
}

void splitLinesOnly(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(text().split(u'\n'));
}

void parseIniWideSection(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::iniFile(wide()));
}

void splitWideLinesOnly(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(wide().split(u'\n'));
}

//! A document of \a sections short sections of \a entries entries each.
QString manySections(int sections, int entries)
{
    QString t;
    t.reserve(qsizetype(sections) * (14 + entries * 10));
    for (int s = 0; s < sections; ++s) {
        t += QStringLiteral("[S%1]\r\n").arg(s);
        for (int k = 0; k < entries; ++k)
            t += QStringLiteral("Key%1=%2\r\n").arg(k).arg(s % 1000);
    }
    return t;
}

//! The heap the model of \a text holds: the bytes in use before and after building it.
double modelBytes(const QString &text)
{
    // Blocks from mmap (large arrays) are counted apart from the heap's.
    const auto inUse = [] {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    const size_t before = inUse();
    auto doc = std::make_unique<qv::iniFile>(text);
    const size_t after = inUse();
    benchmark::DoNotOptimize(doc);
    return double(after) - double(before);
}

void parseManySections(benchmark::State &state)
{
    static const QString t = manySections(200000, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::iniFile(t));
}

BENCHMARK(parseIni)->Unit(benchmark::kMillisecond);
BENCHMARK(serialiseIni)->Unit(benchmark::kMillisecond);
BENCHMARK(splitLinesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(parseIniWideSection)->Unit(benchmark::kMillisecond);
BENCHMARK(splitWideLinesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(parseManySections)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char *argv[])
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    constexpr int kRounds = 20;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kRounds; ++i)
        benchmark::DoNotOptimize(qv::iniFile(text()));
    const double parseMs = double(timer.nsecsElapsed()) / 1e6 / kRounds;
    const qv::iniFile doc(text());
    QString out;
    timer.restart();
    for (int i = 0; i < kRounds; ++i)
        out = doc.text();
    const double writeMs = double(timer.nsecsElapsed()) / 1e6 / kRounds;
    timer.restart();
    for (int i = 0; i < kRounds; ++i)
        benchmark::DoNotOptimize(text().split(u'\n'));
    const double splitMs = double(timer.nsecsElapsed()) / 1e6 / kRounds;
    std::printf("\nparsing %lld characters: %.2f ms (goal: under 20 ms) - %s; %.2fx splitting into lines alone (%.2f ms)\n",
                static_cast<long long>(text().size()), parseMs, parseMs < 20.0 ? "met" : "NOT met", parseMs / splitMs, splitMs);
    std::printf("serialising to %lld characters: %.2f ms (goal: under 20 ms) - %s\n", static_cast<long long>(out.size()),
                writeMs, writeMs < 20.0 ? "met" : "NOT met");
    timer.restart();
    for (int i = 0; i < kRounds; ++i)
        benchmark::DoNotOptimize(qv::iniFile(wide()));
    const double wideMs = double(timer.nsecsElapsed()) / 1e6 / kRounds;
    timer.restart();
    for (int i = 0; i < kRounds; ++i)
        benchmark::DoNotOptimize(wide().split(u'\n'));
    const double wideSplitMs = double(timer.nsecsElapsed()) / 1e6 / kRounds;
    std::printf("parsing one section of 20000 entries and a 200000-character value: %.2f ms; %.2fx splitting into lines "
                "alone (%.2f ms)\n",
                wideMs, wideMs / wideSplitMs, wideSplitMs);

    constexpr int kSections = 200000;
    constexpr int kEntries = 5;
    const QString bare = manySections(kSections, 0);
    const QString filled = manySections(kSections, kEntries);
    const double bareBytes = modelBytes(bare);
    const double filledBytes = modelBytes(filled);
    const double perSection = bareBytes / kSections;
    const double perEntry = (filledBytes - bareBytes) / (double(kSections) * kEntries);
    std::printf("memory of %d sections: %.0f bytes per section (text: %.1f characters per section); with %d entries each: "
                "%.0f bytes per entry (text: %.1f characters per entry)\n",
                kSections, perSection, double(bare.size()) / kSections, kEntries, perEntry,
                double(filled.size() - bare.size()) / (double(kSections) * kEntries));
    // The most a text at the size limit can claim: the shortest distinct
    // sections, or one section of the shortest distinct keys.
    QString sectionsAtLimit;
    QString entriesAtLimit = QStringLiteral("[A]\n");
    for (int i = 0; sectionsAtLimit.size() < qv::iniFile::maxTextBytes; ++i)
        sectionsAtLimit += u'[' + QString::number(i, 36) + QStringLiteral("]\n");
    for (int i = 0; entriesAtLimit.size() < qv::iniFile::maxTextBytes; ++i)
        entriesAtLimit += QString::number(i, 36) + QStringLiteral("=\n");
    std::printf("a text of %lld bytes (the limit) holds at most: %.0f MB as short sections, %.0f MB as short entries\n",
                static_cast<long long>(qv::iniFile::maxTextBytes), modelBytes(sectionsAtLimit) / 1e6,
                modelBytes(entriesAtLimit) / 1e6);
    return 0;
}
