#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include <memory>

namespace qv {

enum class PromptIcon { Information, Warning, Error, Question };
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class PromptAnswer { Ok, Cancel, Yes, No };

//! One modal message or question.
struct PromptRequest
{
    PromptIcon icon = PromptIcon::Information;
    PromptButtons buttons = PromptButtons::Ok;
    QString caption;
    QString text;
    int helpContext = 0;                        //!< help topic, 0 for none
    PromptAnswer defaultAnswer = PromptAnswer::Ok;
    //! Labels of the buttons in their order (Ok/Yes first, then No, then
    //! Cancel) where a question names them itself ("&Use", "&Discard"); empty
    //! for the standard labels. The answers stay those of \a buttons.
    QStringList buttonLabels;
    //! Read-only labelled fields shown below the text (a window's "Type" and
    //! "Item"), as label and value.
    QList<QPair<QString, QString>> fields;
};

QString toString(PromptIcon icon);
QString toString(PromptButtons buttons);
QString toString(PromptAnswer answer);
bool offers(PromptButtons buttons, PromptAnswer answer);

//! Every modal message box and question of the program, and the warning beep,
//! go through this service: the program shows real dialogs, tests answer from
//! a script and read what was asked.
class PromptService
{
public:
    virtual ~PromptService();

    PromptAnswer ask(const PromptRequest &request);
    void beep();

    void information(const QString &text, const QString &caption, int helpContext = 0);
    void warning(const QString &text, const QString &caption, int helpContext = 0);
    void error(const QString &text, const QString &caption, int helpContext = 0);
    PromptAnswer yesNo(const QString &text, const QString &caption, int helpContext = 0,
                       PromptAnswer defaultAnswer = PromptAnswer::Yes);
    PromptAnswer yesNoCancel(const QString &text, const QString &caption, int helpContext = 0,
                             PromptAnswer defaultAnswer = PromptAnswer::Yes);
    PromptAnswer okCancel(const QString &text, const QString &caption, int helpContext = 0,
                          PromptAnswer defaultAnswer = PromptAnswer::Ok);

    //! The test aid for windows that are typed into (the logon window, the password
    //! change): the values a script gives for the next use of the window with
    //! this caption, or nothing when a person types them.
    virtual std::optional<QStringList> fill(const QString &windowCaption);

    //! Appends every question and beep, with its answer, to \a path (a test aid).
    void setLogFile(const QString &path) { m_logFile = path; }

    //! The process-wide service; without one set, questions are written to the
    //! log and get their default answer.
    static PromptService &instance();
    //! Replaces the process-wide service (not owned); nullptr restores the default.
    static void setInstance(PromptService *service);

protected:
    virtual PromptAnswer answer(const PromptRequest &request) = 0;
    virtual void doBeep() = 0;
    void log(const QString &line) const;

private:

    QString m_logFile;
};

} // namespace qv
