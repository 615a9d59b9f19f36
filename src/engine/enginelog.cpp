#include "enginelog.h"

#include <QFile>
#include <QSaveFile>

namespace qv {

namespace {
EngineLog::Factory &factory()
{
    static EngineLog::Factory f;
    return f;
}
} // namespace

std::unique_ptr<EngineLog> EngineLog::create(const EngineLogSettings &settings)
{
    if (factory())
        if (std::unique_ptr<EngineLog> log = factory()(settings))
            return log;
    return std::make_unique<TextLog>(settings);
}

void EngineLog::setFactory(Factory f)
{
    factory() = std::move(f);
}

TextLog::TextLog(EngineLogSettings settings) : m_settings(std::move(settings)) {}

void TextLog::addLine(const QString &text, const QColor &, bool, int, int linesBefore, int linesAfter, bool reset,
                      bool replace)
{
    const QString breaks = QStringLiteral("\r\n");
    QString piece = breaks.repeated(qMax(0, linesBefore)) + text + breaks.repeated(qMax(0, linesAfter));
    if (reset || replace) {
        m_text = piece;
        return;
    }
    if (!m_text.isEmpty() && !m_text.endsWith(QLatin1Char('\n')))
        m_text += breaks;
    m_text += piece;
}

void TextLog::show(bool)
{
    m_shown = true;
}

bool TextLog::save(const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(m_text.toUtf8());
    return file.commit();
}

} // namespace qv
