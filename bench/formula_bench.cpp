// Evaluating compiled formulas per record: a typical record selection
//   {Orders.Order Date} in Date(2000,7,1) to Date(2001,6,30) AND {Orders.Amount} > 100
// and a typical string formula. The goal for the selection is at least 10
// million evaluations per second on one core; the baseline is a hand-written
// C++ lambda doing the same comparisons on the same records in the same run.
#include "printengine/formula/formulaprogram.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qv::pe;

namespace {

constexpr int recordCount = 1024;

struct Record
{
    qint64 day;   //!< Julian day of the order date
    double amount;
    QString name;
    QString region;
};

const std::vector<Record> &records()
{
    static const std::vector<Record> r = [] {
        std::vector<Record> out;
        const qint64 start = QDate(1999, 1, 1).toJulianDay();
        for (int i = 0; i < recordCount; ++i)
            out.push_back(Record{start + (i * 37) % 1100, double((i * 53) % 400), QStringLiteral("Customer %1  ").arg(i),
                                 i % 2 ? QStringLiteral("East") : QStringLiteral("West")});
        return out;
    }();
    return r;
}

ReportDefinition report()
{
    ReportDefinition r;
    ReportTable orders;
    orders.name = QStringLiteral("Orders");
    orders.fields = {{QStringLiteral("Order Date"), FieldType::Date, {}}, {QStringLiteral("Amount"), FieldType::Currency, {}}};
    ReportTable customer;
    customer.name = QStringLiteral("Customer");
    customer.fields = {{QStringLiteral("Name"), FieldType::String, {}}, {QStringLiteral("Region"), FieldType::String, {}}};
    r.tables = {orders, customer};
    return r;
}

//! The current record's values by the program's field slots, as a job
//! runner keeps them: converted once per record, read by every formula.
class RecordContext : public EvaluationContext
{
public:
    explicit RecordContext(const FormulaProgram &program)
    {
        for (const FieldUse &f : program.fields())
            m_order.push_back(f.field);
        m_values.resize(m_order.size());
    }
    void load(const Record &r)
    {
        for (size_t i = 0; i < m_order.size(); ++i) {
            const QString &f = m_order[i];
            if (f == QLatin1String("Order Date"))
                m_values[i] = FormulaValue::dateFromDay(r.day);
            else if (f == QLatin1String("Amount"))
                m_values[i] = FormulaValue::currency(r.amount);
            else if (f == QLatin1String("Name"))
                m_values[i] = FormulaValue::string(r.name);
            else
                m_values[i] = FormulaValue::string(r.region);
        }
    }
    const FormulaValue &field(int slot) const override { return m_values[size_t(slot)]; }
    FormulaValue summary(int) const override { return {}; }
    int pageNumber() const override { return 1; }
    int totalPageCount() const override { return 1; }
    int recordNumber() const override { return 0; }
    QDateTime currentDateTime() const override { return QDateTime(QDate(2024, 1, 1), QTime(0, 0)); }

private:
    std::vector<QString> m_order;
    std::vector<FormulaValue> m_values;
};

//! Every record loaded into its own context beforehand, so the loops below
//! time the evaluation alone.
struct Prepared
{
    explicit Prepared(const QString &text)
        : program(report())
    {
        formula = program.compileText(text, QStringLiteral("bench"));
        if (formula < 0) {
            std::fprintf(stderr, "%s\n", qPrintable(program.errorText()));
            std::abort();
        }
        for (const Record &r : records()) {
            contexts.emplace_back(program);
            contexts.back().load(r);
        }
    }
    FormulaProgram program;
    int formula = -1;
    std::vector<RecordContext> contexts;
};

const QString selectionText =
    QStringLiteral("{Orders.Order Date} in Date(2000,7,1) to Date(2001,6,30) AND {Orders.Amount} > 100");
const QString stringText = QStringLiteral("UpperCase(TrimRight({Customer.Name})) + \" (\" + {Customer.Region} + \")\"");

const qint64 fromDay = QDate(2000, 7, 1).toJulianDay();
const qint64 toDay = QDate(2001, 6, 30).toJulianDay();

int selectionFormula(Prepared &p, int rounds)
{
    int selected = 0;
    for (int r = 0; r < rounds; ++r)
        for (const RecordContext &c : p.contexts)
            selected += p.program.isTrue(p.formula, c);
    return selected;
}

int selectionLambda(int rounds)
{
    const auto select = [](const Record &r) { return r.day >= fromDay && r.day <= toDay && r.amount > 100; };
    int selected = 0;
    for (int r = 0; r < rounds; ++r)
        for (const Record &rec : records()) {
            benchmark::DoNotOptimize(&rec);
            selected += select(rec);
        }
    return selected;
}

void selectionFormulaBench(benchmark::State &state)
{
    Prepared p(selectionText);
    for (auto _ : state)
        benchmark::DoNotOptimize(selectionFormula(p, 1));
    state.SetItemsProcessed(state.iterations() * recordCount);
}

void selectionLambdaBench(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(selectionLambda(1));
    state.SetItemsProcessed(state.iterations() * recordCount);
}

void stringFormulaBench(benchmark::State &state)
{
    Prepared p(stringText);
    for (auto _ : state)
        for (const RecordContext &c : p.contexts)
            benchmark::DoNotOptimize(p.program.evaluate(p.formula, c));
    state.SetItemsProcessed(state.iterations() * recordCount);
}

QString stringLabel(const Record &r)
{
    const QString &n = r.name;
    qsizetype i = n.size();
    while (i > 0 && n[i - 1].isSpace())
        --i;
    return n.left(i).toUpper() + QStringLiteral(" (") + r.region + QStringLiteral(")");
}

void stringLambdaBench(benchmark::State &state)
{
    for (auto _ : state)
        for (const Record &r : records())
            benchmark::DoNotOptimize(stringLabel(r));
    state.SetItemsProcessed(state.iterations() * recordCount);
}

//! A report of \a count formulas F0 ... for the report-wide check: "flat"
//! formulas each referring to the one at half its number (a shallow tree of
//! references) and declaring a shared variable, a "cycle" F0 -> F1 -> ... ->
//! F0, or a "chain" F0 -> F1 -> ... ending in a constant.
ReportDefinition checkedReport(const char *shape, int count)
{
    ReportDefinition r = report();
    const QString kind = QLatin1String(shape);
    for (int i = 0; i < count; ++i) {
        QString text;
        if (kind == u"cycle")
            text = QStringLiteral("{@F%1} + 1").arg((i + 1) % count);
        else if (kind == u"chain")
            text = i + 1 < count ? QStringLiteral("{@F%1} + 1").arg(i + 1) : QStringLiteral("1");
        else
            text = i == 0 ? QStringLiteral("NumberVar total; {Orders.Amount}")
                          : QStringLiteral("NumberVar total; total := total + {@F%1} * %2; if {Orders.Amount} > %2 then "
                                           "UpperCase({Customer.Name}) else {Customer.Region}; total")
                                .arg(i / 2)
                                .arg(i);
        r.formulas.append({QStringLiteral("F%1").arg(i), text});
    }
    return r;
}

//! Nanoseconds per formula to check the whole report once, the best of a few runs.
double checkNsPerFormula(const ReportDefinition &r)
{
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        FormulaProgram program(r);
        benchmark::DoNotOptimize(program.checkFormulas());
        const double ns = double(timer.nsecsElapsed()) / double(r.formulas.size());
        best = run == 0 ? ns : std::min(best, ns);
    }
    return best;
}

