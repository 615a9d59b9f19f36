#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace qv {

//! How a log is made: its title, the file name it is saved under, the name
//! its position is remembered by, and its help topic.
struct EngineLogSettings
{
    QString title;
    QString saveFileName;  //!< "Progress.log", "Setup.log"
    QString positionName = QStringLiteral("generalLog");
    int helpTopic = 81800;
};

//! A log the engine writes into while it initializes a report: the log window
//! of the Report Centre, or a plain text log where there is no window.
class EngineLog
{
public:
    virtual ~EngineLog() = default;

    //! Adds \a text in \a colour (invalid: the default colour). With \a reset the
    //! log is cleared first and \a size becomes the base size; otherwise the text
    //! is \a size points larger than the base. \a linesBefore and \a linesAfter
    //! add that many line breaks around it; with \a replace it becomes the whole text.
    virtual void addLine(const QString &text, const QColor &colour, bool bold, int size, int linesBefore,
                         int linesAfter, bool reset, bool replace) = 0;
    virtual void show(bool modal) = 0;
    virtual void hide() = 0;
    //! Writes the log as text to \a path; false when it cannot be written.
    virtual bool save(const QString &path) = 0;
    //! The log's text.
    virtual QString text() const = 0;

    using Factory = std::function<std::unique_ptr<EngineLog>(const EngineLogSettings &)>;
    //! Makes a log by the factory set by the program (a window on the desktop),
    //! a TextLog when none is set.
    static std::unique_ptr<EngineLog> create(const EngineLogSettings &settings);
    static void setFactory(Factory factory);
};

//! A log kept as plain text: each added piece of text on its lines.
class TextLog : public EngineLog
{
public:
    explicit TextLog(EngineLogSettings settings = {});

    void addLine(const QString &text, const QColor &colour, bool bold, int size, int linesBefore, int linesAfter,
                 bool reset, bool replace) override;
    void show(bool modal) override;
    void hide() override { m_shown = false; }
    bool save(const QString &path) override;
    QString text() const override { return m_text; }

    const EngineLogSettings &settings() const { return m_settings; }
    bool isShown() const { return m_shown; }

private:
    EngineLogSettings m_settings;
    QString m_text;
    bool m_shown = false;
};

} // namespace qv
