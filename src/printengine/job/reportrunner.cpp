/*
 * Runs one print job for a report definition and streams its printed sections to a sink. The
 * private Run class first checks parameter values and compiles every formula the report uses into
 * one FormulaProgram. It then fixes the layout of a kept record: the field row, followed by
 * columns computed while reading. It asks a record source for rows, ordered and possibly grouped
 * by the database. In-process, read() keeps selected records and processChunk() sorts them, builds
 * group instances, selects and orders them, and printGroups() prints headers, details and footers.
 * With database grouping, readGrouped() builds the same instances from one row per innermost
 * group; Run also answers formula and sink callbacks throughout.
 */
#include "printengine/job/reportrunner.h"

#include "printengine/formula/formulaprogram.h"
#include "printengine/job/groupcondition.h"
#include "printengine/job/runsource.h"
#include "printengine/job/summaryaccumulator.h"
#include "printengine/job/summaryplan.h"
#include "printengine/job/valueformat.h"

#include <QDateTime>

#include <algorithm>

namespace qv::pe {

namespace {

//! Records between two looks at the cancel flag and two updates of the counters.
constexpr qint64 batchSize = 256;

// Indexed by a summary object's function number, which planSections clamps to 1..10, so entry 0 is
// never read; the chosen name starts the summary text it compiles.
const char *const summaryFunctionNames[] = {"",        "Sum",     "Count",    "DistinctCount",      "Average", "Minimum",
                                            "Maximum", "Variance", "PopulationVariance", "StdDev", "PopulationStdDev"};
// Indexed by a non-boolean group's condition number 0..7; planSummaries compares these names,
// ignoring case, with the condition a summary names to decide which group the summary belongs to.
const char *const dateConditionNames[] = {"Daily",     "Weekly",       "BiWeekly", "SemiMonthly",
                                          "Monthly",   "Quarterly",    "SemiAnnually", "Annually"};
// The same as dateConditionNames for a group whose field is boolean, condition numbers 0..6.
const char *const booleanConditionNames[] = {"As String", "Change to Yes", "Change to No", "Every Yes",
                                             "Every No",  "Next is Yes",   "Next is No"};

//! A reference as compared between a summary and a group: without blanks and case.
QString compactReference(const QString &text)
{
    // Every whitespace character is dropped, inside names too, then the rest is case-folded, so
    // "{Orders.Region }" and "{orders.region}" compare equal.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace())
            out += c;
    return out.toCaseFolded();
}

//! The node a compiled text comes down to: through a sequence of one statement.
const FormulaNode *essential(const FormulaNode *n)
{
    // Unwraps nested one-statement sequences until another node remains; a null tree gives null,
    // and a sequence of two or more statements is returned as it is.
    while (n && n->kind == NodeKind::Sequence && n->kids.size() == 1)
        n = n->kid(0);
    return n;
}

//! Orders two values with null the smallest.
int compareNullable(const FormulaValue &a, const FormulaValue &b)
{
    if (a.isNull() || b.isNull())
        return int(b.isNull()) - int(a.isNull());
    return compareValues(a, b);
}

// An invalid or null value always fits, since there is nothing to check; otherwise the QVariant's
// stored type and, for text, its parsed form decide.
bool parameterValueFits(const QVariant &v, ReportParameter::ValueType type)
{
    if (!v.isValid() || v.isNull())
        return true;
    const int id = v.typeId();
    const bool isText = id == QMetaType::QString;
    switch (type) {
    case ReportParameter::ValueType::Number:
    case ReportParameter::ValueType::Currency: {
        if (id == QMetaType::Bool || id == QMetaType::QDate || id == QMetaType::QTime || id == QMetaType::QDateTime)
            return false;
        bool ok = false;
        v.toDouble(&ok);
        return ok;
    }
    case ReportParameter::ValueType::Boolean: return id == QMetaType::Bool;
    case ReportParameter::ValueType::Date:
    case ReportParameter::ValueType::DateTime:
        // Text fits when it parses as an ISO date or as an ISO date-time.
        return id == QMetaType::QDate || id == QMetaType::QDateTime
            || (isText && (QDate::fromString(v.toString(), Qt::ISODate).isValid()
                           || QDateTime::fromString(v.toString(), Qt::ISODate).isValid()));
    case ReportParameter::ValueType::Time:
        return id == QMetaType::QTime || (isText && QTime::fromString(v.toString(), Qt::ISODate).isValid());
    // Any value QVariant can turn into text fits a text parameter.
    case ReportParameter::ValueType::String: return isText || v.canConvert<QString>();
    }
    // Reached only for a type value outside the listed enumerators, which then counts as fitting.
    return true;
}

// The word checkParameters puts after "is not a" in its error; a type outside the enumerators
// gives an empty word.
QString parameterTypeName(ReportParameter::ValueType type)
{
    switch (type) {
    case ReportParameter::ValueType::Number: return QStringLiteral("number");
    case ReportParameter::ValueType::Currency: return QStringLiteral("currency value");
    case ReportParameter::ValueType::Boolean: return QStringLiteral("boolean");
    case ReportParameter::ValueType::Date: return QStringLiteral("date");
    case ReportParameter::ValueType::String: return QStringLiteral("text");
    case ReportParameter::ValueType::DateTime: return QStringLiteral("date-time");
    case ReportParameter::ValueType::Time: return QStringLiteral("time");
    }
    return QString();
}

//! One object of a printed section, resolved before the run.
struct ObjectPlan
{
    ReportObject::Kind kind = ReportObject::Kind::Text;
    // The compiled formula index, or -1 for text, special and graph objects, which evaluate
    // nothing.
    int formula = -1;
    int slot = -1; //!< a field object: the field's slot, read straight from the record
    // Read only for special objects, by fillSection.
    SpecialField special = SpecialField::PageNumber;
    // Points into the section objects of m_report, which the job holds for the whole run;
    // fillSection reads its text and format through it.
    const ReportObject *object = nullptr;
};

//! Where a run finds a value per record: the record's field slot or a
//! column kept with the record.
struct ValueColumn
{
    // The formula evaluated for each selected record to fill this column.
    int formula = -1;
    // -1 until planSummaries places the column after the field slots, at m_slotCount plus its
    // place in m_readColumns.
    int index = -1; //!< in the kept record
};

//! A group of the report as the run forms it.
struct Level
{
    // The compiled group field; its value goes through condition.key to give the key compared
    // between records.
    int formula = -1;
    int keyColumn = -1;  //!< in the kept record: the group's key
    //! A field slot whose order is the group's order, or -1: the key column,
    //! or the date field of a date condition (a period's first day never
    //! falls as the date grows), so the database can give the records in
    //! the group's order.
    int orderSlot = -1;
    // A placeholder; compile() replaces it with a condition built from the group field's result
    // type and the group's condition number.
    GroupCondition condition{ValueKind::String, 0};
    // The order of the group's keys; sort() and readGrouped use it.
    SortDirection direction = SortDirection::Ascending;
    std::vector<int> summaries; //!< summary ids kept per instance of this level
    // Set by the group's own order, or in compile() by a group sort field whose summary belongs to
    // this level.
    int orderFormula = -1;      //!< the summary that orders the groups, or -1
    ReportGroup::Order orderType = ReportGroup::Order::None;
    SortDirection orderDirection = SortDirection::Ascending;
    // How many groups TopN or BottomN keep; orderGroups treats a negative count as 0.
    int topN = 0;
    // When set, the groups past topN are dropped; otherwise they merge into one "Others" group.
    bool discardOthers = false;
};

//! One group instance (or, at level -1, the whole report).
struct Instance
{
    // The root instance, index 0 of m_instances, has level -1; level-0 instances have the root as
    // parent.
    int level = -1;
    int parent = -1;
    // Positions in print order (m_order); in a grouped run, positions of the database's group
    // rows.
    qint64 first = 0, last = -1; //!< positions of its first and last record
    //! Innermost level: the record positions [first, end) it prints; the
    //! "Others" instance gathers several.
    std::vector<std::pair<qint64, qint64>> ranges;
    // The key of the group's first record; "Others" for the merged group, and the text GroupName
    // gives.
    FormulaValue key;
    bool others = false;
    // Cleared by group selection, by a TopN/BottomN cut or when merged into "Others"; printing
    // skips instances that are not kept.
    bool kept = true;
    qint64 records = 0; //!< grouped in the database: the records it stands for

    // Parallel to the level's summaries list, or to m_rootSummaries for the root; m_summaryIndex
    // gives a summary's place here.
    std::vector<SummaryAccumulator> summaries;
    // Indices into m_instances in print order once orderGroups has run.
    std::vector<int> children;
};

// Holds all state of one job run. As EvaluationContext it serves formulas the current record's
// fields, the current group's summaries and page, record and time values. As SectionEvaluator it
// lets the sink fill any planned section at the current position through evaluate().
class Run final : public EvaluationContext, public SectionEvaluator
{
public:
    // m_report is a reference to the job's report, so the job must outlive the Run.
    Run(PrintJob &job, SectionSink &sink) : m_job(job), m_sink(sink), m_report(job.runReport()) {}

    RunResult run(const RecordSourceFactory &makeSource);

    // EvaluationContext
    const FormulaValue &field(int slot) const override { return m_record[slot]; }
    FormulaValue summary(int id) const override;
    int pageNumber() const override { return m_sink.pageNumber(); }
    int totalPageCount() const override { return m_sink.pageCount(); }
    // The count of details printed so far, narrowed to int.
    int recordNumber() const override { return int(m_recordNumber); }
    // Fixed once in run(), so every print date, print time and formula reading the current time
    // agree within a job.
    QDateTime currentDateTime() const override { return m_now; }

