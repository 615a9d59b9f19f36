#pragma once

// The variables of a report's setup formula: the one table of their declaring
// keywords and names, in the order the formula writes them, and the six group
// arrays with the variable that picks one element of each.

#include <span>

namespace qv::setup {

struct SetupVariable
{
    const char *keyword; //!< "DateVar ", "StringVar ", ... with its trailing blank
    const char *name;    //!< "qvFromDate", ...
};

//! The 33 variables in the order the setup formula writes them.
std::span<const SetupVariable> setupVariables();

struct GroupVariable
{
    const char *name;      //!< the variable of the first active group: "qvGroupBy", ...
    const char *arrayName; //!< one element per report group: "qvGroupByA", ...
};

//! The six group arrays in the order the setup formula writes them.
std::span<const GroupVariable> groupVariables();

} // namespace qv::setup
