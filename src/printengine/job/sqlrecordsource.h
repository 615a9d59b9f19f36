#pragma once

#include "printengine/formula/formulasql.h"
#include "printengine/job/recordsource.h"
#include "printengine/job/summaryplan.h"

#include <QList>
#include <QMutex>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <atomic>
#include <memory>
#include <vector>

namespace qv::pe {

class TableConnection;

//! The records of a report read from its database with one SQL query.
//!
//! The tables the slots use, and those the links between them pass through,
//! are read together: FROM the first of them, each further one joined on its
//! links (INNER or LEFT OUTER JOIN, as the link says), the tables named t0,
//! t1... in the query. A `query:` table is a sub-select. Tables the report
//! declares but nothing reads are left out. The tables must all be in one
//! database.
//!
//! Use: open() (connects and checks every used field against the schema),
//! then optionally setSelection() and setOrder(), then next() until false.
//! The query runs at the first next() (or start()).
//!
//! Values come as the field's type says: numbers as numbers, dates from
//! SQLite's "yyyy-MM-dd" texts or from PostgreSQL's dates, booleans from
//! 0/1, "t"/"f" or the database's booleans; a null stays a null of its kind.
//!
//! cancel() may come from any thread: it interrupts a running SQLite
//! statement (sqlite3_interrupt) or sends PostgreSQL a cancel request, and
//! next() then fails with isCancelled() true and errorCode() 0.
class SqlRecordSource : public RecordSource
{
public:
    //! \a slots: per slot of the run's FormulaProgram, the table and field it
    //! reads; \a kinds: the value kind of each slot (FieldUse::kind), or empty
    //! for the kind of each field's type.
    SqlRecordSource(const ReportDefinition &report, std::vector<SourceField> fields, std::vector<ValueKind> kinds = {});
    ~SqlRecordSource() override;
    SqlRecordSource(const SqlRecordSource &) = delete;
    SqlRecordSource &operator=(const SqlRecordSource &) = delete;

    //! Connects to the database and checks the used fields and the links'
    //! fields against its schema. False with error() and errorCode()
    //! (RunDatabaseError, RunSchemaError) on failure.
    bool open();

    //! Pushes the record selection formula \a formula of \a program down into
    //! the query's WHERE as far as it translates exactly (after open(), before
    //! the query runs). Returns what was pushed: complete means the rows the
    //! source gives are exactly the selected ones.
    //!
    //! A field's column takes part when the database compares it as formulas
    //! do: on PostgreSQL text and varchar columns for strings, integer, float
    //! and numeric columns for numbers, date columns for dates; on SQLite
    //! columns of text affinity for strings and dates (a date column holds
    //! "yyyy-MM-dd" texts, as SQLite has no date type; the column is compared
    //! as it is, so that its index serves) and integer or real columns for
    //! numbers. Other columns, and other drivers, stay in the formula.
    SqlCondition setSelection(const FormulaProgram &program, int formula);

    //! Whether the database orders the slot's values exactly as a sort in
    //! the run does (null smallest, texts by code point, numbers and dates by
    //! value). Known after open().
    bool canPushOrder(const SourceOrder &order) const;
    //! Asks the query for its rows in \a orders (after open(), before the
    //! query runs). False, and nothing changes, when one of them cannot be
    //! pushed exactly.
    bool setOrder(const QList<SourceOrder> &orders);

    //! Makes the query group and sum in the database (after open() and
    //! setSelection(), before the query runs): GROUP BY the keys of \a query,
    //! one row per group with the values SummaryQuery describes, which next()
    //! then gives (in no particular order). False, with the reason in \a why
    //! and nothing changed, when a column is not held so that the database
    //! groups, counts, sums or compares it exactly as a run does: texts and
    //! numbers by value in columns of their kind, dates in date columns (texts
    //! on SQLite), sums of numbers over integer columns only (so every order
    //! of adding gives the same), currency sums in ten-thousandths.
    bool setGrouping(const SummaryQuery &query, QString *why);
    bool isGrouped() const { return !m_groupSelect.isEmpty(); }

    //! Runs the query; next() calls it when it has not run yet. False on failure.
    bool start();

    bool next(std::vector<FormulaValue> &values) override;
    QString error() const override { return m_error; }
    int errorCode() const override { return m_errorCode; }
    void cancel() override;
    //! True after a cancel ended the reading (then errorCode() is 0).
    bool isCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

    //! The query that reads the rows (after open()), and its bound values.
    QString sql() const;
    QVariantList boundValues() const { return m_whereValues; }
    //! Rows read from the database so far.
    qint64 rowsFetched() const { return m_rowsFetched; }
    //! The Qt SQL driver of the database ("QSQLITE", "QPSQL"...), after open().
    QString driverName() const { return m_driverName; }

private:
    //! A column the query reads, with how the database holds it.
    struct Column
    {
        int table = -1;     //!< the report's table
        int field = -1;     //!< its field
        QString expression; //!< "t0.\"amount\""
        int typeId = 0;     //!< the column's QMetaType id as the driver gives it
        int sqlType = -1;   //!< the driver's type number (PostgreSQL: the type's OID)
    };

    void fail(int code, const QString &text);
    //! Checks the fields of the report table \a table that the run reads
    //! (\a fields) and makes their Columns.
    bool resolveTable(int table, int alias, const QList<int> &fields);
    const Column *column(int table, int field) const;
    //! Whether the database compares the column's values of \a kind exactly
    //! as formulas do (selection), and whether it orders them as a run sorts.
    bool comparesExactly(const Column &column, ValueKind kind) const;
    bool ordersExactly(const Column &column, ValueKind kind) const;
    QString readTableNames() const;

    const ReportDefinition m_report;
    std::vector<SourceField> m_slots;
    std::vector<ValueKind> m_kinds;
    std::unique_ptr<TableConnection> m_connection;
    QString m_driverName;
    bool m_postgres = false;
    bool m_sqlite = false;
    QList<int> m_readTables;          //!< report tables the query reads, in join order
    std::vector<Column> m_columns;    //!< the resolved columns
    std::vector<int> m_slotColumn;    //!< per slot: its Column, -1 when none
    QString m_from;
    QString m_where;
    QVariantList m_whereValues;
    QString m_orderBy;
    QStringList m_groupSelect;          //!< a grouped query's select list
    QStringList m_groupBy;
    std::vector<ValueKind> m_groupKinds; //!< per value of a grouped row
    std::unique_ptr<QSqlQuery> m_query;
    bool m_opened = false;
    bool m_started = false;
    bool m_finished = false;
    qint64 m_rowsFetched = 0;
    QString m_error;
    int m_errorCode = 0;

    // Cancel from another thread: the flag, and the native handles behind a
    // mutex so that closing cannot free them while a cancel uses them.
    std::atomic<bool> m_cancelled{false};
    QMutex m_cancelMutex;
    bool m_running = false; //!< a statement may be running (under m_cancelMutex)
    void *m_sqliteHandle = nullptr;
    void *m_pgCancel = nullptr;
};

} // namespace qv::pe