    // SectionEvaluator
    bool evaluate(int sectionIndex, PrintedSection &out, QString *error) override;

private:
    // Keeps the first failure only and always returns false, so callers can return its result
    // directly.
    bool fail(int code, const QString &text);
    bool failFormula(int formula);
    bool checkParameters();
    int compiled(int index, const QString &label);
    int compileText(const QString &text, const QString &label, bool mustBeBoolean = false);
    bool compile();
    bool planSections();
    bool planSummaries();
    int readColumn(int formula);
    bool value(int formula, FormulaValue &out);
    bool read(RecordSource &source, bool selectionApplied);
    //! The field a formula comes down to (directly or through formula
    //! references), or -1.
    int fieldSlot(int formula) const;
    //! Whether a formula reads a database field other than through a summary.
    bool readsDatabaseField(int formula) const;
    SummaryPlanInput planInput() const;
    //! Reads the rows of the grouped query \a plan describes, one per
    //! innermost group, and prints the report from them.
    bool readGrouped(RecordSource &source, const SummaryPlan &plan);
    // A new, empty accumulator for the summary's function and result kind; each group instance
    // gets one per summary of its level.
    SummaryAccumulator accumulator(int id) const
    {
        const SummaryUse &use = m_program->summaries()[size_t(id)];
        return SummaryAccumulator(use.function, use.type.kind);
    }
    //! Selects, orders and prints the groups formed of the first \a count
    //! kept records; see processChunk().
    bool printGroups(qint64 count, bool last);
    //! Whether the record kept at \a current starts a new chunk after the one at \a previous.
    bool chunkEndsBefore(qint64 previous, qint64 current) const;
    //! Whether a report summary is read before the report's end: by a
    //! section other than the report footer or by the group selection.
    bool readsReportSummariesEarly() const;
    //! Groups, selects, orders and prints the first \a count kept records,
    //! then drops them; the last chunk ends the report.
    bool processChunk(qint64 count, bool last);
    bool counted(bool force = false);
    void sort(bool ordered);
    bool formGroups();
    bool selectGroups();
    bool orderGroups();
    bool printChunk();
    bool printInstance(int index);
    bool printDetail(qint64 position);
    bool printSections(const std::vector<int> &sections, qint64 groupInstance);
    bool fillSection(int sectionIndex, PrintedSection &out);
    void setPosition(qint64 position);
    void setGroup(int instance);
    // Maps a print position through m_order to the record number, then to its m_stride values in
    // the flat m_records array.
    const FormulaValue *recordAt(qint64 position) const
    {
        return m_records.data() + size_t(m_order[size_t(position)]) * size_t(m_stride);
    }
    const FormulaValue &keyOf(const FormulaValue *record, const Level &level) const { return record[level.keyColumn]; }
    const FormulaValue &summaryInput(const FormulaValue *record, int id) const
    {
        return record[m_summaryColumn[size_t(id)]];
    }

    PrintJob &m_job;
    SectionSink &m_sink;
    const ReportDefinition &m_report;
    // Created by compile(); every formula, summary and field slot index in the Run refers to this
    // program.
    std::unique_ptr<FormulaProgram> m_program;
    RunResult m_result;
    QDateTime m_now;

    // Filled from compile() and compiled(); failFormula and planInput use it to name a formula in
    // messages.
    std::vector<QString> m_labels;        //!< by formula: how an error names it
    // The compiled record selection, or -1 when the report has none; compiled as a boolean
    // formula.
    int m_recordSelection = -1;
    int m_groupSelection = -1;
    // Parallel to the report's sortFields; m_sortColumns holds where each value sits in a kept
    // record.
    std::vector<int> m_sortFormulas;
    std::vector<int> m_sortColumns;
    std::vector<Level> m_levels;
    std::vector<std::vector<ObjectPlan>> m_plans; //!< by section
    // Section indices of visible sections, in definition order, per area; group areas are per
    // group level.
    std::vector<int> m_reportHeaders, m_reportFooters, m_details;
    std::vector<std::vector<int>> m_groupHeaders, m_groupFooters;
    std::vector<int> m_forcedLevel;  //!< by summary id: the level a summary object gives, else -3
    std::vector<int> m_summaryLevel; //!< by summary id: -1 the report, a level, -2 none
    std::vector<int> m_summaryIndex; //!< by summary id: its place in its level's accumulators
    std::vector<int> m_summaryColumn;//!< by summary id: where its input is in a kept record
    std::vector<int> m_summaryInput; //!< by summary id: the formula it sums, or -1
    std::vector<int> m_rootSummaries; //!< summary ids over the whole report

    // Kept records: the field row, then the columns of values computed while reading.
    int m_slotCount = 0;
    // Values per kept record: the slots, then read columns, then group key columns that are not
    // field slots.
    int m_stride = 0;
    std::vector<ValueColumn> m_readColumns; //!< evaluated for each selected record, in order
    std::vector<int> m_formulaColumn;       //!< by formula: its kept column, or -1
    // Kept records, m_stride values each, in reading order; in streaming runs only the current
    // chunk and the record that ends it.
    std::vector<FormulaValue> m_records;
    // Indices into m_records in print order, filled by processChunk and sorted by sort().
    std::vector<qint64> m_order;           //!< print order: record numbers
    // Typed nulls for every slot; it seeds the raw row and stands in as the current record when
    // there is none.
    std::vector<FormulaValue> m_emptyRecord;

    // While evaluating.
    const FormulaValue *m_record = nullptr;
    // While true, m_record points at a raw row without computed columns, so value() evaluates
    // formulas instead of reading kept columns.
    bool m_reading = false;
    // Bumped for each record read and each setPosition; a cached value counts only when its
    // generation matches. It starts at 1 so the zeroed cache generations count as stale.
    quint64 m_generation = 1;
    std::vector<quint64> m_cacheGeneration;
    std::vector<FormulaValue> m_cache;
    // Index 0 is the root, over the whole report; the rest are rebuilt for each chunk.
    std::vector<Instance> m_instances;
    std::vector<int> m_current; //!< by level: the instance being printed or looked at
    qint64 m_recordNumber = 0;
    // Innermost groups printed so far; GroupNumber special fields show it.
    qint64 m_groupNumber = 0;
    // Passed to the sink as groupInstance, the same for a group's header and footer sections.
    qint64 m_instanceNumber = 0;
    // Reused for each printed section so its value list is not reallocated per section.
    PrintedSection m_section;
    //! Records go through in chunks (each outermost group, or a batch when
    //! the report has no groups) when the source gives them in order and no
    //! group of the outermost level is ordered by a summary: a run then keeps
    //! one chunk at a time, not every record.
    bool m_streaming = false;
    // The kept records already stand in print order, so sort() does nothing.
    bool m_ordered = false;
    // Set once the sink has begun and the report headers printed, so later chunks skip both.
    bool m_begun = false;
    bool m_grouped = false; //!< the database grouped: the kept records are its groups
    std::vector<FormulaValue> m_lastRecord; //!< the last record of the chunks dropped, for the report footer

