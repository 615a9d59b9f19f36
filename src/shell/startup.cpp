/*
 * Runs the program's start-up steps in a fixed order and reports how far they got as an Outcome.
 * The steps are the single-instance lock, the data-alias check of the command line, the data
 * modules, the hidden main window, the logon, and the work after logon. Each object is a
 * unique_ptr member built only after the ones it takes by reference: the report module follows the
 * data module, and the main window follows both session and data. The caller runs the event loop
 * only on Running, and exitCode turns any outcome into the process exit code.
 */
#include "startup.h"

#include "dataaliasmode.h"
#include "errorreport.h"
#include "mainform.h"

#include "engine/crwexception.h"
#include "engine/printsession.h"

#include "platform/clock.h"
#include "platform/instancelock.h"
#include "platform/paths.h"
#include "platform/promptservice.h"
#include "platform/registry.h"
#include "session/sessioncontext.h"
#include "settings/reportsettings.h"
#include "settings/userpreferences.h"
#include "store/datamodules.h"
#include "store/storeerror.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtDebug>

namespace qv {

Startup::Startup(QStringList arguments)
    : m_arguments(std::move(arguments))
    , m_session(std::make_unique<SessionContext>())
{}

Startup::~Startup()
{
    // The main window goes before the data modules it uses.
    m_mainForm.reset();
    // The report module's cursors sit on the data module's session, so it is released before
    // m_data; the lock and the session context outlive all three.
    m_reports.reset();
    m_data.reset();
}

// Only failures give 1: AlreadyRunning, DataAliasFailed and StoreFailed. A start that ends at
// logon without a user still gives 0.
int Startup::exitCode(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Running:
    case Outcome::DataAliasSet:
    case Outcome::NotLoggedOn: return 0;
    default: return 1;
    }
}

Startup::Outcome Startup::start()
{
    // 1. One copy per workstation.
    m_lock = std::make_unique<InstanceLock>(QStringLiteral("Quorvel"), Paths::instanceLockDirectory());
    // Only a lock held by another process stops start-up. A lock that cannot be taken at all is
    // logged, and the program then runs without that guard.
    switch (m_lock->tryAcquire()) {
    case InstanceLock::Result::HeldElsewhere:
        qInfo().noquote() << "another copy holds" << m_lock->filePath() << "; ending";
        PromptService::instance().error(QStringLiteral("Copy already running"), QStringLiteral("Startup Error"));
        return Outcome::AlreadyRunning;
    case InstanceLock::Result::Failed:
        qWarning().noquote() << "the single-instance lock" << m_lock->filePath() << "cannot be taken:" << m_lock->errorString()
                             << "; going on without it";
        break;
    case InstanceLock::Result::Acquired:
        qInfo().noquote() << "single-instance lock held at" << m_lock->filePath();
        break;
    }

    // 2. The command line.
    const std::optional<QString> aliasLocation = DataAliasMode::locationFrom(m_arguments);

    // 3. The data modules; outside data-alias mode, on the internal database.
    m_data = std::make_unique<TBaseData>();
    // In data-alias mode the session is never opened here, yet the data modules are still built on
    // it for the main window.
    if (!aliasLocation) {
        try {
            m_data->openSession();
        } catch (const StoreError &e) {
            // A store that is not configured gets its own message box, and any other store error
            // gets the general report. Either way start-up ends before any window exists.
            if (e.code() == StoreErrorCode::NotConfigured)
                showStoreErrorBox(QStringLiteral("GetAliasPath"), e);
            else
                reportError(e);
            return Outcome::StoreFailed;
        }
        qInfo().noquote() << "internal data:" << m_data->dataDirectory();
        QString fsName;
        const StoreLocation location = m_data->ownSession.location();
        // The warning applies only to SQLite locations found on a network file system, and it does
        // not stop start-up.
        if (location.kind() == StoreLocation::Kind::SQLite && isOnNetworkFileSystem(location.text(), &fsName))
            PromptService::instance().warning(
                QStringLiteral("The internal data folder %1 is on a network file system (%2).\n\nAn embedded database "
                               "there can be damaged when several workstations use it; workstations that share data "
                               "should use a PostgreSQL server.")
                    .arg(location.text(), fsName),
                QStringLiteral("Quorvel Internal Data"));
    }
    // Built on the data module's session, so it must come after m_data is made.
    m_reports = std::make_unique<TrptFormData>(m_data->ownSession);

    // 4. The main window, hidden.
    m_mainForm = std::make_unique<TMainForm>(*m_session, *m_data, Registry::user());

    // 5. Data-alias mode sets the location and ends.
    if (aliasLocation)
        return DataAliasMode::run(*aliasLocation) ? Outcome::DataAliasSet : Outcome::DataAliasFailed;

    // 6. Logon.
    if (!m_logon) {
        // Reached when setLogonStep was never called; NotLoggedOn then gives exit code 0.
        qInfo() << "no logon window in this build: start-up ends after opening the tables";
        return Outcome::NotLoggedOn;
    }
    bool loggedOn = false;
    // A StoreError from the logon step is reported and counts as no logon; any other exception
    // leaves start().
    try {
        loggedOn = m_logon->logOn(*m_data, *m_reports, *m_session, *m_mainForm);
    } catch (const StoreError &e) {
        reportError(e);
    }
    if (!loggedOn)
        return Outcome::NotLoggedOn;

    // 7. After logon; 8. FormCreate.
    afterLogon();
    m_mainForm->FormCreate();
    // FormCreate can leave the window not ready, and start-up then ends as NotLoggedOn rather than
    // Running.
    return m_mainForm->isReady() ? Outcome::Running : Outcome::NotLoggedOn;
}

void Startup::afterLogon()
{
    // Without a primary screen the session keeps the sizes it already had.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        m_session->screenWidth = screen->availableGeometry().width();
        m_session->screenHeight = screen->availableGeometry().height();
    }
    // The print engine is opened before rights are applied and settings are loaded; a failure to
    // open it is only logged.
    openPrintEngine();
    m_mainForm->applyRights();
    // Loaded in this order: fiscal constants, preferences, report headers, password aliases.
    Registry &registry = Registry::user();
    // The constants are read from the user registry and copied for the session against today's
    // date from Clock.
    m_session->constants = ReportSettings::loadConstants(registry).movedTo1990().sessionCopy(Clock::instance().today());
    // The session's current preferences go in with its preferences key, and the result replaces
    // them.
    m_session->preferences = UserPreferenceStore::loadPreferences(registry, m_session->preferencesKey(), m_session->preferences);
    m_session->headers = ReportSettings::loadHeaders(registry);
    ReportSettings::loadAliases(registry, m_session->passwordAliases);
}

void Startup::openPrintEngine()
{
    PrintSession &printing = PrintSession::instance();
    try {
        printing.PEOpenEngine();
        qInfo().noquote() << "print engine opened:" << printing.versionsText();
    } catch (const TcrwException &error) {
        // Reports say so when they need the engine and it still cannot be opened.
        qWarning().noquote() << "the print engine could not be opened:" << error.function << error.code;
    }
}

} // namespace qv
