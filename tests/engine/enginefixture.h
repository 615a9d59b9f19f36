#pragma once

// What the engine tests share: a catalogue record kept in memory, setup
// processing whose steps a test writes, and report files with an
// initialization formula of the test's own.

#include "engine/inifile.h"
#include "engine/reportrecord.h"
#include "engine/setupprocessing.h"
#include "engine/tcrwengine.h"
#include "platform/scriptedpromptservice.h"

#include <QString>
#include <QStringList>

#include <initializer_list>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qv::test {

//! The character that joins the items of a stored list.
inline const QChar del(127);
//! \a items joined as a stored list.
inline QString joined(std::initializer_list<QString> items)
{
    return QStringList(items).join(del);
}

//! A catalogue record kept in memory.
class MemoryRecord : public EngineReportRecord
{
public:
    explicit MemoryRecord(QString file, const QString &config = {}) : m_file(std::move(file)), m_doc(config) {}
    QString reportFile() const override { return m_file; }
    iniFile &configDoc() override { return m_doc; }
    void setConfigDoc(const iniFile &doc) override { m_doc = doc; }
    QString status() const override { return m_status; }
    void setStatus(const QString &status) override { m_status = status; }

private:
    QString m_file;
    iniFile m_doc;
    QString m_status;
};

//! A test on a fresh print session, with prompts the test answers.
class EngineSessionTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    ScriptedPromptService prompts;
};

//! Runs a test's own step where initialization processing would run: with
//! the report's job open and setupDoc holding its initialization formula.
//! The formula sections are extracted as the program extracts them.
class StepProcessing : public SetupProcessing
{
public:
    explicit StepProcessing(std::function<void(TcrwEngine &)> step) : m_step(std::move(step)) {}
    std::optional<iniFile> formulaSections(QStringView formulaText) override;
    bool processInit(TcrwEngine &engine) override;
    bool loadStoredSetup(TcrwEngine &engine) override;

private:
    std::function<void(TcrwEngine &)> m_step;
};

//! The sales report of reportfixture.h with \a iniText as its "Quorvel Ini"
//! formula (none at all when \a iniText is null), written as \a name.
QString salesReportWithIni(const QString &name, const QString &iniText);
//! The same report text, not written.
QString salesReportTextWithIni(const QString &iniText);

//! Runs \a step on an engine made for initializing \a reportFile, with its
//! job open, ok true, a log (a TextLog) made and setupDoc the report's
//! formula. Answers the engine after its job has closed again. Prompts
//! (a report without formula) must be answered by the caller's prompt service.
std::unique_ptr<TcrwEngine> withOpenReport(const QString &reportFile, const std::function<void(TcrwEngine &)> &step,
                                           MemoryRecord *record = nullptr);

} // namespace qv::test