    // Counters not yet added to the job.
    qint64 m_read = 0, m_selected = 0, m_printed = 0;
    qint64 m_readReported = 0, m_selectedReported = 0, m_printedReported = 0;
    int m_pagesReported = 0;
};

bool Run::fail(int code, const QString &text)
{
    if (m_result.status != JobStatus::Failed) {
        m_result.status = JobStatus::Failed;
        m_result.errorCode = code;
        m_result.errorText = text;
    }
    return false;
}

// The label starts from the formula that was evaluated, but a named report formula where the error
// arose replaces it; a zero error code becomes FormulaRuntimeError.
bool Run::failFormula(int formula)
{
    const FormulaError &e = m_program->error();
    QString label = formula >= 0 && formula < int(m_labels.size()) ? m_labels[size_t(formula)] : QString();
    if (!e.formulaName.isEmpty())
        label = QStringLiteral("the formula @%1").arg(e.formulaName);
    return fail(e.code ? e.code : FormulaRuntimeError, QStringLiteral("Error in %1: %2").arg(label, m_program->errorText()));
}

// Checks every value a parameter without a reportName holds: the value list, current value,
// default value and both ends of each range. The first value that does not fit the declared type
// fails the job with RunValueError.
bool Run::checkParameters()
{
    for (const ReportParameter &p : m_report.parameters) {
        if (!p.reportName.isEmpty())
            continue;
        QList<QVariant> values = p.currentValues;
        if (p.currentValue)
            values.append(*p.currentValue);
        if (p.defaultValue)
            values.append(*p.defaultValue);
        for (const ParameterRange &r : p.currentRanges) {
            if (r.start)
                values.append(*r.start);
            if (r.end)
                values.append(*r.end);
        }
        for (const QVariant &v : values)
            if (!parameterValueFits(v, p.type))
                return fail(RunValueError, QStringLiteral("The value \"%1\" of the parameter ?%2 is not a %3.")
                                               .arg(v.toString(), p.name, parameterTypeName(p.type)));
    }
    return true;
}

// A negative index means compiling failed; the error names the formula it arose in when there is
// one, else the caller's label. The first label given to an index is kept, so report formulas keep
// the names compile() gave them first.
int Run::compiled(int index, const QString &label)
{
    if (index < 0) {
        const FormulaError &e = m_program->error();
        const QString where = e.formulaName.isEmpty() ? label : QStringLiteral("the formula @%1").arg(e.formulaName);
        fail(e.code, QStringLiteral("Error in %1: %2").arg(where, m_program->errorText()));
        return -1;
    }
    if (size_t(index) >= m_labels.size())
        m_labels.resize(size_t(index) + 1);
    if (m_labels[size_t(index)].isEmpty())
        m_labels[size_t(index)] = label;
    return index;
}

int Run::compileText(const QString &text, const QString &label, bool mustBeBoolean)
{
    return compiled(m_program->compileText(text, label, mustBeBoolean), label);
}

// Compiles in a fixed order: report formula labels, then the selections, group fields and orders,
// sort fields and group sort fields, and the section objects in planSections. planSummaries comes
// last because compiling any of these may add summaries, and it fixes the kept record layout from
// all of them.
bool Run::compile()
{
    m_program = std::make_unique<FormulaProgram>(m_report);
    // The report's own formulas carry their names in errors, wherever they are used from.
    for (const ReportFormula &f : m_report.formulas) {
        const int index = m_report.formulaIndex(f.name);
        if (size_t(index) >= m_labels.size())
            m_labels.resize(size_t(index) + 1);
        // Labels set before any compiling, so an error inside a report formula names it wherever
        // it is used from.
        m_labels[size_t(index)] = QStringLiteral("the formula @%1").arg(f.name);
    }
    if (!m_report.recordSelection.trimmed().isEmpty()
        && (m_recordSelection = compileText(m_report.recordSelection, QStringLiteral("the record selection formula"), true)) < 0)
        return false;
    if (!m_report.groupSelection.trimmed().isEmpty()
        && (m_groupSelection = compileText(m_report.groupSelection, QStringLiteral("the group selection formula"), true)) < 0)
        return false;
    for (int g = 0; g < int(m_report.groups.size()); ++g) {
        const ReportGroup &group = m_report.groups[g];
        Level level;
        if ((level.formula = compileText(group.field, QStringLiteral("the field of group #%1").arg(g + 1))) < 0)
            return false;
        // The condition depends on the kind the group field yields, for example a date grouped
        // monthly versus a boolean.
        level.condition = GroupCondition(m_program->resultType(level.formula).kind, group.condition);
        level.direction = group.direction;
        level.orderType = group.order;
        level.topN = group.topN;
        level.discardOthers = group.discardOthers;
        if (group.order != ReportGroup::Order::None && !group.orderBy.trimmed().isEmpty()) {
            if ((level.orderFormula = compileText(group.orderBy, QStringLiteral("the order of group #%1").arg(g + 1))) < 0)
                return false;
            // Sort follows the group's direction, TopN sorts descending so the largest come first,
            // and any other order ascending. For example, TopN over sums 10, 40, 25 and 5 orders
            // them 40, 25, 10, 5.
            level.orderDirection = group.order == ReportGroup::Order::Sort ? group.direction
                                 : group.order == ReportGroup::Order::TopN ? SortDirection::Descending
                                                                            : SortDirection::Ascending;
        }
        m_levels.push_back(level);
    }
    for (int i = 0; i < int(m_report.sortFields.size()); ++i) {
        const int f = compileText(m_report.sortFields[i].field, QStringLiteral("sort field #%1").arg(i + 1));
        if (f < 0)
            return false;
        m_sortFormulas.push_back(f);
    }
    // Compiled before planSummaries so the summaries they call get ids and levels there.
    std::vector<int> groupSorts;
    for (int i = 0; i < int(m_report.groupSortFields.size()); ++i) {
        const int f = compileText(m_report.groupSortFields[i].field, QStringLiteral("group sort field #%1").arg(i + 1));
        if (f < 0)
            return false;
        groupSorts.push_back(f);
    }
    if (!planSections() || !planSummaries())
        return false;
    // A group sort field orders the groups of its summary's level unless the
    // group has an order of its own.
    for (size_t i = 0; i < groupSorts.size(); ++i) {
        // Only a group sort field that comes down to a single summary call is used; any other text
        // is ignored here.
        const FormulaNode *n = essential(m_program->tree(groupSorts[i]));
        if (!n || n->kind != NodeKind::Call || n->summary < 0)
            continue;
        const int level = m_summaryLevel[size_t(n->summary)];
        // A group with an order formula of its own keeps it; a group sort over a report-level or
        // unmatched summary is ignored.
        if (level >= 0 && m_levels[size_t(level)].orderFormula < 0) {
            m_levels[size_t(level)].orderFormula = groupSorts[i];
            m_levels[size_t(level)].orderType = ReportGroup::Order::Sort;
            m_levels[size_t(level)].orderDirection = m_report.groupSortFields[int(i)].direction;
        }
    }
    return true;
}

// Sorts visible sections into the area lists and builds one object plan per section, compiling
// each field, formula and summary object. Summary objects also record which group they are over in
// m_forcedLevel, so planSummaries need not match them by text.
bool Run::planSections()
{
    const int groupCount = int(m_report.groups.size());
    m_groupHeaders.resize(size_t(groupCount));
    m_groupFooters.resize(size_t(groupCount));
    m_plans.resize(size_t(m_report.sections.size()));
    for (int s = 0; s < int(m_report.sections.size()); ++s) {
        const ReportSection &section = m_report.sections[s];
        // The area's flag sits on its first section.
        bool areaShown = true;
        for (const ReportSection &other : m_report.sections) {
            if (other.area() == section.area() && other.groupNo() == section.groupNo()) {
                areaShown = other.showArea;
                break;
            }
        }
        // A hidden section keeps an empty plan and is in no area list.
        if (!section.visible || !areaShown)
            continue;
        const int g = section.groupNo();
        switch (section.area()) {
        case Area::ReportHeader: m_reportHeaders.push_back(s); break;
        case Area::ReportFooter: m_reportFooters.push_back(s); break;
        case Area::Details: m_details.push_back(s); break;
        // A section of a group number beyond the report's groups is planned but never printed by
        // the run.
        case Area::GroupHeader:
            if (g < groupCount)
                m_groupHeaders[size_t(g)].push_back(s);
            break;
        case Area::GroupFooter:
            if (g < groupCount)
                m_groupFooters[size_t(g)].push_back(s);
            break;
        case Area::PageHeader:
        case Area::PageFooter: break;
        }
        std::vector<ObjectPlan> &plan = m_plans[size_t(s)];
        for (const ReportObject &o : section.objects) {
            ObjectPlan p;
            p.kind = o.kind;
            p.object = &o;
            p.special = o.special;
            const QString where = QStringLiteral("the object %1 of the section %2")
                                      .arg(o.name.isEmpty() ? QStringLiteral("#%1").arg(plan.size() + 1) : o.name, section.name);
            switch (o.kind) {
            case ReportObject::Kind::Field:
                // A field object compiles as "{table.field}"; when that comes down to a plain
                // field, fillSection reads its slot instead of evaluating.
                p.formula = compileText(QStringLiteral("{%1.%2}").arg(o.table, o.field), where);
                if (p.formula >= 0) {
                    const FormulaNode *n = essential(m_program->tree(p.formula));
                    if (n && n->kind == NodeKind::Field)
                        p.slot = n->slot;
                }
                break;
            case ReportObject::Kind::Formula:
                p.formula = compiled(m_program->compileFormula(o.formula), QStringLiteral("the formula @%1").arg(formulaName(o.formula)));
                break;
            case ReportObject::Kind::Summary: {
                // The summary text reads, for example, "Sum ({Orders.Amount}, {Orders.Region})"
                // for function 1 over a group whose field is {Orders.Region}; without a valid
                // group it ends after the field.
                const QString over = o.table.isEmpty() ? QStringLiteral("{@%1}").arg(formulaName(o.formula))
                                                       : QStringLiteral("{%1.%2}").arg(o.table, o.field);
                const int function = qBound(1, int(o.function), 10);
                QString text = QLatin1String(summaryFunctionNames[function]) + QStringLiteral(" (") + over;
                if (o.group >= 0 && o.group < groupCount)
                    text += QStringLiteral(", ") + m_report.groups[o.group].field;
                text += QLatin1Char(')');
                p.formula = compileText(text, where);
                if (p.formula >= 0) {
                    const FormulaNode *n = essential(m_program->tree(p.formula));
                    if (n && n->kind == NodeKind::Call && n->summary >= 0) {
                        if (size_t(n->summary) >= m_forcedLevel.size())
                            m_forcedLevel.resize(size_t(n->summary) + 1, -3);
                        // The object's group, or -1 for the report when it names none or one out
                        // of range.
                        m_forcedLevel[size_t(n->summary)] = o.group >= 0 && o.group < groupCount ? o.group : -1;
                    }
                }
                break;
            }
            case ReportObject::Kind::Text:
            case ReportObject::Kind::Special:
            case ReportObject::Kind::Graph: break;
            }
            // compiled() has already recorded the error; planning stops at the first object that
            // fails to compile.
            if (p.formula < 0 && (o.kind == ReportObject::Kind::Field || o.kind == ReportObject::Kind::Formula
                                  || o.kind == ReportObject::Kind::Summary))
                return false;
            plan.push_back(p);
        }
    }
    return true;
}

// Gives the kept record position of a formula's value. A plain field is its slot, and is not
// remembered in m_formulaColumn. Any other formula gets a read column once, remembered as -2 - k
// for the k-th column until planSummaries places it.
int Run::readColumn(int formula)
{
    if (size_t(formula) >= m_formulaColumn.size())
        m_formulaColumn.resize(size_t(formula) + 1, -1);
    if (m_formulaColumn[size_t(formula)] != -1)
        return m_formulaColumn[size_t(formula)];
    const FormulaNode *n = essential(m_program->tree(formula));
    if (n && n->kind == NodeKind::Field)
        return n->slot; // a field needs no column of its own
    // Placed after the row once they are all known (see planSummaries).
    m_readColumns.push_back(ValueColumn{formula, -1});
    // With k = 2 this stores -4; planSummaries later maps it to m_slotCount + 2.
    m_formulaColumn[size_t(formula)] = -2 - int(m_readColumns.size() - 1);
    return m_formulaColumn[size_t(formula)];
}

// Decides for each summary its level, its input column and its place among its level's
// accumulators. It then places all read columns and group key columns and sizes the formula cache.
bool Run::planSummaries()
{
    // What each summary adds up, compiled; compiling may add summaries, so the
    // list is walked by number.
    std::vector<int> inputs;
    for (size_t id = 0; id < m_program->summaries().size(); ++id) {
        // A copy, not a reference: compiling below may append summaries and reallocate the vector.
        const SummaryUse use = m_program->summaries()[id];
        int input = -1;
        // GroupName has no input to sum, so it gets no input formula.
        if (use.function != FunctionId::GroupName
            && (input = compileText(use.field, QStringLiteral("the field of %1 (%2)").arg(use.functionName, use.field))) < 0)
            return false;
        inputs.push_back(input);
    }
    m_summaryInput = inputs;
    const std::vector<SummaryUse> &summaries = m_program->summaries();
    m_forcedLevel.resize(summaries.size(), -3);
    m_summaryLevel.assign(summaries.size(), -2);
    m_summaryIndex.assign(summaries.size(), -1);
    m_summaryColumn.assign(summaries.size(), -1);
    for (size_t id = 0; id < summaries.size(); ++id) {
        const SummaryUse &use = summaries[id];
        // -2 here means "not yet found"; a summary object's own group or -1 wins over any
        // matching.
        int level = m_forcedLevel[id] >= -1 ? m_forcedLevel[id] : -2;
        // GroupName names its group by its first argument.
        const QString &groupField = use.function == FunctionId::GroupName ? use.field : use.groupField;
        // A summary naming no group is over the whole report.
        if (level == -2 && groupField.isEmpty())
            level = -1;
        // The first group whose field matches, ignoring blanks and case, is taken, and if the
        // summary names a condition, only a group with that condition name.
        for (int g = 0; level == -2 && g < int(m_levels.size()); ++g) {
            if (compactReference(groupField) != compactReference(m_report.groups[g].field))
                continue;
            if (!use.condition.isEmpty()) {
                const bool boolean = m_program->resultType(m_levels[size_t(g)].formula).kind == ValueKind::Boolean;
                const int condition = m_report.groups[g].condition;
                // A boolean group uses the boolean names, any other group the date names; a
                // condition number out of range matches no name.
                const char *name = boolean ? (condition >= 0 && condition < 7 ? booleanConditionNames[condition] : "")
                                           : (condition >= 0 && condition < 8 ? dateConditionNames[condition] : "");
                if (use.condition.compare(QLatin1String(name), Qt::CaseInsensitive) != 0)
                    continue;
            }
            level = g;
        }
        m_summaryLevel[id] = level;
        // Matches no group: summary() returns a typed null for it.
        if (level == -2)
            continue; // over no group of the report: null
        if (use.function == FunctionId::GroupName) {
            // GroupName over the report names no group, so it yields null too.
            if (level < 0)
                m_summaryLevel[id] = -2;
            continue;
        }
        m_summaryColumn[id] = readColumn(inputs[id]);
    }
    // The kept record: the row, then one column per value computed while
    // reading: group keys, sort values, summary inputs, and the formulas
    // that ask to be evaluated while the records are read.
    for (const std::vector<ObjectPlan> &plan : m_plans)
        for (const ObjectPlan &p : plan)
            if (p.formula >= 0 && m_program->evaluationTime(p.formula) == EvaluationTime::WhileReadingRecords)
                readColumn(p.formula);
    for (int f : m_sortFormulas)
        m_sortColumns.push_back(readColumn(f));
    m_slotCount = int(m_program->fields().size());
    // Read columns follow the slots in the order they were reserved.
    for (size_t i = 0; i < m_readColumns.size(); ++i)
        m_readColumns[i].index = m_slotCount + int(i);
    const auto placed = [this](int column) { return column <= -2 ? m_slotCount + (-2 - column) : column; };
    // Provisional codes become absolute columns; plain fields were never stored and are set to -1,
    // which makes value() evaluate them.
    for (int &c : m_formulaColumn)
        c = c <= -2 ? placed(c) : -1;
    // Summary columns that are slots stay as they are; -1 for GroupName or unmatched summaries
    // stays -1.
    for (int &c : m_summaryColumn)
        c = placed(c);
    for (int &c : m_sortColumns)
        c = placed(c);
    int next = m_slotCount + int(m_readColumns.size());
    for (Level &level : m_levels) {
        const FormulaNode *n = essential(m_program->tree(level.formula));
        const bool onField = n && n->kind == NodeKind::Field;
        // A plain field whose key is its own value reuses the slot; any other key, such as a
        // period computed from a date, gets a column past the read columns.
        level.keyColumn = onField && level.condition.keyIsValue() ? n->slot : next++;
        // A field slot whose order gives the group's order, which run() asks the database to sort
        // by.
        level.orderSlot = onField && level.condition.sorts() ? n->slot : -1;
    }
    // At least one value per record even when nothing is kept.
    m_stride = std::max(1, next);
    // Covers every index compiled through compiled() plus one, so value() and the cache can index
    // any formula the run uses.
    const int formulas = int(m_labels.size()) + 1;
    m_formulaColumn.resize(size_t(std::max<int>(formulas, int(m_formulaColumn.size()))), -1);
    m_cacheGeneration.assign(m_formulaColumn.size(), 0);
    m_cache.assign(m_formulaColumn.size(), FormulaValue());
    // Gives each summary its place in its level's accumulator list, or in the report's.
    for (size_t id = 0; id < summaries.size(); ++id)
        if (m_summaryLevel[id] >= -1 && summaries[id].function != FunctionId::GroupName) {
            std::vector<int> &list = m_summaryLevel[id] < 0 ? m_rootSummaries : m_levels[size_t(m_summaryLevel[id])].summaries;
            m_summaryIndex[id] = int(list.size());
            list.push_back(int(id));
        }
    // Slots get typed nulls; columns past the slots stay default values.
    m_emptyRecord.resize(size_t(m_stride));
    for (int s = 0; s < m_slotCount; ++s)
        m_emptyRecord[size_t(s)] = FormulaValue::null(m_program->fields()[size_t(s)].kind);
    return true;
}

// Outside reading, a formula with a kept column takes the value computed when its record was read.
// Otherwise a value cached for the current generation is reused, or the formula is evaluated and
// cached. Only a runtime error fails.
bool Run::value(int formula, FormulaValue &out)
{
    if (!m_reading) {
        if (const int column = m_formulaColumn[size_t(formula)]; column >= 0) {
            out = m_record[column];
            return true;
        }
    }
    if (m_cacheGeneration[size_t(formula)] == m_generation) {
        out = m_cache[size_t(formula)];
        return true;
    }
    out = m_program->evaluate(formula, *this);
    if (m_program->error().code == FormulaRuntimeError)
        return failFormula(formula);
    m_cache[size_t(formula)] = out;
    m_cacheGeneration[size_t(formula)] = m_generation;
    return true;
}

// Finds the instance the summary's level points to now: the root for report summaries, else
// m_current. Before any instances exist, or while a level has none open, it gives a typed null.
FormulaValue Run::summary(int id) const
{
    const int level = id >= 0 && id < int(m_summaryLevel.size()) ? m_summaryLevel[size_t(id)] : -2;
    const SummaryUse &use = m_program->summaries()[size_t(id)];
    if (level == -2 || m_instances.empty())
        return FormulaValue::null(use.type.kind);
    const int instance = level < 0 ? 0 : m_current[size_t(level)];
    if (instance < 0)
        return FormulaValue::null(use.type.kind);
    Instance &i = const_cast<Instance &>(m_instances[size_t(instance)]);
    if (use.function == FunctionId::GroupName) {
        if (i.others)
            return FormulaValue::string(QStringLiteral("Others"));
        // GroupName shows "Others" for the merged group, else the default text of the group's key.
        return FormulaValue::string(FormulaFunctions::defaultText(i.key));
    }
    return i.summaries[size_t(m_summaryIndex[size_t(id)])].value(use.type.kind);
}

// Unless forced, reports only when records read plus printed is a multiple of batchSize, for
// example 300 read and 212 printed make 512. Pages are added only once a record has printed. It
// returns false once the job is cancelled.
bool Run::counted(bool force)
{
    if (!force && (m_read + m_printed) % batchSize != 0)
        return true;
    m_job.addRecordsRead(int(m_read - m_readReported));
    m_job.addRecordsSelected(int(m_selected - m_selectedReported));
    m_job.addRecordsPrinted(int(m_printed - m_printedReported));
    m_readReported = m_read;
    m_selectedReported = m_selected;
    m_printedReported = m_printed;
    if (const int pages = m_sink.pageCount(); pages > m_pagesReported && m_printed > 0) {
        m_job.addPages(pages - m_pagesReported);
        m_pagesReported = pages;
    }
    return !m_job.isCancelled();
}

// Reads every record into a raw row seeded with typed nulls, applies the record selection unless
// the source already did, and keeps each selected record with its computed columns and group keys.
// In a streaming run, each finished chunk is processed as soon as the next record starts a new
// one.
bool Run::read(RecordSource &source, bool selectionApplied)
{
    std::vector<FormulaValue> row(static_cast<size_t>(m_slotCount));
    for (int s = 0; s < m_slotCount; ++s)
        row[size_t(s)] = m_emptyRecord[size_t(s)];
    m_reading = true;
    const int selection = selectionApplied ? -1 : m_recordSelection;
    for (;;) {
        if (!source.next(row)) {
            if (!source.error().isEmpty())
                return fail(source.errorCode() ? source.errorCode() : RunDatabaseError, source.error());
            break;
        }
        ++m_read;
        m_record = row.data();
        // A new generation per record so cached formula values from the previous record are not
        // reused.
        ++m_generation;
        if (selection >= 0) {
            // The selection is evaluated on the raw row, before the record is kept.
            const bool selected = m_program->isTrue(selection, *this);
            if (m_program->error().code == FormulaRuntimeError)
                return failFormula(selection);
            if (!selected) {
                if (!counted())
                    return false;
                continue;
            }
        }
        ++m_selected;
        const size_t base = m_records.size();
        m_records.resize(base + size_t(m_stride));
        FormulaValue *kept = m_records.data() + base;
        std::copy(row.begin(), row.end(), kept);
        // Evaluated while m_reading is true, so value() computes each formula from the raw row
        // rather than reading kept columns.
        for (const ValueColumn &c : m_readColumns)
            if (!value(c.formula, kept[c.index]))
                return false;
        // Keys that are field slots were copied with the row; the rest are the group condition's
        // key of the group field's value.
        for (const Level &level : m_levels) {
            if (level.keyColumn < m_slotCount)
                continue;
            FormulaValue v;
            if (!value(level.formula, v))
                return false;
            kept[level.keyColumn] = level.condition.key(v);
        }
        const qint64 current = qint64(m_records.size() / size_t(m_stride)) - 1;
        // The new record is at position current, so the first current records form the chunk;
        // printGroups moves the new record to the front afterwards.
        if (m_streaming && current > 0 && chunkEndsBefore(current - 1, current) && !processChunk(current, false))
            return false;
        if (!counted())
            return false;
    }
    if (!counted(true))
        return false;
    // The records left, possibly none, form the last chunk, which prints the report footer and
    // finishes the sink.
    return processChunk(qint64(m_records.size() / size_t(m_stride)), true);
}

// Follows formula references up to 64 steps to the field a formula stands for; a reference chain
// longer than that, or any other node, gives -1. For example, @A = {@B} and @B = {T.x} give the
// slot of {T.x}.
int Run::fieldSlot(int formula) const
{
    for (int depth = 0; formula >= 0 && depth < 64; ++depth) {
        const FormulaNode *n = essential(m_program->tree(formula));
        if (!n)
            return -1;
        if (n->kind == NodeKind::Field)
            return n->slot;
        if (n->kind != NodeKind::FormulaRef)
            return -1;
        formula = n->slot;
    }
    return -1;
}

// Walks the formula's trees depth-first, following each referenced formula once. It does not look
// inside summary calls, so a formula that only sums a field does not count as reading it.
bool Run::readsDatabaseField(int formula) const
{
    std::vector<bool> visited;
    std::vector<const FormulaNode *> pending;
    const auto add = [&](int f) {
        if (f < 0)
            return;
        if (size_t(f) >= visited.size())
            visited.resize(size_t(f) + 1, false);
        if (!visited[size_t(f)] && m_program->tree(f)) {
            visited[size_t(f)] = true;
            pending.push_back(m_program->tree(f));
        }
    };
    add(formula);
    while (!pending.empty()) {
        const FormulaNode *n = pending.back();
        pending.pop_back();
        if (n->kind == NodeKind::Field)
            return true;
        if (n->kind == NodeKind::Call && n->summary >= 0)
            continue; // a summary's own field is the database's to read
        if (n->kind == NodeKind::FormulaRef)
            add(n->slot);
        for (const auto &k : n->kids)
            pending.push_back(k.get());
    }
    return false;
}

// Describes the report's groups and summaries for planSummaryQuery. needsRecords is set to the
// first reason found why records must be read; checks run in this order: read-time formulas that
// are not plain fields, group selection, group orders, then non-detail objects.
SummaryPlanInput Run::planInput() const
{
    SummaryPlanInput in;
    in.detailsPrinted = !m_details.empty();
    const int levels = int(m_levels.size());
    for (int g = 0; g < levels; ++g) {
        const Level &level = m_levels[size_t(g)];
        PlannedGroup group;
        group.slot = fieldSlot(level.formula);
        group.kind = m_program->resultType(level.formula).kind;
        group.condition = m_report.groups[g].condition;
        // The groups past TopN or BottomN merge into "Others" rather than being dropped.
        group.othersMerged = (level.orderType == ReportGroup::Order::TopN || level.orderType == ReportGroup::Order::BottomN)
                             && !level.discardOthers;
        in.groups.push_back(group);
    }
    const std::vector<SummaryUse> &summaries = m_program->summaries();
    for (size_t id = 0; id < summaries.size(); ++id) {
        PlannedSummary s;
        s.function = summaries[id].function;
        s.level = s.function == FunctionId::GroupName ? -2 : m_summaryLevel[id];
        s.slot = id < m_summaryInput.size() ? fieldSlot(m_summaryInput[id]) : -1;
        s.kind = summaries[id].type.kind;
        if (s.slot >= 0)
            s.fieldKind = m_program->fields()[size_t(s.slot)].kind;
        in.summaries.push_back(s);
    }
    for (const ValueColumn &c : m_readColumns)
        if (fieldSlot(c.formula) < 0) {
            const QString label = size_t(c.formula) < m_labels.size() ? m_labels[size_t(c.formula)] : QStringLiteral("a formula");
            in.needsRecords = QStringLiteral("%1 is evaluated while reading records").arg(label);
            return in;
        }
    if (m_groupSelection >= 0 && readsDatabaseField(m_groupSelection)) {
        in.needsRecords = QStringLiteral("the group selection formula reads a database field");
        return in;
    }
    for (const Level &level : m_levels)
        if (level.orderFormula >= 0 && readsDatabaseField(level.orderFormula)) {
            in.needsRecords = QStringLiteral("a group's order reads a database field");
            return in;
        }
    // Outside the details, an object may show the field of its own group or
    // of an outer one, when the group's value is that field's value.
    for (size_t s = 0; s < m_plans.size(); ++s) {
        const ReportSection &section = m_report.sections[int(s)];
        const Area area = section.area();
        if (area == Area::Details)
            continue;
        // A group header or footer of group g may show a field of group 0..g; report, page and
        // other areas may show none.
        const int innermostShown = area == Area::GroupHeader || area == Area::GroupFooter ? section.groupNo() : -1;
        for (size_t k = 0; k < m_plans[s].size(); ++k) {
            const ObjectPlan &p = m_plans[s][k];
            if (p.formula < 0)
                continue;
            const int slot = fieldSlot(p.formula);
            bool groupValue = false;
            // For example, with group 0 on {T.region} keyed by value, a footer of group 1 may show
            // {T.region}, since every record of the group shares it, but a report footer may not.
            for (int g = 0; slot >= 0 && g <= innermostShown && g < levels; ++g)
                groupValue = groupValue
                             || (fieldSlot(m_levels[size_t(g)].formula) == slot && m_levels[size_t(g)].condition.keyIsValue());
            if (!groupValue && readsDatabaseField(p.formula)) {
                const QString object = p.object->name.isEmpty() ? QStringLiteral("#%1").arg(k + 1) : p.object->name;
                in.needsRecords = QStringLiteral("the object %1 of the section %2 reads a database field").arg(object, section.name);
                return in;
            }
        }
    }
    return in;
}

// Reads one row per innermost group: its keys, one per level, then its record count, then a value
// and a count per database aggregate. It sorts the rows as the run would sort keys, keeps one
// record per row, and builds group instances whose summaries come from the aggregates. It then
// prints everything as one last chunk.
bool Run::readGrouped(RecordSource &source, const SummaryPlan &plan)
{
    const SummaryQuery &query = plan.query;
    const size_t keys = query.keys.size();
    const int levels = int(m_levels.size());
    std::vector<std::vector<FormulaValue>> rows;
    std::vector<FormulaValue> row(size_t(query.rowWidth()));
    for (;;) {
        if (!source.next(row)) {
            if (!source.error().isEmpty())
                return fail(source.errorCode() ? source.errorCode() : RunDatabaseError, source.error());
            break;
        }
        // Each row stands for count records, which are counted as read and selected.
        const qint64 count = qint64(row[keys].toNumber());
        m_read += count;
        m_selected += count;
        rows.push_back(row);
        if (!counted(true))
            return false;
    }
    // The groups in the order the run sorts their keys in.
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Stable, so rows with equal keys keep the order the database gave them.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        for (size_t g = 0; g < keys; ++g) {
            const int c = compareNullable(rows[a][g], rows[b][g]);
            if (c != 0)
                return m_levels[g].direction == SortDirection::Descending ? c > 0 : c < 0;
        }
        return false;
    });