void reportCheckBench(benchmark::State &state)
{
    const ReportDefinition r = checkedReport("flat", int(state.range(0)));
    for (auto _ : state) {
        FormulaProgram program(r);
        benchmark::DoNotOptimize(program.checkFormulas());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(reportCheckBench)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(selectionFormulaBench);
BENCHMARK(selectionLambdaBench);
BENCHMARK(stringFormulaBench);
BENCHMARK(stringLambdaBench);

} // namespace

int main(int argc, char *argv[])
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // The summary line: evaluations per second and the ratio to the lambda.
    constexpr int rounds = 3000;
    Prepared p(selectionText);
    QElapsedTimer timer;
    timer.start();
    const int a = selectionFormula(p, rounds);
    const double formulaNs = double(timer.nsecsElapsed()) / (double(rounds) * recordCount);
    timer.restart();
    const int b = selectionLambda(rounds);
    const double lambdaNs = double(timer.nsecsElapsed()) / (double(rounds) * recordCount);
    if (a != b) {
        std::printf("the formula selected %d records, the lambda %d\n", a, b);
        return 1;
    }
    // The string formula against the lambda building the same text.
    constexpr int stringRounds = 100;
    Prepared sp(stringText);
    timer.restart();
    for (int r = 0; r < stringRounds; ++r)
        for (const RecordContext &c : sp.contexts)
            benchmark::DoNotOptimize(sp.program.evaluate(sp.formula, c));
    const double stringNs = double(timer.nsecsElapsed()) / (double(stringRounds) * recordCount);
    timer.restart();
    for (int r = 0; r < stringRounds; ++r)
        for (const Record &rec : records())
            benchmark::DoNotOptimize(stringLabel(rec));
    const double stringLambdaNs = double(timer.nsecsElapsed()) / (double(stringRounds) * recordCount);

    const double perSecond = 1e9 / formulaNs;
    std::printf("\nselection formula: %.1f million evaluations/s (goal: at least 10) - %s; %.1f ns each, "
                "%.1fx the hand-written lambda (%.2f ns)\n",
                perSecond / 1e6, perSecond >= 1e7 ? "met" : "NOT met", formulaNs, formulaNs / lambdaNs, lambdaNs);
    std::printf("string formula: %.2f million evaluations/s, %.0f ns each, %.1fx the hand-written lambda (%.0f ns)\n",
                1e3 / stringNs, stringNs, stringNs / stringLambdaNs, stringLambdaNs);

    // The report-wide check per formula against 1,000 flat formulas: linear
    // growth keeps every ratio near 1.
    const double baseNs = checkNsPerFormula(checkedReport("flat", 1000));
    std::printf("report check: 1,000 formulas %.1f us per formula (the baseline)\n", baseNs / 1e3);
    const struct
    {
        const char *shape;
        int count;
        const char *label;
    } cases[] = {{"flat", 16000, "16,000 formulas"},
                 {"cycle", 5000, "a cycle of 5,000 formulas"},
                 {"chain", 100000, "a chain of 100,000 references"}};
    for (const auto &c : cases) {
        const double ns = checkNsPerFormula(checkedReport(c.shape, c.count));
        std::printf("report check: %s %.1f us per formula, %.2fx the baseline per formula\n", c.label, ns / 1e3, ns / baseNs);
    }
    return 0;
}
