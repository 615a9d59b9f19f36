// Parsing and serialising a 1 MB configuration text (2,000 sections of 20
// entries, comments and blank lines between). The goal is under 20 ms each;
// the baseline is splitting the same text into lines alone. A second text has
// the shapes that a parser slower than linear shows first: one section of
// 20,000 entries and one value of 200,000 characters.
#include "engine/inifile.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <cstdio>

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

BENCHMARK(parseIni)->Unit(benchmark::kMillisecond);
BENCHMARK(serialiseIni)->Unit(benchmark::kMillisecond);
BENCHMARK(splitLinesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(parseIniWideSection)->Unit(benchmark::kMillisecond);
BENCHMARK(splitWideLinesOnly)->Unit(benchmark::kMillisecond);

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
    return 0;
}
