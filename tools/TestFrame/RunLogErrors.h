// The error entries the DTM writes into its log in a test frame run, each
// sorted as a kind the run expects (with the reason why) or not expected.
//
// Pure reads of the log file, on the frame thread.
#pragma once

#include "LogWatcher.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testframe
{

// The error entries the DTM wrote into its log in this run, each either of
// a kind the run expects (with the reason why) or not expected.
struct ExpectedLogError
{
    const char* what;
    // An entry of the kind holds this text followed by a number, the
    // parameter's id, somewhere in its lines joined by "\n".
    std::string_view prefix;
    const char* reason;
    std::vector<std::string> ids; // the number of each entry
};
struct RunLogErrors
{
    std::vector<std::vector<std::string>> entries;
    std::vector<ExpectedLogError> expected;
    std::vector<std::vector<std::string>> unexpected;
};
// Sorts the error entries the log `log` got after it reached `from` bytes.
RunLogErrors ClassifyRunLogErrors(const CLogWatcher& log, std::uintmax_t from);

// An error entry as a field engineer reads it: its lines without the DTM's
// source places (a class's function with its source file and line), a
// communication error document told by its kind and description.
std::string LogEntryInWords(const std::vector<std::string>& entry);

} // namespace testframe