    // One kept record per group: its keys, and the fields the keys are the values of.
    const size_t stride = size_t(m_stride);
    m_records.assign(rows.size() * stride, FormulaValue());
    m_order.resize(rows.size());
    for (size_t p = 0; p < order.size(); ++p) {
        FormulaValue *record = m_records.data() + p * stride;
        std::copy(m_emptyRecord.begin(), m_emptyRecord.end(), record);
        const std::vector<FormulaValue> &r = rows[order[p]];
        for (int g = 0; g < levels; ++g) {
            const Level &level = m_levels[size_t(g)];
            // The key column gets the key; a key that is the field's value also fills the field's
            // slot, so objects showing the group field print it.
            record[level.keyColumn] = r[size_t(g)];
            if (level.condition.keyIsValue())
                record[query.keys[size_t(g)].slot] = r[size_t(g)];
        }
        m_order[p] = qint64(p);
    }

    const std::vector<SummaryUse> &summaries = m_program->summaries();
    const auto aggregate = [&](const std::vector<FormulaValue> &r, int id) {
        const int a = plan.aggregateOf[size_t(id)];
        // Aggregate a's value is at keys + 1 + 2a and its count just after; for two keys,
        // aggregate 1 is at 5 and its count at 6.
        const size_t at = keys + 1 + 2 * size_t(a);
        return SummaryAccumulator::fromAggregate(summaries[size_t(id)].function, summaries[size_t(id)].type.kind,
                                                 qint64(r[at + 1].toNumber()), r[at]);
    };
    Instance root;
    root.level = -1;
    for (int id : m_rootSummaries)
        root.summaries.push_back(accumulator(id));
    m_instances.clear();
    m_instances.push_back(std::move(root));
    m_current.assign(size_t(levels), -1);
    for (size_t p = 0; p < order.size(); ++p) {
        const std::vector<FormulaValue> &r = rows[order[p]];
        const qint64 count = qint64(r[keys].toNumber());
        // The outermost level whose key breaks from the previous row; every level from there
        // inward opens a new instance.
        int breakLevel = levels;
        if (p == 0)
            breakLevel = 0;
        else
            for (int g = 0; g < levels; ++g)
                if (m_levels[size_t(g)].condition.breaksBetween(rows[order[p - 1]][size_t(g)], r[size_t(g)])) {
                    breakLevel = g;
                    break;
                }
        for (int g = breakLevel; g < levels; ++g) {
            Instance instance;
            instance.level = g;
            instance.parent = g == 0 ? 0 : m_current[size_t(g - 1)];
            instance.first = qint64(p);
            instance.key = r[size_t(g)];
            for (int id : m_levels[size_t(g)].summaries)
                instance.summaries.push_back(accumulator(id));
            const int index = int(m_instances.size());
            m_instances[size_t(instance.parent)].children.push_back(index);
            m_instances.push_back(std::move(instance));
            m_current[size_t(g)] = index;
        }
        Instance &report = m_instances[0];
        for (size_t k = 0; k < m_rootSummaries.size(); ++k)
            report.summaries[k].merge(aggregate(r, m_rootSummaries[k]));
        report.last = qint64(p);
        report.records += count;
        for (int g = 0; g < levels; ++g) {
            Instance &instance = m_instances[size_t(m_current[size_t(g)])];
            const std::vector<int> &ids = m_levels[size_t(g)].summaries;
            // An innermost instance on its first row takes the aggregate as given, since a
            // distinct count cannot be merged.
            const bool fresh = g == levels - 1 && instance.first == qint64(p);
            for (size_t k = 0; k < ids.size(); ++k) {
                if (fresh) // a distinct count cannot be merged: taken as the database gave it
                    instance.summaries[k] = aggregate(r, ids[k]);
                else
                    instance.summaries[k].merge(aggregate(r, ids[k]));
            }
            instance.last = qint64(p);
            instance.records += count;
        }
    }
    if (m_job.isCancelled())
        return false;
    if (!counted(true))
        return false;
    return printGroups(qint64(order.size()), true);
}

