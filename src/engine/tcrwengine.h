#pragma once

// The report engine object: one report file, at most one open print job on
// it, and one working setup document, with everything the setup says about
// the report. Made to initialize a report, to verify a report's stored setup,
// or to run a report. Construction never fails: callers read ok and status.

#include "engine/crwcalls.h"
#include "engine/enginelog.h"
#include "engine/enginerecords.h"
#include "engine/inifile.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

namespace qv {

class EngineReportRecord;
class SetupProcessing;

class TcrwEngine : public TcrwCalls
{
public:
    static constexpr int maxTables = 50;
    static constexpr int maxSections = 64;
    static constexpr int maxListItems = 30; //!< restrictions, initialization code, views

    //! Makes the engine to initialize \a report from its report file; \a oldConfig
    //! is the report's previous stored setup, whose carried-over sections the new one keeps.
    static std::unique_ptr<TcrwEngine> forInitialisation(EngineReportRecord &report,
                                                         const iniFile *oldConfig = nullptr,
                                                         SetupProcessing *processing = nullptr);
    //! Makes the engine to verify \a report's stored setup.
    static std::unique_ptr<TcrwEngine> forVerification(EngineReportRecord &report,
                                                       SetupProcessing *processing = nullptr);
    //! Makes the engine to run the report at \a reportPath with a copy of \a runDoc.
    static std::unique_ptr<TcrwEngine> forRunning(const QString &reportPath, const iniFile &runDoc,
                                                  SetupProcessing *processing = nullptr);

    ~TcrwEngine() override;

    //! Builds the message of \a error: sets status (the error text alone with
    //! \a statusOnly) and, when \a show is asked and allowed, shows the error box.
    void reportError(const TcrwException &error, bool show, bool statusOnly);

    // --- Log lines of initialization
    enum LogKind { LogError = 0, LogWarning = 1, LogNotFound = 2, LogFound = 3, LogPlain = 4 };
    //! Writes a line into progressLog when there is one. Error lines clear ok
    //! also without a log. Kinds 0..3 have their prefix and colour; carriage
    //! returns, line feeds and tabs at the start stay in front of the prefix.
    void log(int kind, const QString &text, const QColor &colour = {}, bool bold = true, int size = 2,
             int linesBefore = 0, int linesAfter = 0, bool reset = false);
    //! Makes progressLog (replacing any before).
    EngineLog &createLog(const EngineLogSettings &settings);

    QString reportPath;
    EngineReportRecord *report = nullptr; //!< initialization and verification only; not owned
    iniFile *setupDoc = nullptr;          //!< the document read and written; not owned
    std::unique_ptr<iniFile> runDoc;      //!< running only: the private copy of the run document
    const iniFile *oldConfig = nullptr;   //!< initialization only: the previous stored setup
    std::unique_ptr<iniFile> formulaSections;
    bool ok = false;
    bool initialising = false;
    bool hasIniFormula = true;
    QString status;
    std::unique_ptr<EngineLog> progressLog;

    int TotalTables = 0, TotalParams = 0, ActiveParams = 0, TotalGroups = 0, ActiveGroups = 0;
    int TotalGraphs = 0, ActiveGraphs = 0, TotalSections = 0;

    std::vector<groupInfoT> groups;
    std::vector<graphInfoT> graphs;
    std::vector<paramInfoT> params;
    std::array<dbaseItemT, maxTables> tables{};
    std::array<sectionInfoT, maxSections> sections{};

    QStringList restrictions; //!< [Record Restrictions], at most maxListItems
    QStringList initCode;     //!< [Initialization Code], at most maxListItems
    QStringList views;        //!< [Run Options] view configurations, at most maxListItems

    // [Report], [Date Selection] and [Headers] values.
    bool SelectReportDates = false;
    bool UseSavedData = false;
    bool UseSavedDataLock = true;
    bool UseSavedRecordSelection = false;
    bool UseSavedRecordSelLock = true;
    bool UseSavedGroupSelection = false;
    bool UseSavedGroupSelLock = true;
    bool SortDetail = false;
    bool UseRecordSelect = false;
    QString SetupFormulaName, SelectListAlias, DetailSortFields, DetailSortNames, MacroListFormula;
    QString FromName, ToName, AsAtName, RestrictFormula, DateListFields, DateListNames, HeaderInfo;

    //! The name of the report's initialization formula.
    static QString iniFormulaName() { return QStringLiteral("Quorvel Ini"); }

private:
    TcrwEngine(pe::PrintEngine &engine, SetupProcessing *processing);
    void initialise();
    void verify();
    void run();
    //! Runs \a step with the constructors' failure handling.
    template<typename Step>
    void guarded(Step step);

    SetupProcessing &m_processing;
};

} // namespace qv
