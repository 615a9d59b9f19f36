/*
 * Navigates and edits one table row by row on top of a StoreSession, with FieldRef reading and
 * writing single fields of the current row. The cursor keeps one buffer of field values plus the
 * row id, and each move runs a fresh SELECT with LIMIT 1 keyed on the order field and the row id
 * of the buffered row, so no position is held in the database between calls. Editing goes from
 * Browse to Edit or Insert: setFieldValue checks and converts each value and marks it modified,
 * and post writes only the modified fields, reading the stored row back through RETURNING.
 * Statements are prepared once per SQL text and reused until the session reconnects. open and
 * close take and give back the table's shared or exclusive lock within the session's lock epoch.
 */
#include "tablecursor.h"

#include "sqldialect.h"
#include "storeerror.h"
#include "storesession.h"
#include "tablelocks.h"

#include <QSqlError>

namespace qv {

namespace {

// Quotes a table or column name through the dialect's static quoting so it can be built into SQL
// text.
QString q(const QString &identifier)
{
    return SqlDialect::quoted(identifier);
}

const QVariant &nullValue()
{
    // A function-local static, so fieldValue can hand out a reference to a null value when there
    // is no row.
    static const QVariant null;
    return null;
}

// Names a field type for the WrongType message of FieldRef::setString; a value not listed gives an
// empty name.
QString typeName(FieldType type)
{
    switch (type) {
    case FieldType::Text: return QStringLiteral("text");
    case FieldType::Memo: return QStringLiteral("memo");
    case FieldType::Short: return QStringLiteral("short integer");
    case FieldType::Long: return QStringLiteral("integer");
    case FieldType::Counter: return QStringLiteral("counter");
    case FieldType::Date: return QStringLiteral("date");
    case FieldType::Timestamp: return QStringLiteral("timestamp");
    case FieldType::Boolean: return QStringLiteral("boolean");
    }
    return {};
}

} // namespace

// --- FieldRef ---

QString FieldRef::name() const
{
    return m_cursor.m_table.fields[m_index].name;
}

QVariant FieldRef::value() const
{
    // Goes through typedValue, so a Timestamp still held as SQLite text comes back as a date-time.
    return m_cursor.typedValue(m_index);
}

bool FieldRef::isNull() const
{
    const QVariant &v = m_cursor.fieldValue(m_index);
    // An empty string also counts as null, because Text and Memo fields hold an empty string, not
    // a null, when cleared or fresh from insert.
    return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

QString FieldRef::asString() const
{
    // A null value gives an empty string whatever the type; otherwise booleans become True or
    // False, dates use ISO form, and time stamps are written to the second without a zone.
    const QVariant v = m_cursor.typedValue(m_index);
    if (v.isNull())
        return QString();
    switch (m_cursor.m_table.fields[m_index].type) {
    case FieldType::Boolean: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Date: return v.toDate().toString(Qt::ISODate);
    case FieldType::Timestamp: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    default: return v.toString();
    }
}

qint32 FieldRef::asInteger() const
{
    // Reads the raw buffer: a boolean gives 1 or 0, anything else goes through QVariant::toInt,
    // which yields 0 for null or non-numeric text.
    const QVariant &v = m_cursor.fieldValue(m_index);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    return v.toInt();
}

QDate FieldRef::asDate() const
{
    const QVariant v = m_cursor.typedValue(m_index);
    // A time stamp is cut to its date, so asDate works on both date kinds.
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

QDateTime FieldRef::asDateTime() const
{
    const QVariant v = m_cursor.typedValue(m_index);
    // A plain date becomes the start of that day.
    return v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
}

bool FieldRef::asBoolean() const
{
    // Reads the raw buffer; a null value gives false.
    return m_cursor.fieldValue(m_index).toBool();
}

// Turns text into the field's own kind before setFieldValue checks it; the switch picks the parse
// by the field type.
void FieldRef::setString(const QString &value)
{
    const FieldDef &f = m_cursor.m_table.fields[m_index];
    switch (f.type) {
    case FieldType::Text:
    case FieldType::Memo:
        m_cursor.setFieldValue(m_index, value);
        return;
    case FieldType::Boolean: {
        // Only the first letter counts, in either case: "true", "F" and "Tomato" are accepted,
        // "yes" and "1" throw WrongType, and an empty string clears the field.
        const QChar first = value.isEmpty() ? QChar() : value.at(0).toUpper();
        if (value.isEmpty())
            m_cursor.setFieldValue(m_index, QVariant());
        else if (first == u'T' || first == u'F')
            m_cursor.setFieldValue(m_index, first == u'T');
        else
            throw StoreError(StoreErrorCode::WrongType,
                             QStringLiteral("'%1' is not a value for the boolean field \"%2\"").arg(value, f.name),
                             {QStringLiteral("Table: %1").arg(m_cursor.m_table.fileName)});
        return;
    }
    default: {
        bool ok = false;
        // Every other type is parsed as a whole number after trimming: " 42 " stores 42, blank
        // text clears the field, and "4.5" throws. For Date, Timestamp and Counter fields the
        // number still goes to setFieldValue, whose checks then apply.
        const int number = value.trimmed().toInt(&ok);
        if (value.trimmed().isEmpty())
            m_cursor.setFieldValue(m_index, QVariant());
        else if (ok)
            m_cursor.setFieldValue(m_index, number);
        else
            throw StoreError(StoreErrorCode::WrongType,
                             QStringLiteral("'%1' is not a value for the %2 field \"%3\"").arg(value, typeName(f.type), f.name),
                             {QStringLiteral("Table: %1").arg(m_cursor.m_table.fileName)});
    }
    }
}

void FieldRef::setInteger(qint32 value)
{
    // The range checks for Short and Long happen in setFieldValue.
    m_cursor.setFieldValue(m_index, value);
}

void FieldRef::setDate(const QDate &value)
{
    // An invalid date clears the field instead of storing an invalid value.
    m_cursor.setFieldValue(m_index, value.isValid() ? QVariant(value) : QVariant());
}

void FieldRef::setDateTime(const QDateTime &value)
{
    m_cursor.setFieldValue(m_index, value.isValid() ? QVariant(value) : QVariant());
}

void FieldRef::setBoolean(bool value)
{
    m_cursor.setFieldValue(m_index, value);
}

void FieldRef::clear()
{
    m_cursor.setFieldValue(m_index, QVariant());
}

// --- TableCursor ---

TableCursor::TableCursor(StoreSession &session, const TableDef &table)
    : m_session(session)
    , m_table(table)
    , m_values(table.fields.size())
    , m_modified(table.fields.size(), false)
{
    // Positions of the order field and the row id field, -1 when the name is not a field; a
    // missing order field, or an order field that is the row id, makes moves order by row id
    // alone.
    m_orderIndex = table.fieldIndex(table.orderField);
    m_rowIdIndex = table.fieldIndex(table.rowIdField);
}

TableCursor::~TableCursor()
{
    try {
        close();
    } catch (...) {
        // a destructor must not throw; the locks go with the process at the latest
    }
}

void TableCursor::requireOpen() const
{
    if (m_state == State::Inactive)
        throw StoreError(StoreErrorCode::NotOpen, QStringLiteral("Table %1 is not open").arg(m_table.fileName));
}

void TableCursor::requireRow() const
{
    requireOpen();
    if (!m_hasRow)
        throw StoreError(StoreErrorCode::NoCurrentRow, QStringLiteral("Table %1 has no current row").arg(m_table.fileName));
}

void TableCursor::requireEditing() const
{
    // Guards every write to the buffer and every post; Browse and Inactive both throw.
    if (m_state != State::Edit && m_state != State::Insert)
        throw StoreError(StoreErrorCode::NotEditing,
                         QStringLiteral("Table %1 is not in edit or insert mode").arg(m_table.fileName));
}

void TableCursor::checkBrowseMode()
{
    // Moving away from a row being edited writes it when it was changed, as
    // every data-aware control expects; an untouched row is left as it was.
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    // Any modified field makes the move post first, so a post that throws stops the move and
    // leaves the cursor editing.
    if (std::find(m_modified.begin(), m_modified.end(), true) != m_modified.end())
        post();
    else
        cancel();
}

void TableCursor::open()
{
    // Opening a cursor that is already open does nothing.
    if (m_state != State::Inactive)
        return;
    m_session.ensureConnected(); // NotOpen when the session is closed
    m_session.tablePassword(m_table.fileName);
    // The lock kind is fixed at open; m_lockedExclusive remembers it so close releases the same
    // kind.
    if (m_exclusive)
        m_session.locks().acquireExclusive(m_table.sqlName);
    else
        m_session.locks().acquireShared(m_table.sqlName);
    m_lockedExclusive = m_exclusive;
    // The epoch taken here lets close tell these locks apart from those of a later opening of the
    // session.
    m_lockEpoch = m_session.lockEpoch();
    m_state = State::Browse;
    // When the first read throws, close releases the lock just taken, so a failed open holds
    // nothing.
    try {
        findFirst();
    } catch (...) {
        close();
        throw;
    }
}

void TableCursor::close()
{
    if (m_state == State::Inactive)
        return;
    // State is reset before the lock is released, so a second close returns early even when the
    // release throws.
    m_state = State::Inactive;
    m_hasRow = false;
    m_eof = m_bof = true;
    // The prepared statements are dropped along with the row.
    m_queries.clear();
    if (m_session.isOpen() && m_session.lockEpoch() == m_lockEpoch) { // not locks of a later opening
        if (m_lockedExclusive)
            m_session.locks().releaseExclusive(m_table.sqlName);
        else
            m_session.locks().releaseShared(m_table.sqlName);
    }
}

void TableCursor::setExclusive(bool exclusive)
{
    // While open, only a change of kind is refused; setting the same value is allowed.
    if (m_state != State::Inactive && exclusive != m_exclusive)
        throw StoreError(StoreErrorCode::Sql, QStringLiteral("Close table %1 before changing its exclusive use").arg(m_table.fileName));
    m_exclusive = exclusive;
}

void TableCursor::setFilter(const QString &text)
{
    // Parsing comes first, so a bad filter throws and leaves the old text and expression in place.
    FilterExpression parsed = FilterExpression::parse(text, m_table);
    m_filterText = text;
    m_filterExpr = std::move(parsed);
}

void TableCursor::setFiltered(bool on)
{
    // Only switches the filter on or off; the next move or read uses it, and the current row is
    // not read again.
    m_filtered = on;
}

QString TableCursor::whereClause() const
{
    // "1=1" gives every statement a WHERE it can extend with " AND ..." whether or not a filter is
    // active.
    return m_filtered && !m_filterExpr.isEmpty() ? QStringLiteral("(%1)").arg(m_filterExpr.sql()) : QStringLiteral("1=1");
}

QVariantList TableCursor::whereValues() const
{
    QVariantList values;
    // The dialect converts the filter's values, and they are bound first because the filter text
    // comes first in every WHERE built here.
    if (m_filtered && !m_filterExpr.isEmpty()) {
        for (const QVariant &v : m_filterExpr.bindValues())
            values << m_session.dialect().bindValue(v);
    }
    return values;
}

QString TableCursor::selectList() const
{
    // The row id always comes first, so result column 0 is the row id and field i is column i + 1,
    // as fetchInto reads them.
    QStringList columns{q(m_table.rowIdField)};
    for (const FieldDef &f : m_table.fields)
        columns << q(f.name);
    return columns.join(QStringLiteral(", "));
}

QSqlQuery &TableCursor::prepared(const QString &sql)
{
    // Statements are kept by their text: a new filter value changes only the
    // bound values, so the statement is prepared once and run many times.
    constexpr size_t kMostStatements = 64;
    // The whole cache is dropped when the connection was made again, since its statements belong
    // to the old connection, and when it reaches 64 texts, so many different statement texts
    // cannot grow it without bound. A reference returned earlier lasts only until such a clearing.
    if (m_generation != m_session.generation() || m_queries.size() >= kMostStatements) {
        m_queries.clear();
        m_generation = m_session.generation();
    }
    // operator[] makes an empty slot for new text, which is filled by preparing it on the session
    // once.
    std::unique_ptr<QSqlQuery> &slot = m_queries[sql];
    if (!slot)
        slot = std::make_unique<QSqlQuery>(m_session.prepare(sql, m_table.fileName));
    return *slot;
}

QVariant TableCursor::orderValue() const
{
    // Without a separate order field the row id itself is the sort key; otherwise the buffered
    // value is converted to its database form so it compares like the stored column.
    if (m_orderIndex < 0 || m_orderIndex == m_rowIdIndex)
        return m_rowId;
    return m_session.dialect().toDb(m_table.fields[m_orderIndex].type, m_values[m_orderIndex]);
}

bool TableCursor::fetchInto(QSqlQuery &query, bool finish)
{
    // No row leaves the buffer and position untouched and returns false; the caller decides what
    // reaching the end means.
    if (!query.next()) {
        if (finish)
            query.finish();
        return false;
    }
    m_rowId = query.value(0).toLongLong();
    const SqlDialect &dialect = m_session.dialect();
    for (int i = 0; i < m_table.fields.size(); ++i) {
        // Each value becomes the field's own kind and every modified mark is cleared, since the
        // buffer now equals the stored row.
        m_values[i] = dialect.fromDb(m_table.fields[i].type, query.value(i + 1));
        m_modified[i] = false;
    }
    if (finish)
        query.finish();
    m_hasRow = true;
    return true;
}

bool TableCursor::move(Move how)
{
    requireOpen();
    checkBrowseMode();
    // Next or Prior without a current row start from an end: Next becomes First and Prior becomes
    // Last.
    if ((how == Move::Next || how == Move::Prior) && !m_hasRow)
        how = how == Move::Next ? Move::First : Move::Last;

    const bool byRowOnly = m_orderIndex < 0 || m_orderIndex == m_rowIdIndex;
    const QString order = q(m_table.orderField);
    const QString row = q(m_table.rowIdField);
    const bool forward = how == Move::First || how == Move::Next;
    const QString direction = forward ? QString() : QStringLiteral(" DESC");
    // Both keys run in the same direction, so the pair of order value and row id is a total order
    // even when order values repeat; Last and Prior read it descending.
    const QString orderBy = byRowOnly ? row + direction : order + direction + QStringLiteral(", ") + row + direction;
    QString where = whereClause();
    QVariantList values = whereValues();
    // This is a keyset step from the buffered row. With order value 5 and row id 12, Next asks for
    // order > 5, or order = 5 with row id > 12, and takes the smallest; Prior asks the same with <
    // in descending order. The order value is bound twice for its two placeholders.
    if (how == Move::Next || how == Move::Prior) {
        const QString cmp = how == Move::Next ? QStringLiteral(">") : QStringLiteral("<");
        if (byRowOnly) {
            where += QStringLiteral(" AND %1 %2 ?").arg(row, cmp);
            values << m_rowId;
        } else {
            where += QStringLiteral(" AND (%1 %3 ? OR (%1 = ? AND %2 %3 ?))").arg(order, row, cmp);
            values << orderValue() << orderValue() << m_rowId;
        }
    }
    QSqlQuery &query = prepared(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT 1")
                                        .arg(selectList(), q(m_table.sqlName), where, orderBy));
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    m_session.exec(query, QStringLiteral("Find"), m_table.fileName);
    const bool found = fetchInto(query);
    // A row found by First sets only bof, by Last sets only eof, and by Next or Prior clears both.
    if (found) {
        m_bof = how == Move::First;
        m_eof = how == Move::Last;
    } else if (how == Move::First || how == Move::Last) {
        m_hasRow = false;
        m_eof = m_bof = true;
    } else if (how == Move::Next) {
        m_eof = true;
    } else {
        m_bof = true;
    }
    return found;
}

bool TableCursor::findFirst()
{
    return move(Move::First);
}

bool TableCursor::findNext()
{
    return move(Move::Next);
}

bool TableCursor::findPrior()
{
    return move(Move::Prior);
}

bool TableCursor::findLast()
{
    return move(Move::Last);
}

void TableCursor::next()
{
    move(Move::Next);
}

void TableCursor::prior()
{
    move(Move::Prior);
}

bool TableCursor::isEmpty()
{
    // Counts with the filter applied, so a filter that matches nothing makes the table empty.
    return recordCount() == 0;
}

void TableCursor::refresh()
{
    requireOpen();
    checkBrowseMode();
    // Without a row the cursor starts over from the first one.
    if (!m_hasRow) {
        findFirst();
        return;
    }
    // Reads the buffered row id again under the current filter; the filter values are bound first
    // and the row id last.
    QSqlQuery &query = prepared(QStringLiteral("SELECT %1 FROM %2 WHERE %3 AND %4 = ?")
                                                            .arg(selectList(), q(m_table.sqlName), whereClause(), q(m_table.rowIdField)));
    const QVariantList values = whereValues();
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    query.bindValue(values.size(), m_rowId);
    m_session.exec(query, QStringLiteral("Refresh"), m_table.fileName);
    if (fetchInto(query)) {
        m_eof = m_bof = false;
        return;
    }
    // The row is gone or filtered out: the next row takes its place, else the one before.
    if (!move(Move::Next) && !move(Move::Prior)) {
        m_hasRow = false;
        m_eof = m_bof = true;
    }
}

bool TableCursor::locate(const QString &fieldName, const QVariant &value)
{
    requireOpen();
    checkBrowseMode();
    const int index = m_table.fieldIndex(fieldName);
    if (index < 0)
        throw StoreError(StoreErrorCode::UnknownField, QStringLiteral("Table %1 has no field \"%2\"").arg(m_table.fileName, fieldName));
    const FieldDef &f = m_table.fields[index];
    const QVariant dbValue = m_session.dialect().toDb(f.type, value);
    // IS NULL is used for the other types because "= NULL" matches no row; Text and Memo still
    // bind their converted value with "= ?".
    const bool isNull = dbValue.isNull() && f.type != FieldType::Text && f.type != FieldType::Memo;
    const bool byRowOnly = m_orderIndex < 0 || m_orderIndex == m_rowIdIndex;
    // Ascending cursor order, so the first matching row in browse order is taken.
    const QString orderBy = byRowOnly ? q(m_table.rowIdField) : q(m_table.orderField) + QStringLiteral(", ") + q(m_table.rowIdField);
    const QString condition = isNull ? QStringLiteral("%1 IS NULL").arg(q(f.name)) : QStringLiteral("%1 = ?").arg(q(f.name));
    QSqlQuery &query = prepared(QStringLiteral("SELECT %1 FROM %2 WHERE %3 AND %4 ORDER BY %5 LIMIT 1")
                                   .arg(selectList(), q(m_table.sqlName), whereClause(), condition, orderBy));
    const QVariantList values = whereValues();
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    if (!isNull)
        query.bindValue(values.size(), dbValue);
    m_session.exec(query, QStringLiteral("Locate"), m_table.fileName);
    // No match leaves the cursor on the row it was on.
    if (!fetchInto(query))
        return false;
    m_eof = m_bof = false;
    return true;
}

int TableCursor::recordCount()
{
    requireOpen();
    QSqlQuery &query = prepared(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(q(m_table.sqlName), whereClause()));
    const QVariantList values = whereValues();
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    m_session.exec(query, QStringLiteral("RecordCount"), m_table.fileName);
    const int count = query.next() ? query.value(0).toInt() : 0;
    // The statement is finished after its one value, so the cached query is free for its next run.
    query.finish();
    return count;
}

void TableCursor::insert()
{
    requireOpen();
    checkBrowseMode();
    // Position and buffer are saved even when there is no row, so cancel can return to the empty
    // state.
    m_savedHasRow = m_hasRow; // cancel goes back to this row
    m_savedRowId = m_rowId;
    m_savedValues = m_values;
    for (int i = 0; i < m_values.size(); ++i) {
        const FieldType type = m_table.fields[i].type;
        // Text and Memo start as empty strings and the others as null. No field is marked, so
        // posting an untouched insert writes DEFAULT VALUES.
        m_values[i] = (type == FieldType::Text || type == FieldType::Memo) ? QVariant(QString()) : QVariant();
        m_modified[i] = false;
    }
    m_state = State::Insert;
}

void TableCursor::edit()
{
    requireRow();
    // Calling edit again while editing keeps the first saved copy, so cancel still returns to the
    // row as it was first read.
    if (m_state == State::Browse) {
        m_savedHasRow = m_hasRow; // cancel puts these back
        m_savedRowId = m_rowId;
        m_savedValues = m_values;
        m_state = State::Edit;
    }
}

void TableCursor::dropChanges()
{
    // Restores the buffer saved by insert or edit and returns to Browse without touching the
    // database.
    if (m_state == State::Insert || m_state == State::Edit) {
        m_hasRow = m_savedHasRow;
        m_rowId = m_savedRowId;
        m_values = m_savedValues;
        m_modified.fill(false);
        m_state = State::Browse;
    }
}

void TableCursor::cancel()
{
    // An insert needs no re-read: the saved buffer is the row as it was before the insert.
    const bool wasEditing = m_state == State::Edit;
    dropChanges(); // the changes are gone even if the re-read below fails
    if (wasEditing)
        refresh(); // the row as it is stored now
}

void TableCursor::post()
{
    write(nullptr);
}

bool TableCursor::postIfUnchanged(const QStringList &fields)
{
    return write(&fields);
}

bool TableCursor::write(const QStringList *unchangedFields)
{
    requireOpen();
    requireEditing();
    // Only an edit can be conditional; postIfUnchanged during an insert writes as post does and
    // returns true.
    const bool conditional = unchangedFields && m_state == State::Edit;
    const QStringList context{QStringLiteral("Table: %1").arg(m_table.fileName)};
    QStringList columns;
    QVariantList values;
    for (int i = 0; i < m_table.fields.size(); ++i) {
        const FieldDef &f = m_table.fields[i];
        // Counter fields are never written and unmodified fields are left out, so an edit sends
        // only the changed columns.
        if (f.type == FieldType::Counter || !m_modified[i])
            continue;
        columns << q(f.name);
        values << m_session.dialect().toDb(f.type, m_values[i]);
    }
    const QString row = q(m_table.rowIdField);
    // The condition of a conditional write: each named field still holds what was read.
    QString condition;
    QVariantList conditionValues;
    // With unchangedFields {"Price"} and Price read as 10, the update gets " AND "Price" = ?"
    // bound to 10; a row changed meanwhile to 12 no longer matches, so nothing is updated.
    if (conditional) {
        for (const QString &name : *unchangedFields) {
            const int index = m_table.fieldIndex(name);
            if (index < 0)
                throw StoreError(StoreErrorCode::UnknownField,
                                 QStringLiteral("Table %1 has no field \"%2\"").arg(m_table.fileName, name), context);
            const FieldDef &f = m_table.fields[index];
            // The comparison uses m_savedValues, the row as it was when editing began, not the new
            // values.
            const QVariant read = m_session.dialect().toDb(f.type, m_savedValues[index]);
            if (read.isNull()) {
                condition += QStringLiteral(" AND %1 IS NULL").arg(q(f.name));
            } else {
                condition += QStringLiteral(" AND %1 = ?").arg(q(f.name));
                conditionValues << read;
            }
        }
    }
    QSqlQuery *query = nullptr;
    if (m_state == State::Insert) {
        // RETURNING gives back the row as stored, its new number included, in the same request.
        const QString sql = columns.isEmpty()
                                ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING %2").arg(q(m_table.sqlName), selectList())
                                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                                      .arg(q(m_table.sqlName), columns.join(QStringLiteral(", ")),
                                           QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")),
                                           selectList());
        query = &prepared(sql);
    } else if (!columns.isEmpty()) {
        QStringList assignments;
        for (const QString &c : columns)
            assignments << c + QStringLiteral(" = ?");
        // The buffer already holds what was written; only the row's survival is asked back.
        query = &prepared(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?%4 RETURNING %3")
                              .arg(q(m_table.sqlName), assignments.join(QStringLiteral(", ")), row, condition));
        // Bind order follows the placeholders: the new values of SET, then the row id, then the
        // condition values.
        values << m_rowId << conditionValues;
    } else if (conditional) {
        // Nothing to write: only whether the row is still as it was read.
        query = &prepared(QStringLiteral("SELECT %2 FROM %1 WHERE %2 = ?%3").arg(q(m_table.sqlName), row, condition));
        values << m_rowId << conditionValues;
    }
    // With no query, as for an unconditional edit that changed nothing, the cursor simply returns
    // to Browse.
    if (query) {
        for (int i = 0; i < values.size(); ++i)
            query->bindValue(i, values[i]);
        m_session.exec(*query, QStringLiteral("Post"), m_table.fileName);
        // For an insert, the returned row fills the buffer with the new row id, counter and
        // defaults; for an update or select it only shows whether a row matched. The query is left
        // to finishWrite, which reads the rest and commits outside a transaction.
        const bool written = m_state == State::Insert ? fetchInto(*query, false) : query->next();
        m_session.finishWrite(*query, QStringLiteral("Post"), m_table.fileName);
        if (!written && conditional) {
            cancel(); // another user was first: the row as it is stored now
            return false;
        }
        // An unconditional write that matched no row throws and leaves the cursor in Edit with its
        // buffer.
        if (!written)
            throw StoreError(StoreErrorCode::RowDeleted, QStringLiteral("The row was deleted by another user"), context);
        // After a write the row is current; for an edit the buffer already holds what was written.
        m_hasRow = true;
        m_eof = m_bof = false;
    }
    m_state = State::Browse;
    m_modified.fill(false);
    return true;
}

void TableCursor::remove()
{
    // Removing during an insert only drops the new row, which is not stored yet.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    requireRow();
    // Pending edits are dropped, not written, before the delete.
    dropChanges();
    QSqlQuery &query = prepared(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                                                             .arg(q(m_table.sqlName), q(m_table.rowIdField)));
    query.bindValue(0, m_rowId);
    m_session.exec(query, QStringLiteral("Delete"), m_table.fileName);
    // Read before finish; zero rows affected throws RowDeleted and leaves the buffered row as it
    // was.
    const int affected = query.numRowsAffected();
    query.finish();
    if (affected == 0)
        throw StoreError(StoreErrorCode::RowDeleted, QStringLiteral("The row was deleted by another user"),
                         {QStringLiteral("Table: %1").arg(m_table.fileName)});
    // The neighbours are found from the deleted row's key still in the buffer: the next row, else
    // the one before, else none.
    if (!move(Move::Next) && !move(Move::Prior)) {
        m_hasRow = false;
        m_eof = m_bof = true;
    }
}

QVector<QVariantList> TableCursor::readRows(const QStringList &fields)
{
    // Reads the named fields of every row that passes the filter, in cursor order, without moving
    // the cursor or touching its buffer; each inner list follows the order of fields.
    requireOpen();
    QVector<int> indexes;
    QStringList columns;
    for (const QString &name : fields) {
        const int index = m_table.fieldIndex(name);
        if (index < 0)
            throw StoreError(StoreErrorCode::UnknownField, QStringLiteral("Table %1 has no field \"%2\"").arg(m_table.fileName, name));
        indexes << index;
        columns << q(m_table.fields[index].name);
    }
    const bool byRowOnly = m_orderIndex < 0 || m_orderIndex == m_rowIdIndex;
    const QString row = q(m_table.rowIdField);
    const QString orderBy = byRowOnly ? row : q(m_table.orderField) + QStringLiteral(", ") + row;
    // With no fields named only the row id is selected, so the result holds one empty list per
    // row, which still gives the row count.
    const QString select = columns.isEmpty() ? row : columns.join(QStringLiteral(", "));
    // Not kept among the prepared statements: it is run once per build, and a
    // query still holding rows would block the cursor's own.
    QSqlQuery query = m_session.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4")
                                            .arg(select, q(m_table.sqlName), whereClause(), orderBy),
                                        m_table.fileName);
    query.setForwardOnly(true);
    const QVariantList values = whereValues();
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    m_session.exec(query, QStringLiteral("Read"), m_table.fileName);
    const SqlDialect &dialect = m_session.dialect();
    QVector<QVariantList> rows;
    while (query.next()) {
        QVariantList values;
        values.reserve(indexes.size());
        for (int i = 0; i < indexes.size(); ++i) {
            const FieldDef &f = m_table.fields[indexes[i]];
            QVariant v = dialect.fromDb(f.type, query.value(i));
            // Time stamps are parsed here and not later, because these values leave the cursor and
            // never pass through typedValue.
            if (f.type == FieldType::Timestamp && v.typeId() == QMetaType::QString)
                v = SqlDialect::parseTimestamp(v.toString());
            values << v;
        }
        rows << values;
    }
    query.finish();
    return rows;
}

FieldRef TableCursor::field(const QString &name)
{
    const int index = m_table.fieldIndex(name);
    // Unknown names throw here, so a FieldRef is only ever built with a valid index.
    if (index < 0)
        throw StoreError(StoreErrorCode::UnknownField, QStringLiteral("Table %1 has no field \"%2\"").arg(m_table.fileName, name));
    return FieldRef(*this, index);
}

QString TableCursor::memo(const QString &name)
{
    return field(name).asString();
}

const QVariant &TableCursor::fieldValue(int index) const
{
    // With the table closed, or while browsing without a row, every field reads as null; during an
    // insert the fresh buffer is returned even when no row was current.
    if (m_state == State::Inactive || (!m_hasRow && m_state == State::Browse))
        return nullValue();
    return m_values[index];
}

QVariant TableCursor::typedValue(int index) const
{
    const QVariant &v = fieldValue(index);
    // Time stamps from SQLite stay text until they are read: most rows are read
    // for other fields, and turning text into a local time is not cheap.
    if (m_table.fields[index].type == FieldType::Timestamp && v.typeId() == QMetaType::QString)
        return SqlDialect::parseTimestamp(v.toString());
    return v;
}

void TableCursor::setFieldValue(int index, const QVariant &value)
{
    requireOpen();
    requireEditing();
    const FieldDef &f = m_table.fields[index];
    const QStringList context{QStringLiteral("Table: %1").arg(m_table.fileName)};
    // Counter values come only from the store, so any write to one throws, null included.
    if (f.type == FieldType::Counter)
        throw StoreError(StoreErrorCode::ReadOnlyField, QStringLiteral("The field \"%1\" is numbered by the store").arg(f.name), context);
    // Every value is made the field's own kind here, so both databases receive the same.
    const auto wrongType = [&] {
        return StoreError(StoreErrorCode::WrongType,
                          QStringLiteral("A %1 is not a value for the field \"%2\"").arg(QString::fromLatin1(value.typeName()), f.name),
                          context);
    };
    const int type = value.typeId();
    // Only integer kinds count as numbers; a double or text is refused for numeric and boolean
    // fields.
    const bool isNumber = type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt
                          || type == QMetaType::ULongLong || type == QMetaType::Short;
    QVariant stored;
    if (value.isValid() && !value.isNull()) {
        switch (f.type) {
        case FieldType::Text: {
            const QString text = value.toString();
            // Counts code points, not UTF-16 units: a surrogate pair adds 2 to size but holds one
            // low surrogate, so "a" followed by one emoji counts as 2 characters.
            const qsizetype characters = text.size() - std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLowSurrogate(); });
            if (characters > f.size)
                throw StoreError(StoreErrorCode::TooLong,
                                 QStringLiteral("The text for \"%1\" has %2 characters; the field takes at most %3")
                                     .arg(f.name)
                                     .arg(characters)
                                     .arg(f.size),
                                 context);
            stored = text;
            break;
        }
        case FieldType::Memo: stored = value.toString(); break;
        case FieldType::Short:
        case FieldType::Long: {
            if (!isNumber)
                throw wrongType();
            const qlonglong number = value.toLongLong();
            // Short takes -32768 to 32767 and Long the 32-bit range: 40000 fits Long but throws
            // for Short.
            const qlonglong low = f.type == FieldType::Short ? -32768 : INT32_MIN;
            const qlonglong high = f.type == FieldType::Short ? 32767 : INT32_MAX;
            if (number < low || number > high)
                throw StoreError(StoreErrorCode::WrongType,
                                 QStringLiteral("%1 does not fit the field \"%2\"").arg(number).arg(f.name), context);
            stored = int(number);
            break;
        }
        case FieldType::Boolean:
            if (type == QMetaType::Bool)
                stored = value.toBool();
            else if (isNumber && (value.toLongLong() == 0 || value.toLongLong() == 1))
                stored = value.toLongLong() == 1;
            else
                throw wrongType();
            break;
        case FieldType::Date:
            if (type == QMetaType::QDate)
                stored = value.toDate();
            else if (type == QMetaType::QDateTime)
                stored = value.toDateTime().toLocalTime().date();
            else
                throw wrongType();
            break;
        case FieldType::Timestamp:
            if (type == QMetaType::QDateTime)
                stored = value.toDateTime();
            else if (type == QMetaType::QDate)
                stored = value.toDate().startOfDay();
            else
                throw wrongType();
            break;
        case FieldType::Counter: break;
        }
    } else if (f.type == FieldType::Text || f.type == FieldType::Memo) {
        stored = QString();
    }
    // The field is marked modified even when the value equals the old one, so post writes it.
    m_values[index] = stored;
    m_modified[index] = true;
}

Bookmark TableCursor::bookmark() const
{
    // A bookmark holds only the row id; without a current row it stays invalid.
    Bookmark b;
    if (m_hasRow) {
        b.valid = true;
        b.rowId = m_rowId;
    }
    return b;
}

bool TableCursor::gotoBookmark(const Bookmark &bookmark)
{
    requireOpen();
    // An invalid bookmark returns false before any pending edit is posted.
    if (!bookmark.valid)
        return false;
    checkBrowseMode();
    QSqlQuery &query = prepared(QStringLiteral("SELECT %1 FROM %2 WHERE %3 AND %4 = ?")
                                                            .arg(selectList(), q(m_table.sqlName), whereClause(), q(m_table.rowIdField)));
    const QVariantList values = whereValues();
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    query.bindValue(values.size(), bookmark.rowId);
    m_session.exec(query, QStringLiteral("GotoBookmark"), m_table.fileName);
    // A row deleted or filtered out since the bookmark was taken gives false and leaves the cursor
    // where it was.
    if (!fetchInto(query))
        return false;
    m_eof = m_bof = false;
    return true;
}

} // namespace qv
