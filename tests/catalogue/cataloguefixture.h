#pragma once

// A fresh store with the catalogue's tables open, a fresh print session,
// prompts answered from a script, and report files in the scratch folder.

#include "engine/initprocessing.h"
#include "platform/scriptedpromptservice.h"
#include "store/storefixture.h"
#include "store/tablecursor.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace qv::test {

class CatalogueFixture : public StoreFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    //! A copy of a sample report in the scratch folder, modified at \a modified.
    QString reportFile(const QString &name, const QDateTime &modified = defaultFileTime());
    static QDateTime defaultFileTime() { return QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30)); }
    //! The stored setup that initializing \a path gives (without the marker).
    QString initialisedSetup(const QString &path);

    struct Row
    {
        QString description = QStringLiteral("Report");
        QString group = QStringLiteral("Sales");
        QString file;
        bool current = false;
        QString configuration;
        QDateTime stamp;
        bool disabled = false;
    };
    //! Inserts \a row into the report table; answers its "Validation #".
    int addReport(const Row &row);
    //! Moves the report cursor to row \a number.
    void at(int number);
    //! Makes every write of a non-empty "Configuration" fail in the store.
    void failConfigurationWrites();

    ScriptedPromptService prompts;
    IniProcessing processing;
    std::unique_ptr<TableCursor> reports;
    std::unique_ptr<TableCursor> groups;
    std::unique_ptr<TableCursor> links;
};

} // namespace qv::test
