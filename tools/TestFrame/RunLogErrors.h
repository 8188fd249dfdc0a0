// The error entries the DTM writes into its log in a test frame run, each
// sorted as a kind the run expects (with the reason why) or not expected.
//
// Pure reads of the log file, on the frame thread.
#pragma once

#include "LogWatcher.h"

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

namespace testframe
{

// The error entries the DTM wrote into its log in this run, each either of
// a kind the run expects (with the reason why) or not expected.
struct ExpectedLogError
{
    const char* what;
    std::regex pattern; // matched against the entry's lines, joined by "\n"
    const char* reason;
    std::vector<std::string> ids; // the first sub-match of each entry
};
struct RunLogErrors
{
    std::vector<std::vector<std::string>> entries;
    std::vector<ExpectedLogError> expected;
    std::vector<std::vector<std::string>> unexpected;
};
// Sorts the error entries the log `log` got after it reached `from` bytes.
RunLogErrors ClassifyRunLogErrors(const CLogWatcher& log, std::uintmax_t from);

} // namespace testframe