// Streaming prints groups before later chunks are read, so a report summary shown earlier than the
// report footer, page sections included, or used by group selection would be incomplete. run()
// turns streaming off when this is true.
bool Run::readsReportSummariesEarly() const
{
    std::vector<bool> visited;
    std::vector<const FormulaNode *> pending;
    const auto add = [&](int formula) {
        if (formula < 0)
            return;
        if (size_t(formula) >= visited.size())
            visited.resize(size_t(formula) + 1, false);
        if (!visited[size_t(formula)] && m_program->tree(formula)) {
            visited[size_t(formula)] = true;
            pending.push_back(m_program->tree(formula));
        }
    };
    add(m_groupSelection);
    for (size_t s = 0; s < m_plans.size(); ++s) {
        if (m_report.sections[int(s)].area() == Area::ReportFooter)
            continue;
        for (const ObjectPlan &p : m_plans[s])
            add(p.formula);
    }
    while (!pending.empty()) {
        const FormulaNode *n = pending.back();
        pending.pop_back();
        if (n->kind == NodeKind::Call && n->summary >= 0 && size_t(n->summary) < m_summaryLevel.size()
            && m_summaryLevel[size_t(n->summary)] == -1)
            return true;
        if (n->kind == NodeKind::FormulaRef)
            add(n->slot);
        for (const auto &k : n->kids)
            pending.push_back(k.get());
    }
    return false;
}

