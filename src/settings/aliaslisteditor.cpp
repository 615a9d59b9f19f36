/*
 * Applies the alias window's edits to its own copy of a dbPwrdFolderT, which the caller reads back
 * through folder(). Each edit that returns a QString gives an empty string on success and the
 * refusal text otherwise. Passwords are held only in scrambled form, so every change of password
 * or enabled flag goes through PasswordScrambler.
 */
#include "aliaslisteditor.h"

namespace qv {

namespace {
const QString kBlank = QStringLiteral("Sorry, blank entries not allowed");
}

QString AliasListEditor::addRefusal() const
{
    // Refuses at kMaxAliases or above, so add() can never grow the list past it.
    if (m_folder.count() >= dbPwrdFolderT::kMaxAliases)
        return QStringLiteral("Sorry, entry max (%1) reached").arg(dbPwrdFolderT::kMaxAliases);
    return QString();
}

QString AliasListEditor::add(const QString &name)
{
    if (const QString refusal = addRefusal(); !refusal.isEmpty())
        return refusal;
    if (name.trimmed().isEmpty())
        return kBlank;
    // A new alias holds a scrambled empty password and is enabled, with status NotSet until
    // setPassword succeeds.
    m_folder.aliases.append({name.trimmed(), PasswordScrambler::scramble(QString(), true), true, dbPasswordT::NotSet});
    return QString();
}

QString AliasListEditor::rename(int i, const QString &name)
{
    if (name.trimmed().isEmpty())
        return kBlank;
    m_folder.aliases[i].name = name.trimmed();
    return QString();
}

void AliasListEditor::remove(int i)
{
    m_folder.aliases.removeAt(i);
}

void AliasListEditor::setEnabled(int i, bool enabled)
{
    dbPasswordT &alias = m_folder.aliases[i];
    // The enabled flag is part of the scrambled form, so the password is recovered and scrambled
    // again. Status is read back from the new form rather than kept.
    const PasswordScrambler::Unscrambled u = PasswordScrambler::unscramble(alias.scrambled);
    alias.scrambled = PasswordScrambler::scramble(u.password, enabled);
    alias.enabled = enabled;
    alias.status = PasswordScrambler::unscramble(alias.scrambled).status;
}

QString AliasListEditor::setPassword(int i, const QString &password, const QString &check)
{
    const QString first = password.trimmed();
    const QString second = check.trimmed();
    if (first != second)
        return QStringLiteral("Sorry, passwords must be the same");
    if (first.isEmpty())
        return QStringLiteral("Sorry, password cannot be blank");
    // Counts UTF-8 bytes, not characters: a password of ten é letters takes twenty bytes.
    if (first.toUtf8().size() > PasswordScrambler::kMaxBytes) // the stored form would cut it
        return QStringLiteral("Sorry, password too long: at most %1 bytes (letters such as \u00e9 take two)")
            .arg(PasswordScrambler::kMaxBytes);
    dbPasswordT &alias = m_folder.aliases[i];
    alias.scrambled = PasswordScrambler::scramble(first, alias.enabled);
    alias.status = dbPasswordT::Set;
    return QString();
}

void AliasListEditor::move(int from, int to)
{
    // QList::move needs valid indices, so equal or out-of-range indices make this do nothing.
    if (from != to && from >= 0 && to >= 0 && from < count() && to < count())
        m_folder.aliases.move(from, to);
}

} // namespace qv
