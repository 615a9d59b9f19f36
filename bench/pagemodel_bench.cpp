// Laying out detail sections into the page model: the time per section and
// the peak resident memory after 100,000 and after 1,000,000 sections, which
// must not grow with the rows printed (pages beyond the model's budget go to
// a temporary file). The baseline is the same sections written as CSV rows
// in the same run.
#include "printengine/layout/pagelayout.h"
#include "printengine/layout/pagemodel.h"
#include "printengine/model/reportloader.h"
#include "printengine/output/csvwriter.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

using namespace qv::pe;

namespace {

// Parses an inline report text with the report loader; if loading fails it prints the loader's
// error and returns an empty ReportDefinition, so the runs that follow still go ahead.
ReportDefinition detailReport()
{
    // Three sections: 2000 carries a pageNOfM special, 4000 holds the four detail fields that
    // fill() supplies values for, and 7000 carries a pageNumber special.
    const QByteArray text =
        "format: 1\n"
        "tables:\n"
        "  - {name: O, file: o.sqlite, table: o, fields: [{name: Id, type: number}, {name: Customer, type: string},"
        " {name: Date, type: date}, {name: Amount, type: currency}]}\n"
        "sections:\n"
        "  - {code: 2000, objects: [{type: special, special: pageNOfM, x: 0, y: 0, width: 200, height: 14}]}\n"
        "  - code: 4000\n"
        "    objects:\n"
        "      - {type: field, field: O.Id, x: 0, y: 0, width: 50, height: 14, align: right}\n"
        "      - {type: field, field: O.Customer, x: 60, y: 0, width: 200, height: 14}\n"
        "      - {type: field, field: O.Date, x: 270, y: 0, width: 80, height: 14}\n"
        "      - {type: field, field: O.Amount, x: 360, y: 0, width: 100, height: 14, align: right}\n"
        "  - {code: 7000, objects: [{type: special, special: pageNumber, x: 0, y: 0, width: 50, height: 14}]}\n";
    LoadError error;
    const auto report = loadReportData(text, QStringLiteral("bench.rpt"), &error);
    if (!report)
        std::fprintf(stderr, "%s\n", qPrintable(error.text()));
    return report ? *report : ReportDefinition();
}

// Answers every evaluate call with one value marked as the page number, so any section the sink
// asks it to evaluate needs no data source.
class PageEvaluator : public SectionEvaluator
{
public:
    bool evaluate(int sectionIndex, PrintedSection &out, QString *) override
    {
        out.section = sectionIndex;
        out.values.resize(1);
        out.values[0].page = PrintedValue::Page::PageNumber;
        return true;
    }
};

//! The detail section of record \a i, reusing the strings' memory.
void fill(PrintedSection &s, int i)
{
    // Resizing to four values keeps the strings allocated after the first call; later calls
    // overwrite their text in place.
    s.values.resize(4);
    s.values[0].text.setNum(i);
    s.values[0].numeric = true;
    s.values[1].text = QStringLiteral("Customer number ");
    // i % 5000 repeats customer numbers 0 to 4999.
    s.values[1].text.append(QString::number(i % 5000));
    s.values[2].text = QStringLiteral("2024-05-17");
    // The amount cycles through 0.00 to 999.99: for example, i = 123456 gives 123456 % 100000 =
    // 23456, which is written as 234.56.
    s.values[3].text.setNum(double(i % 100000) / 100, 'f', 2);
    s.values[3].numeric = true;
}

long peakKilobytes()
{
    // ru_maxrss is the process's high-water mark, so it only rises and cannot show memory being
    // given back.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

//! Sends \a count details through \a sink; answers the nanoseconds taken.
double sendDetails(SectionSink &sink, const ReportDefinition &report, int count)
{
    PageEvaluator evaluator;
    QString error;
    QElapsedTimer timer;
    // The timing covers begin and finish as well as the adds, so any work a sink does at either
    // end is counted.
    timer.start();
    if (!sink.begin(report, evaluator, &error))
        std::fprintf(stderr, "begin: %s\n", qPrintable(error));
    PrintedSection section;
    // The section index is looked up once; each add sends the same PrintedSection with new values.
    section.section = report.sectionIndex(4000);
    for (int i = 0; i < count; ++i) {
        fill(section, i);
        // The first failed add stops the loop, but finish still runs and the elapsed time is still
        // returned.
        if (!sink.add(section, &error)) {
            std::fprintf(stderr, "add: %s\n", qPrintable(error));
            break;
        }
    }
    if (!sink.finish(&error))
        std::fprintf(stderr, "finish: %s\n", qPrintable(error));
    return double(timer.nsecsElapsed());
}

void layoutBench(benchmark::State &state)
{
    const ReportDefinition report = detailReport();
    for (auto _ : state) {
        // A fresh model and layout on each iteration, so every iteration starts from an empty page
        // model.
        PageModel model;
        PageLayout layout(model);
        sendDetails(layout, report, int(state.range(0)));
        benchmark::DoNotOptimize(model.pageCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void csvBench(benchmark::State &state)
{
    const ReportDefinition report = detailReport();
    QTemporaryDir dir;
    for (auto _ : state) {
        // Every iteration writes to the same path inside a folder that lives for the whole
        // benchmark.
        CsvWriter writer({dir.filePath(QStringLiteral("bench.csv"))});
        sendDetails(writer, report, int(state.range(0)));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(layoutBench)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(csvBench)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char *argv[])
{
    // An existing platform choice is kept; otherwise offscreen lets the run go ahead without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const ReportDefinition report = detailReport();

    // Memory first, before the benchmarks' own runs raise the peak.
    const long before = peakKilobytes();
    std::printf("peak resident memory before laying out: %ld kB\n", before);
    // Both counts run in one process, so the second line's growth over the start shows whether a
    // tenfold increase in rows raises the peak.
    for (const int count : {100000, 1000000}) {
        PageModel model;
        PageLayout layout(model);
        const double ns = sendDetails(layout, report, count);
        std::printf("%d details: %d pages, %d spilled, %.0f ns a section, %.1f MB held, peak resident %ld kB "
                    "(%+ld kB over the start)\n",
                    count, model.pageCount(), model.spilledPages(), ns / count, double(model.bytesInMemory()) / (1 << 20),
                    peakKilobytes(), peakKilobytes() - before);
    }
    QTemporaryDir dir;
    const int count = 1000000;
    // The model stays alive while the CSV writer runs, so its memory is still held during that
    // run.
    PageModel model;
    PageLayout layout(model);
    const double layoutNs = sendDetails(layout, report, count);
    CsvWriter writer({dir.filePath(QStringLiteral("bench.csv"))});
    const double csvNs = sendDetails(writer, report, count);
    std::printf("1,000,000 details: layout %.0f ms, CSV %.0f ms: the layout takes %.2fx the CSV writer\n\n", layoutNs / 1e6,
                csvNs / 1e6, layoutNs / csvNs);

    // The registered benchmarks run only after the summary, so their iterations do not affect the
    // peak figures printed above.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