// Without groups, a chunk ends every 4096 records: when the 4097th record arrives, current is 4096
// and the first 4096 are processed. With groups, a chunk ends where the outermost group's key
// breaks.
bool Run::chunkEndsBefore(qint64 previous, qint64 current) const
{
    constexpr qint64 detailChunk = 4096;
    if (m_levels.empty())
        return current >= detailChunk;
    const FormulaValue *records = m_records.data();
    const Level &outer = m_levels.front();
    return outer.condition.breaksBetween(keyOf(records + size_t(previous) * size_t(m_stride), outer),
                                         keyOf(records + size_t(current) * size_t(m_stride), outer));
}

// Records are read from kept columns from here on, and print order starts as reading order, sorted
// unless the source ordered them.
bool Run::processChunk(qint64 count, bool last)
{
    m_reading = false;
    m_order.resize(size_t(count));
    for (qint64 i = 0; i < count; ++i)
        m_order[size_t(i)] = i;
    sort(m_ordered);
    if (m_job.isCancelled() || !formGroups())
        return false;
    return printGroups(count, last);
}

// Selects and orders the chunk's groups before printing. The first chunk begins the sink and
// prints the report headers at the first record. The last chunk prints the report footers and
// finishes the sink. Any other chunk is dropped from m_records, keeping what follows it.
bool Run::printGroups(qint64 count, bool last)
{
    if (!selectGroups() || !orderGroups())
        return false;
    QString error;
    if (!m_begun) {
        m_begun = true;
        if (!m_sink.begin(m_report, *this, &error))
            return fail(RunOutputError, error);
        setPosition(0);
        if (!printSections(m_reportHeaders, -1))
            return false;
    }
    if (!printChunk())
        return false;
    if (last) {
        // For an empty last chunk count - 1 is -1, so setPosition falls back to the last record of
        // the dropped chunks.
        setPosition(count - 1);
        if (!printSections(m_reportFooters, -1))
            return false;
        // Counted before and after finish so pages the sink adds while finishing are reported too.
        counted(true);
        if (!m_sink.finish(&error))
            return fail(RunOutputError, error);
        counted(true);
        return true;
    }
    // Keep what follows the chunk; remember its last record for a report
    // footer after an empty last chunk.
    const size_t stride = size_t(m_stride);
    const size_t end = size_t(count) * stride;
    m_lastRecord.assign(m_records.begin() + std::ptrdiff_t(end - stride), m_records.begin() + std::ptrdiff_t(end));
    std::move(m_records.begin() + std::ptrdiff_t(end), m_records.end(), m_records.begin());
    m_records.resize(m_records.size() - end);
    m_reading = true;
    return true;
}

// Sorts print positions by the group keys whose conditions sort, outermost first, then by the
// report's sort fields. Stable, so records with equal keys keep reading order.
void Run::sort(bool ordered)
{
    if (ordered)
        return;
    std::vector<std::pair<int, bool>> keys; // column, descending
    for (const Level &level : m_levels)
        if (level.condition.sorts())
            keys.emplace_back(level.keyColumn, level.direction == SortDirection::Descending);
    for (size_t i = 0; i < m_sortColumns.size(); ++i)
        keys.emplace_back(m_sortColumns[i], m_report.sortFields[int(i)].direction == SortDirection::Descending);
    if (keys.empty())
        return;
    const FormulaValue *records = m_records.data();
    const size_t stride = size_t(m_stride);
    std::stable_sort(m_order.begin(), m_order.end(), [&](qint64 a, qint64 b) {
        const FormulaValue *ra = records + size_t(a) * stride;
        const FormulaValue *rb = records + size_t(b) * stride;
        for (const auto &[column, descending] : keys) {
            const int c = compareNullable(ra[column], rb[column]);
            if (c != 0)
                return descending ? c > 0 : c < 0;
        }
        return false;
    });
}

