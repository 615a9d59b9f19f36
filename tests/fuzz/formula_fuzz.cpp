// libFuzzer target: any bytes, read as UTF-16 and as UTF-8, checked as a
// formula and, when it checks, evaluated. Built only with -DQV_FUZZ=ON and
// clang; see tests/fuzz/README.md.
#include "printengine/formula/formulaprogram.h"
#include "printengine/formula/formulasql.h"

#include <cstdint>
#include <cstdlib>

using namespace qv::pe;

namespace {

// The fuzz report has one table with a date, a currency, a string and a boolean field, plus two
// formulas where G uses F. Fuzzed text can therefore name fields of every kind and a chained
// formula.
ReportDefinition fuzzReport()
{
    ReportDefinition r;
    ReportTable orders;
    orders.name = QStringLiteral("Orders");
    orders.fields = {{QStringLiteral("Order Date"), FieldType::Date}, {QStringLiteral("Amount"), FieldType::Currency},
                     {QStringLiteral("Name"), FieldType::String}, {QStringLiteral("Paid"), FieldType::Boolean}};
    r.tables = {orders};
    r.formulas = {{QStringLiteral("F"), QStringLiteral("{Orders.Amount} * 2")},
                  {QStringLiteral("G"), QStringLiteral("{@F} > 3")}};
    return r;
}

class Context : public EvaluationContext
{
public:
    // Any slot number, including a negative one (made large by the size_t cast), maps by remainder
    // onto one of the four values.
    const FormulaValue &field(int slot) const override { return m_values[size_t(slot) % 4]; }
    FormulaValue summary(int) const override { return FormulaValue::number(1); }
    int pageNumber() const override { return 1; }
    int totalPageCount() const override { return 2; }
    int recordNumber() const override { return 3; }
    QDateTime currentDateTime() const override { return QDateTime(QDate(2024, 1, 1), QTime(0, 0)); }

private:
    // There is one value per field type, in field order, and the string is null, so evaluation
    // also meets a null operand.
    const FormulaValue m_values[4] = {FormulaValue::date(QDate(2000, 7, 1)), FormulaValue::currency(12.5),
                                      FormulaValue::null(ValueKind::String), FormulaValue::boolean(true)};
};

void run(const ReportDefinition &report, const QString &text)
{
    FormulaProgram program(report);
    // A negative result means the text did not compile.
    const int f = program.compileText(text, QStringLiteral("fuzz"));
    if (f < 0) {
        // A failed compile must report a code from 530 to 535 and a non-empty text; anything else
        // aborts, which the fuzzer records as a crash.
        if (program.error().code < 530 || program.error().code > 535 || program.errorText().isEmpty())
            std::abort(); // every failure must carry a formula code and a text
        return;
    }
    Context context;
    program.evaluate(f, context);
    // Only formulas whose result is a single boolean are passed on to SQL translation as a
    // selection.
    if (program.resultType(f) == FormulaType::scalar(ValueKind::Boolean))
        translateSelection(program, f, [](const FieldUse &u) { return u.field; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The report is built once and reused for every input.
    static const ReportDefinition report = fuzzReport();
    run(report, QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    // The same bytes are read again as UTF-16 code units; an odd final byte is dropped by size /
    // 2.
    run(report, QString(reinterpret_cast<const QChar *>(data), qsizetype(size / 2)));
    return 0;
}
