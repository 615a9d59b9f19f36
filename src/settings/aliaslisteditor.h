#pragma once

#include "session/dbpasswords.h"

namespace qv {

//! The edits of the database alias window on a copy of the alias list. Each
//! edit that is refused returns the message for the window's status bar.
class AliasListEditor
{
public:
    explicit AliasListEditor(dbPwrdFolderT folder) : m_folder(std::move(folder)) {}

    const dbPwrdFolderT &folder() const { return m_folder; }
    int count() const { return m_folder.count(); }
    const dbPasswordT &alias(int i) const { return m_folder.aliases[i]; }

    //! Empty when another alias may be added.
    QString addRefusal() const;
    //! Appends an enabled alias without a password.
    QString add(const QString &name);
    QString rename(int i, const QString &name);
    void remove(int i);
    //! Scrambles the password again with the new flag (fresh filler).
    void setEnabled(int i, bool enabled);
    //! Both entries trimmed; refused when they differ, are blank, or take more
    //! UTF-8 bytes than the scrambled form keeps (which would cut the password).
    QString setPassword(int i, const QString &password, const QString &check);
    void move(int from, int to);

private:
    dbPwrdFolderT m_folder;
};

} // namespace qv