// Builds the group tree over the chunk's print order. The root persists so its summaries add up
// over all chunks, but its children and all other instances are rebuilt. For example, with levels
// region and city, records (N, A), (N, B), (S, B) break at level 1 on the second record and at
// level 0 on the third.
bool Run::formGroups()
{
    // The report's summaries go on over every chunk.
    if (m_instances.empty()) {
        Instance root;
        root.level = -1;
        for (int id : m_rootSummaries)
            root.summaries.push_back(accumulator(id));
        m_instances.push_back(std::move(root));
    }
    m_instances.resize(1);
    m_instances[0].children.clear();
    const int levels = int(m_levels.size());
    m_current.assign(size_t(levels), -1);
    std::vector<int> &open = m_current;
    const qint64 count = qint64(m_order.size());
    const FormulaValue *previous = nullptr;
    for (qint64 p = 0; p < count; ++p) {
        const FormulaValue *record = recordAt(p);
        int breakLevel = levels;
        if (!previous)
            breakLevel = 0;
        else
            for (int g = 0; g < levels; ++g)
                if (m_levels[size_t(g)].condition.breaksBetween(keyOf(previous, m_levels[size_t(g)]),
                                                                  keyOf(record, m_levels[size_t(g)]))) {
                    breakLevel = g;
                    break;
                }
        for (int g = breakLevel; g < levels; ++g) {
            Instance instance;
            instance.level = g;
            instance.parent = g == 0 ? 0 : open[size_t(g - 1)];
            instance.first = p;
            instance.key = keyOf(record, m_levels[size_t(g)]);
            for (int id : m_levels[size_t(g)].summaries)
                instance.summaries.push_back(accumulator(id));
            const int index = int(m_instances.size());
            m_instances[size_t(instance.parent)].children.push_back(index);
            m_instances.push_back(std::move(instance));
            open[size_t(g)] = index;
        }
        Instance &report = m_instances[0];
        for (size_t k = 0; k < m_rootSummaries.size(); ++k)
            report.summaries[k].add(summaryInput(record, m_rootSummaries[k]));
        report.last = p;
        for (int g = 0; g < levels; ++g) {
            Instance &instance = m_instances[size_t(open[size_t(g)])];
            const std::vector<int> &ids = m_levels[size_t(g)].summaries;
            for (size_t k = 0; k < ids.size(); ++k)
                instance.summaries[k].add(summaryInput(record, ids[k]));
            instance.last = p;
        }
        previous = record;
        // Checks cancellation at positions 0, 256, 512 and so on.
        if (p % batchSize == 0 && m_job.isCancelled())
            return false;
    }
    // Each innermost instance prints the contiguous positions [first, last + 1).
    for (Instance &i : m_instances)
        if (i.level == levels - 1)
            i.ranges.emplace_back(i.first, i.last + 1);
    return true;
}

void Run::setPosition(qint64 position)
{
    // A position outside the chunk falls back to the last record of the dropped chunks, or to
    // typed nulls when there is none.
    m_record = position >= 0 && position < qint64(m_order.size()) ? recordAt(position)
             : m_lastRecord.empty()                                  ? m_emptyRecord.data()
                                                                     : m_lastRecord.data();
    ++m_generation;
}

void Run::setGroup(int instance)
{
    // Points m_current at this instance and each of its ancestors, so summaries of enclosing
    // levels read this branch; the root, index 0, is not a level.
    for (int i = instance; i > 0; i = m_instances[size_t(i)].parent)
        m_current[size_t(m_instances[size_t(i)].level)] = i;
}

// Evaluates the group selection at each innermost instance, with its group current and its first
// record as the record. It then keeps an outer instance only if one of its children is kept,
// working from the innermost outer level outward. Without groups the selection is not applied.
bool Run::selectGroups()
{
    const int levels = int(m_levels.size());
    if (m_groupSelection < 0 || levels == 0)
        return true;
    for (int i = 1; i < int(m_instances.size()); ++i) {
        if (m_instances[size_t(i)].level != levels - 1)
            continue;
        setGroup(i);
        setPosition(m_instances[size_t(i)].first);
        const bool selected = m_program->isTrue(m_groupSelection, *this);
        if (m_program->error().code == FormulaRuntimeError)
            return failFormula(m_groupSelection);
        m_instances[size_t(i)].kept = selected;
    }
    // A group none of whose inner groups is selected is left out too.
    for (int g = levels - 2; g >= 0; --g)
        for (Instance &i : m_instances)
            if (i.level == g)
                i.kept = std::any_of(i.children.begin(), i.children.end(),
                                     [this](int c) { return m_instances[size_t(c)].kept; });
    return true;
}

// For each level with an order, sorts the kept children of every instance on the level above, the
// root for level 0, by the order value at each child's first record. TopN and BottomN keep the
// first topN. The rest are dropped or merged into one "Others" instance appended after them.
bool Run::orderGroups()
{
    for (int g = 0; g < int(m_levels.size()); ++g) {
        const Level &level = m_levels[size_t(g)];
        if (level.orderFormula < 0)
            continue;
        for (int parent = 0; parent < int(m_instances.size()); ++parent) {
            if (m_instances[size_t(parent)].level != g - 1)
                continue;
            std::vector<std::pair<FormulaValue, int>> ordered;
            std::vector<int> dropped;
            for (int child : m_instances[size_t(parent)].children) {
                if (!m_instances[size_t(child)].kept) {
                    dropped.push_back(child);
                    continue;
                }
                setGroup(child);
                setPosition(m_instances[size_t(child)].first);
                FormulaValue v;
                if (!value(level.orderFormula, v))
                    return false;
                ordered.emplace_back(std::move(v), child);
            }
            const bool descending = level.orderDirection == SortDirection::Descending;
            std::stable_sort(ordered.begin(), ordered.end(), [descending](const auto &a, const auto &b) {
                const int c = compareNullable(a.first, b.first);
                return descending ? c > 0 : c < 0;
            });
            std::vector<int> children;
            const bool limited = level.orderType == ReportGroup::Order::TopN || level.orderType == ReportGroup::Order::BottomN;
            // With topN 2 and order values 9, 3, 7, 1 sorted descending, 9 and 7 stay, and 3 and 1
            // are dropped or merged.
            const size_t keep = limited ? size_t(std::max(0, level.topN)) : ordered.size();
            for (size_t k = 0; k < ordered.size() && k < keep; ++k)
                children.push_back(ordered[k].second);
            if (ordered.size() > keep) {
                if (level.discardOthers) {
                    for (size_t k = keep; k < ordered.size(); ++k)
                        m_instances[size_t(ordered[k].second)].kept = false;
                } else {
                    // The rest become one "Others" group with their inner groups and records.
                    Instance others;
                    others.level = g;
                    others.parent = parent;
                    others.others = true;
                    others.key = FormulaValue::string(QStringLiteral("Others"));
                    for (int id : level.summaries)
                        others.summaries.push_back(accumulator(id));
                    // The merged group starts at the first record of its first member and ends at
                    // the last of its final member.
                    others.first = m_instances[size_t(ordered[keep].second)].first;
                    for (size_t k = keep; k < ordered.size(); ++k) {
                        const Instance &rest = m_instances[size_t(ordered[k].second)];
                        for (size_t s = 0; s < rest.summaries.size(); ++s)
                            others.summaries[s].merge(rest.summaries[s]);
                        others.children.insert(others.children.end(), rest.children.begin(), rest.children.end());
                        others.ranges.insert(others.ranges.end(), rest.ranges.begin(), rest.ranges.end());
                        others.records += rest.records;
                        others.last = rest.last;
                    }
                    // The merged group's inner groups get it as their parent, at the index it is
                    // about to take.
                    for (int c : others.children)
                        m_instances[size_t(c)].parent = int(m_instances.size());
                    for (size_t k = keep; k < ordered.size(); ++k)
                        m_instances[size_t(ordered[k].second)].kept = false;
                    children.push_back(int(m_instances.size()));
                    m_instances.push_back(std::move(others));
                }
            }
            // Unselected children stay in the list after the others, so the tree keeps them while
            // printing skips them.
            children.insert(children.end(), dropped.begin(), dropped.end());
            m_instances[size_t(parent)].children = std::move(children);
        }
    }
    return true;
}

// Gives each object of the section its printed text at the current record and group. Page numbers
// are left for the sink as markers. A field with a slot is read straight from the record; any
// other field, formula or summary is evaluated through value().
bool Run::fillSection(int sectionIndex, PrintedSection &out)
{
    const std::vector<ObjectPlan> &plan = m_plans[size_t(sectionIndex)];
    out.section = sectionIndex;
    out.values.resize(plan.size());
    for (size_t k = 0; k < plan.size(); ++k) {
        const ObjectPlan &p = plan[k];
        PrintedValue &v = out.values[k];
        v.page = PrintedValue::Page::None;
        v.numeric = false;
        switch (p.kind) {
        case ReportObject::Kind::Text: v.text = p.object->text; break;
        case ReportObject::Kind::Field:
            if (p.slot >= 0 && m_record) {
                // What the field's formula gives, without evaluating it.
                const FormulaValue &x = m_record[p.slot];
                v.text = formatValue(x, p.object->format);
                v.numeric = x.kind() == ValueKind::Number || x.kind() == ValueKind::Currency;
                break;
            }
            [[fallthrough]];
        case ReportObject::Kind::Formula:
        case ReportObject::Kind::Summary: {
            FormulaValue x;
            if (!value(p.formula, x))
                return false;
            v.text = formatValue(x, p.object->format);
            v.numeric = x.kind() == ValueKind::Number || x.kind() == ValueKind::Currency;
            break;
        }
        case ReportObject::Kind::Special:
            v.text.clear();
            switch (p.special) {
            case SpecialField::PageNumber: v.page = PrintedValue::Page::PageNumber; v.numeric = true; break;
            case SpecialField::TotalPages: v.page = PrintedValue::Page::TotalPages; v.numeric = true; break;
            case SpecialField::PageNOfM: v.page = PrintedValue::Page::PageNOfM; break;
            case SpecialField::PrintDate: v.text = formatValue(FormulaValue::date(m_now.date()), p.object->format); break;
            case SpecialField::PrintTime: v.text = formatValue(FormulaValue::time(m_now.time()), p.object->format); break;
            case SpecialField::RecordNumber:
                // Without a format the count prints as a plain integer; with one it is formatted
                // as a number.
                v.text = p.object->format.isEmpty() ? QString::number(m_recordNumber)
                                                    : formatValue(FormulaValue::number(double(m_recordNumber)), p.object->format);
                v.numeric = true;
                break;
            case SpecialField::GroupNumber:
                v.text = p.object->format.isEmpty() ? QString::number(m_groupNumber)
                                                    : formatValue(FormulaValue::number(double(m_groupNumber)), p.object->format);
                v.numeric = true;
                break;
            case SpecialField::ReportTitle: v.text = m_report.title; break;
            }
            break;
        case ReportObject::Kind::Graph: v.text.clear(); break;
        }
    }
    return true;
}

