#pragma once

#include <QStringList>

#include <memory>

namespace qv {

class InstanceLock;
class SessionContext;
class TBaseData;
class TMainForm;
class TrptFormData;

//! The logon step of start-up: shows the logon window (after first-run set-up
//! on an empty user table) and fills the session context; true when a user
//! logged on.
class LogonStep
{
public:
    virtual ~LogonStep() = default;
    virtual bool logOn(TBaseData &data, TrptFormData &reports, SessionContext &session, TMainForm &mainForm) = 0;
};

//! The program's start, in its fixed order: the single-instance lock, the
//! command line (data-alias mode), the data modules on the internal database,
//! the hidden main window, the logon, the steps after logon and FormCreate.
//! The first timer tick then shows the main window.
class Startup
{
public:
    enum class Outcome { Running, AlreadyRunning, DataAliasSet, DataAliasFailed, StoreFailed, NotLoggedOn };

    explicit Startup(QStringList arguments);
    ~Startup();

    //! Without a logon step no logon is possible: start-up ends after opening the tables.
    void setLogonStep(LogonStep *logon) { m_logon = logon; }

    //! Runs the steps up to the event loop. Running: the caller runs the event loop.
    Outcome start();
    //! The program's exit code for an outcome.
    static int exitCode(Outcome outcome);

    SessionContext &session() { return *m_session; }
    TBaseData *data() { return m_data.get(); }
    TMainForm *mainForm() { return m_mainForm.get(); }

private:
    void afterLogon();
    //! Opens the print engine and notes its versions in the program log.
    void openPrintEngine();

    QStringList m_arguments;
    LogonStep *m_logon = nullptr;
    std::unique_ptr<InstanceLock> m_lock;
    std::unique_ptr<SessionContext> m_session;
    std::unique_ptr<TBaseData> m_data;
    std::unique_ptr<TrptFormData> m_reports;
    std::unique_ptr<TMainForm> m_mainForm;
};

} // namespace qv
