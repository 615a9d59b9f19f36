#pragma once

#include <QStringList>

#include <optional>

//! What the catalogue commands take besides their words.
struct CatalogueArguments
{
    std::optional<QString> group;       //!< --group: a report group key, or PRIVATE for the user's own
    std::optional<QString> description; //!< --description: the new report's name
    std::optional<bool> keepOld;        //!< --keep-old (true) or --discard-old (false)
};

//! Runs a "catalogue" command as the Report Centre's reports tree would for
//! the user who logs on first (name and password from the terminal or
//! standard input): "list" the reports the user sees, "add FILE" a report to a
//! group and initialize it, "init NUMBER|DESCRIPTION" re-initialize one,
//! "status" judge every report without initializing. Returns the exit code.
int runCatalogueCommand(const QStringList &args, const CatalogueArguments &arguments);
