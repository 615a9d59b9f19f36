#pragma once

#include <QString>

namespace qv {

//! The delete confirmation ("Delete Confirmation", help 13200): the item's type
//! and text shown read-only, Yes and No with No the default. Only Yes confirms;
//! a box that cannot be shown counts as No.
class TconfirmDelete
{
public:
    static bool confirm(const QString &type, const QString &item);
};

} // namespace qv
