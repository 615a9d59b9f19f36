#pragma once

#include <QString>

#include <vector>

namespace qv::pe {

enum class TokenType : quint8 {
    End, Error, Number, Currency, String, DateTimeLiteral, Identifier,
    FieldRef, FormulaRef, ParameterRef,
    LParen, RParen, LBracket, RBracket, Comma, Semicolon, Assign,
    Plus, Minus, Star, Slash, Caret, Amp, Eq, Ne, Lt, Gt, Le, Ge
};

//! One token: where it lies in the text and what it holds. Identifiers keep
//! their text in lower case (keywords and names ignore case); strings hold
//! their value without quotes; references hold the text between the braces
//! without "@" or "?"; an Error token holds its message.
struct FormulaToken
{
    TokenType type = TokenType::End;
    int position = 0;
    int length = 0;
    double number = 0;     //!< Number, Currency; a date-time literal as its kind's seconds or day number
    int literalKind = 0;   //!< DateTimeLiteral: 1 date, 2 time, 3 date-time
    QString text;
};

//! Cuts a formula's text into tokens. Blanks, line ends and // comments
//! separate tokens; an unknown character, an unterminated string or
//! reference and a number too large for a double give an Error token, after
//! which scanning stops.
class FormulaScanner
{
public:
    //! All tokens of \a source, ending with an End or an Error token.
    static std::vector<FormulaToken> scan(const QString &source);
};

} // namespace qv::pe
