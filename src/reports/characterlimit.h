#pragma once

#include "catalogue/reportdialogrules.h"

#include <QLineEdit>
#include <QValidator>

namespace qv {

//! Takes a text of at most a number of characters, counted as the store
//! counts them (a surrogate pair is one).
class CharacterLimit : public QValidator
{
public:
    CharacterLimit(int limit, QObject *parent) : QValidator(parent), m_limit(limit) {}
    State validate(QString &input, int &) const override
    {
        return ReportDialogRules::characterCount(input) <= m_limit ? Acceptable : Invalid;
    }

    //! Limits \a edit to \a limit characters (a character outside the basic
    //! plane takes two UTF-16 units) and shows \a text cut to them.
    static void apply(QLineEdit *edit, int limit, const QString &text)
    {
        edit->setMaxLength(2 * limit);
        edit->setValidator(new CharacterLimit(limit, edit));
        edit->setText(ReportDialogRules::leftCharacters(text, limit));
    }

private:
    int m_limit;
};

} // namespace qv
