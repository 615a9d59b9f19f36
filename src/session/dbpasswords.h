#pragma once

#include <QList>
#include <QString>

namespace qv {

//! One database password alias: a name and its password kept scrambled; only
//! an enabled alias gives its password.
struct dbPasswordT
{
    enum Status { Set = 0, NotSet = 1, Damaged = 2 };

    QString name;
    QString scrambled;
    bool enabled = false;
    int status = NotSet;

    //! "Ok", "Not Set - empty", "Error - set but damaged".
    static QString statusText(int status);
};

//! The scrambled form of a password with its enabled flag: a 40-byte block
//! (slot 0 the length, + 128 when enabled; then the password's bytes; then a
//! filler rising by one), its bytes placed by a fixed permutation and written
//! as five base-241 groups, each closed by a random character of code 1 to 9.
namespace PasswordScrambler {

constexpr int kMaxBytes = 35;

struct Unscrambled
{
    QString password;
    bool enabled = false;
    int status = dbPasswordT::NotSet;
};

//! \a seed drives the filler start and the closing characters.
QString scramble(const QString &password, bool enabled, quint32 seed);
//! Seeded from the clock, in whole seconds.
QString scramble(const QString &password, bool enabled);
Unscrambled unscramble(const QString &text);
//! The password's UTF-8 bytes cut to 35 on a character boundary.
QByteArray passwordBytes(const QString &password);

} // namespace PasswordScrambler

//! The process-wide alias list: at most 50 aliases in a fixed order.
class dbPwrdFolderT
{
public:
    static constexpr int kMaxAliases = 50;

    QList<dbPasswordT> aliases;

    //! The password of the first alias with exactly this name; empty when there is
    //! none, it is not enabled, or its stored text is damaged.
    QString aliasPassword(const QString &name) const;
    //! The name at position \a k, or empty past the end.
    QString aliasName(int k) const;
    int count() const { return int(aliases.size()); }
};

} // namespace qv
