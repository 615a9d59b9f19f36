/*
 * Translates a compiled record selection formula into an SQL WHERE condition with ? placeholders.
 * translateSelection splits the formula at its top-level ANDs with conjuncts, then has a
 * Translator turn each conjunct into a Fragment: SQL text plus the values for its placeholders, in
 * placeholder order. The Translator looks through single-expression sequences and formula
 * references. A conjunct holding any node it cannot express exactly yields nothing, and that
 * conjunct stays in the formula. Translated fragments are joined with AND, and their values are
 * appended in the same order.
 */
#include "printengine/formula/formulasql.h"

#include <optional>

namespace qv::pe {

namespace {

struct Fragment
{
    QString sql;
    QVariantList values;
};

class Translator
{
public:
    // Holds references to both arguments, so a Translator must not outlive them;
    // translateSelection keeps it local.
    Translator(const FormulaProgram &program, const SqlColumnNamer &column) : m_program(program), m_column(column) {}

    //! The single expression a formula's tree holds, or null.
    const FormulaNode *expressionOf(const FormulaNode *tree) const
    {
        if (!tree)
            return nullptr;
        // A sequence of several statements has no single expression and gives null; a formula
        // reference is followed to that formula's own tree.
        if (tree->kind == NodeKind::Sequence)
            return tree->kids.size() == 1 ? expressionOf(tree->kid(0)) : nullptr;
        if (tree->kind == NodeKind::FormulaRef)
            return expressionOf(m_program.tree(tree->slot));
        return tree;
    }

    std::optional<Fragment> translate(const FormulaNode *n, bool underNot, int depth = 0) const
    {
        n = expressionOf(n);
        // Past depth 200 translation gives up, and the caller treats the conjunct as
        // untranslatable.
        if (!n || depth > 200)
            return std::nullopt;
        switch (n->kind) {
        case NodeKind::Constant:
            // Only non-null boolean constants translate, to the always-true 1=1 or the
            // always-false 1=0.
            if (n->type != FormulaType::scalar(ValueKind::Boolean) || n->value.isNull())
                return std::nullopt;
            return Fragment{n->value.toBool() ? QStringLiteral("1=1") : QStringLiteral("1=0"), {}};
        case NodeKind::And:
        case NodeKind::Or: {
            auto a = translate(n->kid(0), underNot, depth + 1);
            // The right side is tried only if the left succeeded, and both must translate. Values
            // are concatenated left then right, matching the order of the placeholders in the
            // joined text.
            auto b = a ? translate(n->kid(1), underNot, depth + 1) : std::nullopt;
            if (!a || !b)
                return std::nullopt;
            return Fragment{QStringLiteral("(%1 %2 %3)").arg(a->sql, n->kind == NodeKind::And ? QStringLiteral("AND") : QStringLiteral("OR"), b->sql),
                            a->values + b->values};
        }
        case NodeKind::Unary: {
            // NOT is the only unary operator translated. It sets underNot for everything below it,
            // which makes each comparison under it guard against null columns.
            if (n->op != Op::Not)
                return std::nullopt;
            auto a = translate(n->kid(0), true, depth + 1);
            if (!a)
                return std::nullopt;
            return Fragment{QStringLiteral("NOT (%1)").arg(a->sql), a->values};
        }
        case NodeKind::Binary: return comparison(n, underNot);
        case NodeKind::In: return membership(n, underNot);
        default: return std::nullopt;
        }
    }

private:
    //! The column of a field node whose kind the database compares exactly.
    QString columnOf(const FormulaNode *n) const
    {
        if (n->kind != NodeKind::Field)
            return {};
        // slot indexes the program's field list; the field's declared kind decides whether the
        // column is used at all.
        const FieldUse &f = m_program.fields()[size_t(n->slot)];
        if (f.kind != ValueKind::Number && f.kind != ValueKind::Currency && f.kind != ValueKind::Date
            && f.kind != ValueKind::String)
            return {};
        // An empty namer, or a namer that returns empty text, keeps the comparison out of SQL.
        return m_column ? m_column(f) : QString();
    }

    //! The bound value of a constant that compares with a field of \a kind exactly.
    static std::optional<QVariant> bound(ValueKind fieldKind, const FormulaValue &v)
    {
        // Null, array and range constants are never bound. Numeric fields take number or currency
        // constants as doubles, date fields take only dates (so a date-time constant is refused),
        // and string fields take only strings.
        if (v.isNull() || v.isArray() || v.isRange())
            return std::nullopt;
        const bool numeric = fieldKind == ValueKind::Number || fieldKind == ValueKind::Currency;
        if (numeric && (v.kind() == ValueKind::Number || v.kind() == ValueKind::Currency))
            return QVariant(v.toNumber());
        if (fieldKind == ValueKind::Date && v.kind() == ValueKind::Date)
            return QVariant(v.toDate());
        if (fieldKind == ValueKind::String && v.kind() == ValueKind::String)
            return QVariant(v.text());
        return std::nullopt;
    }

    static QString guarded(const QString &column, const QString &test, bool underNot)
    {
        // A formula comparison with a null field is FALSE, so NOT of it is TRUE; in SQL both are
        // NULL. Example: NOT ({T.n} = 1) becomes NOT ((n IS NOT NULL AND n = ?)), which is TRUE
        // for a row whose n is null.
        return underNot ? QStringLiteral("(%1 IS NOT NULL AND %2)").arg(column, test) : test;
    }

