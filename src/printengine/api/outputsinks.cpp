#include "printengine/api/outputsinks.h"

#include "printengine/model/reportdefinition.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>

namespace qv::pe {

namespace {

// STAND-IN, replaced at the merge by the output stage's CSV and text writers:
// one line per printed section, its values from left to right, CSV quoted as
// RFC 4180 asks or, for text, separated by blanks. Written to a temporary file
// beside the target that becomes the target only in finish() and is removed
// when the sink goes without finishing.
class LineSink final : public SectionSink
{
public:
    explicit LineSink(ExportOptions options)
        : m_options(std::move(options))
        , m_file(QFileInfo(m_options.path).absolutePath() + QStringLiteral("/.")
                 + QFileInfo(m_options.path).fileName() + QStringLiteral(".XXXXXX"))
    {}

    bool begin(const ReportDefinition &, SectionEvaluator &, QString *error) override
    {
        // Asking the name gives the file one (Qt makes it unnamed where it can),
        // so what the run is writing can be seen.
        if (m_file.open() && !m_file.fileName().isEmpty())
            return true;
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(m_options.path, m_file.errorString());
        return false;
    }

    bool add(const PrintedSection &section, QString *error) override
    {
        m_line.clear();
        for (std::size_t i = 0; i < section.values.size(); ++i) {
            if (i > 0)
                m_line += m_options.format == ExportOptions::Format::Csv ? QLatin1Char(',') : QLatin1Char(' ');
            const PrintedValue &value = section.values[i];
            const QString text = value.page == PrintedValue::Page::None ? value.text : QStringLiteral("1");
            if (m_options.format == ExportOptions::Format::Csv && needsQuotes(text)) {
                QString quoted = text;
                m_line += QLatin1Char('"') + quoted.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
            } else {
                m_line += text;
            }
        }
        m_line += m_options.format == ExportOptions::Format::Csv ? QStringLiteral("\r\n") : QStringLiteral("\n");
        if (m_file.write(m_line.toUtf8()) >= 0)
            return true;
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(m_options.path, m_file.errorString());
        return false;
    }

    bool finish(QString *error) override
    {
        // rename() replaces an older file at the path in one step.
        if (m_file.flush() && std::rename(QFile::encodeName(m_file.fileName()).constData(),
                                          QFile::encodeName(m_options.path).constData()) == 0) {
            m_file.setAutoRemove(false);
            QFile::setPermissions(m_options.path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser
                                                      | QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther);
            return true;
        }
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(m_options.path, m_file.errorString());
        return false;
    }

private:
    static bool needsQuotes(const QString &text)
    {
        for (QChar c : text) {
            if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
                return true;
        }
        return false;
    }

    ExportOptions m_options;
    QTemporaryFile m_file; // removed with the sink unless finish() renamed it
    QString m_line;
};

} // namespace

std::unique_ptr<SectionSink> makeExportSink(const ReportDefinition &, const ExportOptions &options, QString *error)
{
    if (options.format != ExportOptions::Format::Csv && options.format != ExportOptions::Format::Text) {
        if (error)
            *error = QStringLiteral("No writer for this export format");
        return nullptr;
    }
    return std::make_unique<LineSink>(options);
}

} // namespace qv::pe
