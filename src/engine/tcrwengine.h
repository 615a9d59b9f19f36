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
#include <optional>
#include <utility>
#include <vector>

namespace qv {

class EngineReportRecord;
class SetupProcessing;

class TcrwEngine : public TcrwCalls
{
public:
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
    //! The colours of log lines: errors red, warnings maroon, not found navy,
    //! found blue; plain lines take the colour their rule gives.
    struct LogColour
    {
        static inline const QColor black{0, 0, 0};
        static inline const QColor blue{0, 0, 0xFF};
        static inline const QColor navy{0, 0, 0x80};
        static inline const QColor maroon{0x80, 0, 0};
        static inline const QColor red{0xFF, 0, 0};
    };
    //! Writes a line into progressLog when there is one. Error lines clear ok
    //! also without a log. Kinds 0..3 have their prefix and colour; carriage
    //! returns, line feeds and tabs at the start stay in front of the prefix.
    void log(int kind, const QString &text, const QColor &colour = {}, bool bold = true, int size = 2,
             int linesBefore = 0, int linesAfter = 0, bool reset = false);
    //! Makes progressLog (replacing any before).
    EngineLog &createLog(const EngineLogSettings &settings);
    //! Builds status from \a error (reportError, neither shown nor status only)
    //! and logs it as an error line: how a print engine failure inside a
    //! setup rule is reported before processing goes on.
    void logEngineError(const TcrwException &error);

    // --- The grammar of setup values (setupgrammar.cpp)
    //! Reads \a key of \a section with getString (default empty, \a capacity)
    //! and logs, plain black, key "=" value, or key "=<not found>" when empty.
    //! Answers the value.
    QString logValue(const QString &section, const QString &key, int capacity);
    //! "1"/"Y"/"0"/"N" (either case) give true/false with an "Ok" line; empty
    //! gives \a defaultValue with a Not found line; anything else an Error
    //! line and \a defaultValue.
    bool parseFlag(const QString &value, const QString &what, bool defaultValue);
    enum RefFlag { RefMandatory = 1, RefFormulaOnly = 2, RefGroupContext = 4 };
    //! Resolves a formula reference "{@name}" or a section reference
    //! "[section]"; valid ones leave the referenced text in scratch. \a flags
    //! are RefFlag bits; with RefGroupContext, \a group is the group (an
    //! element of groups) whose ByListFormula the reference sets.
    bool resolveRef(const QString &value, const QString &what, int flags, groupInfoT *group = nullptr);
    //! Reads a list formula's \a text into \a fields and \a names (items
    //! joined by character 127), checking each line's code (or, in
    //! \a summaryMode, its summary keyword and field).
    void parseList(const QString &text, QString &fields, QString &names, bool summaryMode);
    //! Splits each item of \a list at "~~" into \a first and \a second.
    static void splitNames(const QString &list, QString &first, QString &second, bool caretMode);
    //! Checks \a code with the print engine as the text of the job's "Quorvel
    //! Ini" formula, after variableDeclarations() when \a withDeclarations.
    //! False with the engine's error text in \a error.
    bool checkCode(const QString &code, bool withDeclarations, QString &error);
    //! The summary keywords of group sort lists and their numbers (Sum 1 ...
    //! PopulationStdDev 10): the number of the keyword \a code begins with
    //! (followed by a space or "("), 0 when none.
    static int summaryKeyword(QStringView code);

    // --- The run's variables (setupvariables.cpp)
    //! The declaration-only form of the setup formula's variables and group
    //! arrays: "BeforeReadingRecords; DateVar qvFromDate; ...".
    static QString variableDeclarations();

    // --- What the report contains (introspection.cpp)
    //! Fills sections (TotalSections records) from the job and adds every
    //! section's graphs to TotalGraphs.
    void scanSections();
    //! Fills tables (TotalTables records) from the report; logs "Reading table
    //! info from report" and "\tOk", or the failure as an error line.
    void readTables();
    //! Fills params (TotalParams records) from the report and sets ActiveParams.
    void readParams();
    //! Reads the options of the first ActiveGroups groups by their groupNo.
    void readGroupOptions();
    //! Reads the information of the first ActiveGraphs graphs by their graphNo.
    void readGraphInfo();
    //! Where graph \a graphNo lies: the section's index and the position in
    //! it; nothing when the report has fewer graphs.
    std::optional<std::pair<int, int>> graphPosition(int graphNo) const;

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

    //! The arrays grow with the report: whoever sets a count (TotalSections,
    //! TotalTables, TotalParams, ActiveGroups, ActiveGraphs) from the print
    //! engine or from a stored setup also sizes its array to it.
    std::vector<groupInfoT> groups;   //!< the active groups first, in access-list order
    std::vector<graphInfoT> graphs;   //!< the accessible graphs first, in access-list order
    std::vector<paramInfoT> params;
    std::vector<dbaseItemT> tables;
    std::vector<sectionInfoT> sections;

    std::vector<restrictionItemT> restrictions; //!< [Record Restrictions], at most maxListItems
    std::vector<restrictionItemT> initCode;     //!< [Initialization Code], at most maxListItems
    std::vector<viewConfigT> views;             //!< [Run Options], at most maxListItems

    //! The text a valid resolveRef() referred to.
    QString scratch;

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
