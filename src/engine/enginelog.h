#pragma once

#include <QColor>
#include <QString>
#include <QList>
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
//! of the Report Centre, or a LogModel where there is no window.
class EngineLog
{
public:
    //! What a line reports; the kinds of TcrwEngine::log.
    enum Kind { Error = 0, Warning = 1, NotFound = 2, Found = 3, Plain = 4 };

    virtual ~EngineLog() = default;

    //! Adds \a text in \a colour (invalid: the default colour). With \a reset the
    //! log is cleared first and \a colour (black when invalid), \a bold and
    //! \a size become the base; otherwise the text is \a size points larger
    //! than the base size. \a linesBefore and \a linesAfter add that many line
    //! breaks around it; with \a replace it becomes the whole text. \a kind is
    //! what the line reports (Kind; any other number is Plain).
    virtual void addLine(const QString &text, const QColor &colour, bool bold, int size, int linesBefore,
                         int linesAfter, bool reset, bool replace, int kind = Plain) = 0;
    virtual void show(bool modal) = 0;
    virtual void hide() = 0;
    //! Writes the log as text to \a path; false when it cannot be written.
    virtual bool save(const QString &path) = 0;
    //! The log's text.
    virtual QString text() const = 0;

    using Factory = std::function<std::unique_ptr<EngineLog>(const EngineLogSettings &)>;
    //! Makes a log by the factory set by the program (a window on the desktop),
    //! a LogModel when none is set.
    static std::unique_ptr<EngineLog> create(const EngineLogSettings &settings);
    static void setFactory(Factory factory);
};

//! One piece of text added to a log, as it was added.
struct LogLine
{
    int kind = EngineLog::Plain;
    QString text;
    QColor colour;       //!< never invalid: the base colour where none was given
    bool bold = false;
    int size = 0;        //!< points above the base size
    int linesBefore = 0;
    int linesAfter = 0;

    friend bool operator==(const LogLine &, const LogLine &) = default;
};

//! The log as a model: the lines with their kind and style, the base style set
//! by the last reset, and the log written out as plain text (what save()
//! writes: CR LF line ends), as HTML (for a window) and as text for a terminal.
//! Each added piece starts on a new line; its line breaks before and after
//! are CR LF pairs.
class LogModel : public EngineLog
{
public:
    static constexpr int defaultBaseSize = 8; //!< points, until a reset sets another

    explicit LogModel(EngineLogSettings settings = {});

    void addLine(const QString &text, const QColor &colour, bool bold, int size, int linesBefore, int linesAfter,
                 bool reset, bool replace, int kind = Plain) override;
    void show(bool modal) override;
    void hide() override { m_shown = false; }
    bool save(const QString &path) override;
    //! The plain text: every line end CR LF.
    QString text() const override;

    const QList<LogLine> &lines() const { return m_lines; }
    //! True when an Error line was added since the last reset.
    bool hasErrors() const;
    QColor baseColour() const { return m_baseColour; }
    bool baseBold() const { return m_baseBold; }
    int baseSize() const { return m_baseSize; }

    //! The log as an HTML document: each line in its colour, bold or not, at
    //! the base size plus its own, the line breaks as <br>, tabs and spaces
    //! kept, every text escaped.
    QString html() const;
    //! The log for a terminal, LF line ends: with \a colours, each line in its
    //! colour (the base colour is the terminal's own) and bold by ANSI escape
    //! sequences; without, the plain text. \a shown turns a piece of logged
    //! text into what may be printed (it escapes control characters); the
    //! escape sequences are added after it.
    QString terminalText(bool colours, const std::function<QString(const QString &)> &shown = {}) const;

    const EngineLogSettings &settings() const { return m_settings; }
    bool isShown() const { return m_shown; }

private:
    //! For each line, whether it takes a line break in front to begin a line of
    //! its own: every line after text that does not end with a line feed.
    QList<bool> freshLineBreaks() const;

    EngineLogSettings m_settings;
    QList<LogLine> m_lines;
    QColor m_baseColour = Qt::black;
    bool m_baseBold = false;
    int m_baseSize = defaultBaseSize;
    bool m_shown = false;
};

//! The name the engine's tests and fixtures know the default log by.
using TextLog = LogModel;

} // namespace qv
