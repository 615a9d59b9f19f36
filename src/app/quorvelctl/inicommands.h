#pragma once

#include <QStringList>

//! Runs an "ini" command (ini check [FILE|-]): parses the INI text of FILE, or
//! of standard input for "-" or no FILE, and prints the document as stored,
//! then the lines parsing dropped and why; with \a storedOnly, only the stored
//! text, byte for byte. Returns the exit code.
int runIniCommand(const QStringList &args, bool storedOnly);
