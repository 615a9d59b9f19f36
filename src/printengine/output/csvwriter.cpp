/*
 * Turns each section a run sends into one CSV row. begin() works out, for every section of the
 * report, which objects become fields and in what order, then opens a QSaveFile. add() builds the
 * row in m_row, encodes it as UTF-8 onto the end of m_buffer, and writes the buffer once it
 * reaches flushBytes. finish() writes whatever is left and commits. add() and finish() refuse to
 * run until begin() has opened the file.
 */
#include "printengine/output/csvwriter.h"

#include "printengine/output/writeerror.h"

#include "printengine/layout/pagemodel.h"
#include "printengine/model/reportdefinition.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace qv::pe {

namespace {

// Rows are held until the buffer reaches 1 MiB. begin() reserves 4096 bytes more than this, so one
// row past the mark usually fits without the buffer growing.
constexpr qsizetype flushBytes = qsizetype(1) << 20;

// The caller must read errno right after the failing call, before anything else can change it.
QString writeError(const QSaveFile &file, int savedErrno)
{
    return QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(file.fileName()), writeFailure(file, savedErrno));
}

} // namespace

CsvWriter::CsvWriter(CsvExport options) : m_options(std::move(options)) {}

// A QSaveFile destroyed without commit() removes its temporary file.
CsvWriter::~CsvWriter() = default;

bool CsvWriter::begin(const ReportDefinition &report, SectionEvaluator &, QString *error)
{
    // One list per section, in the order of report.sections, so add() can look up a section
    // directly by its index.
    m_columns.assign(std::size_t(report.sections.size()), {});
    for (int s = 0; s < report.sections.size(); ++s) {
        const QList<ReportObject> &objects = report.sections[s].objects;
        std::vector<int> &columns = m_columns[std::size_t(s)];
        for (int i = 0; i < objects.size(); ++i)
            if (objects[i].kind != ReportObject::Kind::Graph)
                columns.push_back(i);
        // Orders fields by x, then by y. Objects with equal rects keep their order in the section.
        // For example, objects 0, 1 and 2 at (10,5), (0,20) and (10,0) give fields in the order 1,
        // 2, 0.
        std::stable_sort(columns.begin(), columns.end(), [&](int a, int b) {
            const Rect &ra = objects[a].rect, &rb = objects[b].rect;
            return ra.x != rb.x ? ra.x < rb.x : ra.y < rb.y;
        });
    }
    m_file = std::make_unique<QSaveFile>(m_options.path);
    // With no direct-write fallback, open() fails when no temporary file can be made, instead of
    // writing into the target itself.
    m_file->setDirectWriteFallback(false);
    if (!m_file->open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2")
                         .arg(QDir::toNativeSeparators(QFileInfo(m_options.path).absoluteFilePath()), m_file->errorString());
        // Dropping the file makes add() and finish() report that the writer was not begun.
        m_file.reset();
        return false;
    }
    m_buffer.reserve(flushBytes + 4096);
    return true;
}

void CsvWriter::appendField(QString &row, QStringView text, QChar separator)
{
    bool quote = false;
    for (const QChar c : text)
        if (c == separator || c == u'"' || c == u'\r' || c == u'\n') {
            quote = true;
            break;
        }
    if (!quote) {
        row.append(text);
        return;
    }
    // After each quote a second one is added, so a"b is written as "a""b".
    row.append(u'"');
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u'"') {
            row.append(text.mid(from, i + 1 - from));
            row.append(u'"');
            from = i + 1;
        }
    row.append(text.mid(from));
    row.append(u'"');
}

bool CsvWriter::add(const PrintedSection &section, QString *error)
{
    // The index must be in range, or m_columns would be read out of bounds.
    if (!m_file || section.section < 0 || section.section >= int(m_columns.size())) {
        if (error)
            *error = m_file ? QStringLiteral("the CSV writer was sent section %1, which the report does not have").arg(section.section)
                            : QStringLiteral("the CSV writer was not begun");
        return false;
    }
    // A section with nothing to write (no objects, or only graphs) makes no row.
    if (m_columns[std::size_t(section.section)].empty())
        return true;
    m_row.resize(0); // keeps its capacity: no allocation per row once warm
    bool first = true;
    for (const int i : m_columns[std::size_t(section.section)]) {
        if (!first)
            m_row.append(m_options.separator);
        first = false;
        // A section with fewer values than objects leaves that field empty but keeps its
        // separator, so all rows of a section have the same number of fields.
        if (std::size_t(i) >= section.values.size())
            continue;
        const PrintedValue &v = section.values[std::size_t(i)];
        if (v.page != PrintedValue::Page::None)
            appendField(m_row, pageValueText(v.page, 1, 1), m_options.separator);
        else
            appendField(m_row, v.text, m_options.separator);
    }
    m_row.append(u"\r\n");
    // The row is encoded straight into the buffer. requiredSpace() gives an upper bound, and the
    // buffer is then cut back to where the encoder actually stopped.
    const qsizetype at = m_buffer.size();
    m_buffer.resize(at + m_encoder.requiredSpace(m_row.size()));
    char *end = m_encoder.appendToBuffer(m_buffer.data() + at, m_row);
    m_buffer.resize(end - m_buffer.constData());
    // Returns true while the buffer is under the mark; otherwise the result depends on the flush.
    return m_buffer.size() < flushBytes || flush(error);
}

bool CsvWriter::flush(QString *error)
{
    // errno is cleared first, so a value read after a failed write belongs to that write and not
    // to an earlier call.
    errno = 0;
    if (!m_buffer.isEmpty() && m_file->write(m_buffer) != m_buffer.size()) {
        const int savedErrno = errno;
        if (error)
            *error = writeError(*m_file, savedErrno);
        return false;
    }
    // resize(0) keeps the buffer's capacity for the next rows.
    m_buffer.resize(0);
    return true;
}

bool CsvWriter::finish(QString *error)
{
    if (!m_file) {
        if (error)
            *error = QStringLiteral("the CSV writer was not begun");
        return false;
    }
    // Buffered rows must reach the temporary file before commit() renames it over the target.
    if (!flush(error))
        return false;
    errno = 0;
    if (!m_file->commit()) {
        const int savedErrno = errno;
        if (error)
            *error = writeError(*m_file, savedErrno);
        // Once the file is dropped, a later finish() reports the writer as not begun.
        m_file.reset();
        return false;
    }
    m_file.reset();
    return true;
}

} // namespace qv::pe