    std::optional<Fragment> comparison(const FormulaNode *n, bool underNot) const
    {
        static const std::pair<Op, const char *> ops[] = {{Op::Eq, "="}, {Op::Ne, "<>"}, {Op::Lt, "<"},
                                                          {Op::Gt, ">"}, {Op::Le, "<="}, {Op::Ge, ">="}};
        const char *op = nullptr;
        // Each Op appears once in the table, so at most one entry matches.
        for (const auto &[o, text] : ops)
            if (o == n->op)
                op = text;
        if (!op)
            return std::nullopt;
        const FormulaNode *field = n->kid(0);
        const FormulaNode *constant = n->kid(1);
        QString opText = QLatin1String(op);
        // Example: 5 < {T.x} swaps to field x and constant 5 and writes x > ?, bound to 5. = and
        // <> need no mirroring.
        if (field->kind == NodeKind::Constant) {
            std::swap(field, constant);
            // The constant moved to the right: mirror the order comparisons.
            static const std::pair<const char *, const char *> mirror[] = {{"<", ">"}, {">", "<"}, {"<=", ">="}, {">=", "<="}};
            for (const auto &[from, to] : mirror)
                if (opText == QLatin1String(from)) {
                    opText = QLatin1String(to);
                    break;
                }
        }
        // After the swap the left side must be a field and the right a constant; two fields or a
        // computed side give up.
        if (constant->kind != NodeKind::Constant)
            return std::nullopt;
        const QString column = columnOf(field);
        if (column.isEmpty())
            return std::nullopt;
        const ValueKind kind = m_program.fields()[size_t(field->slot)].kind;
        if (kind == ValueKind::String && n->op != Op::Eq && n->op != Op::Ne)
            return std::nullopt; // orderings of text differ between databases and formulas
        const auto value = bound(kind, constant->value);
        if (!value)
            return std::nullopt;
        // One value is bound per comparison, for its single placeholder.
        return Fragment{guarded(column, QStringLiteral("%1 %2 ?").arg(column, opText), underNot), {*value}};
    }

    std::optional<Fragment> membership(const FormulaNode *n, bool underNot) const
    {
        const FormulaNode *set = n->kid(1);
        // The set must already be a constant: either a literal or one the checker computed.
        if (set->kind != NodeKind::Constant)
            return std::nullopt;
        const QString column = columnOf(n->kid(0));
        if (column.isEmpty())
            return std::nullopt;
        const ValueKind kind = m_program.fields()[size_t(n->kid(0)->slot)].kind;
        const QList<FormulaValue> &items = set->value.items();
        if (set->value.isRange()) {
            // A range becomes BETWEEN, inclusive at both ends, with low bound before high; string
            // ranges stay in the formula.
            if (kind == ValueKind::String || items.size() != 2)
                return std::nullopt;
            const auto low = bound(kind, items[0]);
            const auto high = bound(kind, items[1]);
            if (!low || !high)
                return std::nullopt;
            return Fragment{guarded(column, QStringLiteral("%1 BETWEEN ? AND ?").arg(column), underNot), {*low, *high}};
        }
        // Example: {T.n} in [1, null, 3] becomes n IN (?, ?) with 1 and 3. One item of the wrong
        // kind refuses the whole list.
        QVariantList values;
        for (const FormulaValue &item : items) {
            if (item.isNull())
                continue; // never equal in a formula
            const auto v = bound(kind, item);
            if (!v)
                return std::nullopt;
            values.append(*v);
        }
        // With no non-null items the test can never hold, so it is written as 1=0.
        if (values.isEmpty())
            return Fragment{QStringLiteral("1=0"), {}};
        QStringList marks;
        for (qsizetype i = 0; i < values.size(); ++i)
            marks.append(QStringLiteral("?"));
        return Fragment{guarded(column, QStringLiteral("%1 IN (%2)").arg(column, marks.join(QStringLiteral(", "))), underNot),
                        values};
    }

    const FormulaProgram &m_program;
    const SqlColumnNamer &m_column;
};

//! The AND conjuncts of a condition, in order.
void conjuncts(const Translator &t, const FormulaNode *n, std::vector<const FormulaNode *> &out, int depth = 0)
{
    const FormulaNode *e = t.expressionOf(n);
    // Nested ANDs are flattened left to right, so (a and b) and c gives a, b and c, and each part
    // can translate or fail on its own. Past depth 200 the remaining subtree is kept as one part.
    // A null e, from a sequence of several statements, is still pushed and counts as
    // untranslatable.
    if (e && e->kind == NodeKind::And && depth < 200) {
        conjuncts(t, e->kid(0), out, depth + 1);
        conjuncts(t, e->kid(1), out, depth + 1);
        return;
    }
    out.push_back(e);
}

} // namespace

SqlCondition translateSelection(const FormulaProgram &program, int formula, const SqlColumnNamer &column)
{
    SqlCondition result;
    const FormulaNode *tree = program.tree(formula);
    // A missing tree or a non-boolean result gives empty sql and complete false.
    if (!tree || program.resultType(formula) != FormulaType::scalar(ValueKind::Boolean))
        return result;
    Translator t(program, column);
    std::vector<const FormulaNode *> parts;
    conjuncts(t, tree, parts);
    QStringList sql;
    bool all = true;
    for (const FormulaNode *part : parts) {
        // A failing part is skipped and only marks the result incomplete; the parts that did
        // translate still narrow the rows.
        const auto f = part ? t.translate(part, false) : std::nullopt;
        if (!f) {
            all = false;
            continue;
        }
        sql.append(f->sql);
        result.values += f->values;
    }
    result.sql = sql.join(QStringLiteral(" AND "));
    // complete needs every part translated and at least one part. Example: {T.a} = 1 and
    // Len({T.s}) > 2 gives the fragment for a with the value 1, and complete false.
    result.complete = all && !sql.isEmpty();
    return result;
}

} // namespace qv::pe