// Fills a planned section for the sink at whatever record and group are current; a failed fill
// reports the run's first error text.
bool Run::evaluate(int sectionIndex, PrintedSection &out, QString *error)
{
    out.groupInstance = -1;
    if (sectionIndex < 0 || sectionIndex >= int(m_plans.size())) {
        if (error)
            *error = QStringLiteral("The report has no section %1.").arg(sectionIndex);
        return false;
    }
    if (!fillSection(sectionIndex, out)) {
        if (error)
            *error = m_result.errorText;
        return false;
    }
    return true;
}

// Each section is filled into the shared buffer and handed to the sink at once; a sink error fails
// the run with RunOutputError.
bool Run::printSections(const std::vector<int> &sections, qint64 groupInstance)
{
    for (int s : sections) {
        m_section.groupInstance = groupInstance;
        if (!fillSection(s, m_section))
            return false;
        QString error;
        if (!m_sink.add(m_section, &error))
            return fail(RunOutputError, error);
    }
    return true;
}

bool Run::printDetail(qint64 position)
{
    setPosition(position);
    // Incremented before the sections print, so the first detail shows record number 1.
    ++m_recordNumber;
    ++m_printed;
    if (!printSections(m_details, -1))
        return false;
    return counted();
}

// Prints one group: its headers at its first record, then its details or kept inner groups, then
// its footers at its last record. The header and footer share one instance number.
bool Run::printInstance(int index)
{
    const Instance &instance = m_instances[size_t(index)];
    const int level = instance.level;
    const bool innermost = level == int(m_levels.size()) - 1;
    const qint64 number = m_instanceNumber++;
    setGroup(index);
    if (innermost)
        ++m_groupNumber;
    setPosition(instance.first);
    if (!printSections(m_groupHeaders[size_t(level)], number))
        return false;
    // A database-grouped innermost group has no records to print; it only adds the records it
    // stands for to the counts.
    if (innermost && m_grouped) {
        m_recordNumber += instance.records;
        m_printed += instance.records;
        if (!counted())
            return false;
    } else if (innermost) {
        for (const auto &[first, end] : instance.ranges)
            for (qint64 p = first; p < end; ++p)
                if (!printDetail(p))
                    return false;
    } else {
        for (int child : instance.children)
            if (m_instances[size_t(child)].kept && !printInstance(child))
                return false;
    }
    // The inner groups moved m_current, so this instance is made current again before its footers.
    setGroup(index);
    setPosition(instance.last);
    return printSections(m_groupFooters[size_t(level)], number);
}

bool Run::printChunk()
{
    const qint64 count = qint64(m_order.size());
    // With no groups and database grouping, the root's record count is only counted.
    if (m_levels.empty() && m_grouped) {
        m_recordNumber += m_instances[0].records;
        m_printed += m_instances[0].records;
        return counted();
    }
    if (m_levels.empty()) {
        for (qint64 p = 0; p < count; ++p)
            if (!printDetail(p))
                return false;
        return true;
    }
    const std::vector<int> outer = m_instances[0].children;
    for (int child : outer)
        if (m_instances[size_t(child)].kept && !printInstance(child))
            return false;
    return true;
}

// Starts the job if needed, checks and compiles, builds the source request, asks for a grouped
// query when the report allows it, and reads and prints. Whatever happens, finished() records the
// outcome on the job, so the result and the job agree.
RunResult Run::run(const RecordSourceFactory &makeSource)
{
    // The engine starts a job before it hands it to its worker; a job given
    // here unstarted is started now. A job cancelled before its run began, or
    // run already, stays as it is.
    if (m_job.status() != JobStatus::InProgress && !m_job.start()) {
        RunResult notRun;
        notRun.status = m_job.status();
        return notRun;
    }
    m_now = QDateTime::currentDateTime();
    const auto finished = [this]() {
        if (m_job.isCancelled()) {
            // A cancel replaces any failure or completion with a plain Cancelled result.
            m_result = RunResult();
            m_result.status = JobStatus::Cancelled;
        }
        // Whoever sees the job failed finds its error already there.
        if (m_result.status == JobStatus::Failed)
            m_job.setError(m_result.errorCode, m_result.errorText);
        m_job.finish(m_result.status);
        return m_result;
    };
    if (!checkParameters() || !compile())
        return finished();

    SourceRequest request;
    request.recordSelection = m_recordSelection;
    bool orderable = true;
    // A date field ordered for its period (a month, say) orders within the
    // period too: only the last key may be such a field.
    bool coarse = false;
    // The database order is one key per level then the sort fields. It is only requested if every
    // level sorts on a field slot and nothing follows a level keyed by a period of that field.
    // With levels date-monthly then customer, ordering by date would not order customers within a
    // month, so nothing is requested.
    for (const Level &level : m_levels) {
        if (!level.condition.sorts()) {
            orderable = false; // the records' own order carries the group
            break;
        }
        if (level.orderSlot < 0 || coarse)
            orderable = false;
        coarse = level.orderSlot != level.keyColumn;
        request.order.push_back(SourceOrder{level.orderSlot, level.direction});
    }
    for (size_t i = 0; i < m_sortColumns.size(); ++i) {
        if (m_sortColumns[i] >= m_slotCount || coarse)
            orderable = false;
        request.order.push_back(SourceOrder{m_sortColumns[i], m_report.sortFields[int(i)].direction});
    }
    // With any key the database cannot give, no order is asked for and the run sorts itself.
    if (!orderable)
        request.order.clear();
    const bool needsOrder = !request.order.empty();

    // A report that prints only summaries the database can compute reads one
    // row per group from a GROUP BY query instead of the records.
    SummaryPlan plan;
    if (!m_job.sqlSummariesAllowed()) {
        m_result.groupedInProcessBecause = QStringLiteral("grouping in the database is switched off for the job");
    } else {
        // planInput gives the reasons records are needed; a pushed plan sends its query with the
        // request.
        plan = planSummaryQuery(planInput());
        if (plan.pushed)
            request.grouping = &plan.query;
        else
            m_result.groupedInProcessBecause = plan.reason;
    }

    RunSource source = makeSource(*m_program, request);
    if (!source.source) {
        fail(source.errorCode ? source.errorCode : RunDatabaseError, source.error);
        return finished();
    }
    if (request.grouping && !source.grouped)
        m_result.groupedInProcessBecause = source.groupingRefused.isEmpty()
                                               ? QStringLiteral("the record source gives records only")
                                               : source.groupingRefused;
    // The source decides: a request for grouping can still come back as plain records.
    m_grouped = source.grouped;
    m_result.groupedInDatabase = m_grouped;
    bool sortKeys = !m_sortColumns.empty();
    for (const Level &level : m_levels)
        sortKeys = sortKeys || level.condition.sorts();
    // No sort keys at all means reading order is print order; otherwise the source must have given
    // the order requested.
    m_ordered = !sortKeys || (needsOrder && source.ordered);
    // Streaming needs records in print order, an outermost level not ordered by a summary, and no
    // report summary shown before the footer.
    m_streaming = m_ordered && (m_levels.empty() || m_levels.front().orderFormula < 0) && !readsReportSummariesEarly();
    // A cancel reaches a database query in progress through the source; the
    // hook goes before the source does.
    RecordSource *reading = source.source.get();
    // The hook is cleared right after reading, before the source is destroyed at the end of run().
    m_job.setCancelHook([reading]() { reading->cancel(); });
    const bool read = m_grouped ? readGrouped(*reading, plan) : this->read(*reading, source.selectionApplied);
    m_job.setCancelHook({});
    if (!read || m_job.isCancelled())
        return finished();
    m_result.status = JobStatus::Completed;
    m_result.groupedInDatabase = m_grouped;
    return finished();
}

} // namespace

// Each call runs a fresh Run, so no state carries between jobs.
RunResult runReport(PrintJob &job, SectionSink &sink, const RecordSourceFactory &makeSource)
{
    Run run(job, sink);
    return run.run(makeSource);
}

// Uses makeRecordSource for the job's own data as the record source.
RunResult runReport(PrintJob &job, SectionSink &sink)
{
    return runReport(job, sink, [&job](const FormulaProgram &program, const SourceRequest &request) {
        return makeRecordSource(job, program, request);
    });
}

} // namespace qv::pe
