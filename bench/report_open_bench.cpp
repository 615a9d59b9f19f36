// Opening a large report file: 64 sections, 50 tables and 100 formulas. The
// goal is well under 5 ms; the baseline is libyaml's event parser reading the
// same text without building anything (the share of the time that is YAML parsing).
#include "printengine/model/reportloader.h"
#include "printengine/model/yamldocument.h"

#include <benchmark/benchmark.h>
#include <yaml.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

QString largeReport()
{
    QString y = QStringLiteral("format: 1\ntitle: Large\ntables:\n");
    for (int t = 0; t < 50; ++t) {
        y += QStringLiteral("  - name: T%1\n    file: data.sqlite\n    table: t%1\n    fields:\n").arg(t);
        for (int f = 0; f < 10; ++f)
            y += QStringLiteral("      - {name: F%1, type: %2}\n").arg(f).arg(f % 3 == 0 ? QStringLiteral("number") : QStringLiteral("string"));
    }
    y += QStringLiteral("links:\n");
    for (int t = 1; t < 50; ++t)
        y += QStringLiteral("  - {from: T%1.F0, to: T0.F0, join: inner}\n").arg(t);
    y += QStringLiteral("formulas:\n  - name: Quorvel Ini\n    text: |\n      [Report]\n      Title=Large\n");
    for (int f = 1; f < 100; ++f)
        y += QStringLiteral("  - name: Formula %1\n    text: |\n      // formula %1\n      if {T%2.F0} > %1 then {T%2.F1} else \"none\"\n")
                 .arg(f)
                 .arg(f % 50);
    y += QStringLiteral("sections:\n");
    const auto section = [&](int code, int t) {
        y += QStringLiteral("  - code: %1\n    objects:\n").arg(code);
        for (int o = 0; o < 4; ++o)
            y += QStringLiteral("      - {type: field, field: T%1.F%2, x: %3, y: 0, width: 90, height: 14}\n").arg(t).arg(o + 1).arg(o * 100);
    };
    section(1000, 0);
    for (int i = 0; i < 30; ++i)
        section(2000 + 25 * i, i);
    for (int i = 0; i < 30; ++i)
        section(4000 + 25 * i, 20 + i);
    section(7000, 1);
    section(8000, 2);
    section(8025, 3);
    return y;
}

const QString &reportText()
{
    static const QString text = largeReport();
    return text;
}

//! Runs libyaml's event parser over the whole text; false on a syntax error.
bool parseEvents(const std::string &text)
{
    yaml_parser_t parser;
    yaml_parser_initialize(&parser);
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char *>(text.data()), text.size());
    bool ok = true;
    for (bool done = false; ok && !done;) {
        yaml_event_t event;
        ok = yaml_parser_parse(&parser, &event) != 0;
        if (ok) {
            done = event.type == YAML_STREAM_END_EVENT;
            yaml_event_delete(&event);
        }
    }
    yaml_parser_delete(&parser);
    return ok;
}

//! 1.9 MB: a 1 MB text, then 20,000 aliases to it (20 GB if each were copied).
const QByteArray &aliasBomb()
{
    static const QByteArray text = [] {
        QByteArray t = "format: 1\ntitle: &s " + QByteArray(1 << 20, 'x') + "\ndescription: [*s";
        for (int i = 1; i < 20000; ++i)
            t += ", *s";
        return t + "]\n";
    }();
    return text;
}

//! Refusing the alias bomb: the loader stops at the alias that passes the
//! budget; the baseline is libyaml's event parser over the same bytes.
void refuseAliasBomb(benchmark::State &state)
{
    for (auto _ : state) {
        qv::pe::LoadError error;
        auto report = qv::pe::loadReportData(aliasBomb(), QStringLiteral("/tmp/bomb.rpt"), &error);
        if (report) {
            state.SkipWithError("the alias bomb was accepted");
            break;
        }
    }
}

void parseAliasBombEvents(benchmark::State &state)
{
    const std::string text = aliasBomb().toStdString();
    for (auto _ : state)
        benchmark::DoNotOptimize(parseEvents(text));
}

void openReport(benchmark::State &state)
{
    for (auto _ : state) {
        qv::pe::LoadError error;
        auto report = qv::pe::loadReportText(reportText(), QStringLiteral("/tmp/large.rpt"), &error);
        if (!report) {
            state.SkipWithError(error.text().toUtf8().constData());
            break;
        }
        benchmark::DoNotOptimize(report);
    }
}

void parseYamlOnly(benchmark::State &state)
{
    const std::string text = reportText().toStdString();
    for (auto _ : state)
        benchmark::DoNotOptimize(parseEvents(text));
}

// The node tree the loader reads: the parsing above plus building the nodes.
void buildYamlDocument(benchmark::State &state)
{
    const std::string text = reportText().toStdString();
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::pe::YamlDocument::parse(text));
}

//! \a n tables of one field each, every table linked to the next: each link
//! names two tables and two fields, so a lookup that walks the lists grows
//! with the square of \a n.
QByteArray chainedTables(int n)
{
    QByteArray y = "format: 1\ntables:\n";
    for (int i = 0; i < n; ++i)
        y += "  - {name: T" + QByteArray::number(i) + ", file: x.sqlite, table: t, fields: [{name: A, type: number}]}\n";
    y += "links:\n";
    for (int i = 0; i + 1 < n; ++i)
        y += "  - {from: T" + QByteArray::number(i) + ".A, to: T" + QByteArray::number(i + 1) + ".A}\n";
    return y;
}

void openChainedTables(benchmark::State &state)
{
    const QByteArray text = chainedTables(int(state.range(0)));
    for (auto _ : state) {
        qv::pe::LoadError error;
        auto report = qv::pe::loadReportData(text, QStringLiteral("/tmp/chain.rpt"), &error);
        if (!report) {
            state.SkipWithError(error.text().toUtf8().constData());
            break;
        }
        benchmark::DoNotOptimize(report);
    }
}

BENCHMARK(openReport)->Unit(benchmark::kMillisecond);
BENCHMARK(parseYamlOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(buildYamlDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(refuseAliasBomb)->Unit(benchmark::kMillisecond);
BENCHMARK(parseAliasBombEvents)->Unit(benchmark::kMillisecond);
BENCHMARK(openChainedTables)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // The figures the goal is about, measured once more the plain way.
    constexpr int kRounds = 50;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kRounds; ++i)
        qv::pe::loadReportText(reportText(), QStringLiteral("/tmp/large.rpt"));
    const double openMs = double(timer.nsecsElapsed()) / 1e6 / kRounds;
    const std::string text = reportText().toStdString();
    timer.restart();
    for (int i = 0; i < kRounds; ++i)
        parseEvents(text);
    const double yamlMs = double(timer.nsecsElapsed()) / 1e6 / kRounds;
    std::printf("\nopening a report of 64 sections, 50 tables, 100 formulas: %.2f ms (goal: under 5 ms) - %s\n", openMs,
                openMs < 5.0 ? "met" : "NOT met");
    std::printf("of which YAML parsing alone (%lld bytes): %.2f ms; the whole open takes %.2fx of that\n",
                static_cast<long long>(text.size()), yamlMs, openMs / yamlMs);

    const std::string bomb = aliasBomb().toStdString();
    timer.restart();
    for (int i = 0; i < 5; ++i)
        qv::pe::loadReportData(aliasBomb(), QStringLiteral("/tmp/bomb.rpt"));
    const double refuseMs = double(timer.nsecsElapsed()) / 1e6 / 5;
    timer.restart();
    for (int i = 0; i < 5; ++i)
        parseEvents(bomb);
    const double bombYamlMs = double(timer.nsecsElapsed()) / 1e6 / 5;
    std::printf("refusing a %lld-byte file of 20,000 aliases to a 1 MB text: %.2f ms, %.2fx of YAML parsing it alone\n",
                static_cast<long long>(bomb.size()), refuseMs, refuseMs / bombYamlMs);

    // Tables and links: the time per table stays the same when the report doubles.
    double perTable[2] = {};
    for (int k = 0; k < 2; ++k) {
        const int n = 10000 << k;
        const QByteArray chain = chainedTables(n);
        timer.restart();
        const bool ok = qv::pe::loadReportData(chain, QStringLiteral("/tmp/chain.rpt")).has_value();
        perTable[k] = double(timer.nsecsElapsed()) / 1e3 / n;
        std::printf("opening %d tables with %d links: %.1f ms (%.1f us a table)%s\n", n, n - 1,
                    perTable[k] * n / 1e3, perTable[k], ok ? "" : " - REFUSED");
    }
    std::printf("time per table at 20,000 tables: %.2fx of that at 10,000 (1.00 is linear)\n", perTable[1] / perTable[0]);
    return 0;
}
