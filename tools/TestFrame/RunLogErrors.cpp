#include "RunLogErrors.h"

#include "LineMatch.h"

namespace testframe
{

RunLogErrors ClassifyRunLogErrors(const CLogWatcher& log, std::uintmax_t from)
{
    // The DTM logs some failures that it catches and handles, as a run
    // like this one meets them; each kind with the reason why.
    RunLogErrors result;
    std::vector<ExpectedLogError>& expected = result.expected;
    expected.push_back({"\"No commands to write parameter with ID n\"",
                        "No commands to write parameter with ID ",
                        "the DTM offers a process channel for each process value and looks for its HART write "
                        "command; read-only values (the parameters listed) have none, which the command selector "
                        "logs, and the channel is read-only",
                        {}});
    expected.push_back({"\"No commands to read parameter with ID n\"",
                        "No commands to read parameter with ID ",
                        "a HART command of a process channel carries the write-only value (the parameters listed: the "
                        "protect code), which gets a channel of its own; it has no read command, which the command "
                        "selector logs",
                        {}});
    result.entries = log.ErrorsFrom(from);
    for (const std::vector<std::string>& entry : result.entries)
    {
        std::string text;
        for (const std::string& line : entry)
            text += (text.empty() ? "" : "\n") + line;
        bool known = false;
        for (ExpectedLogError& kind : expected)
        {
            std::string_view id;
            if (SearchNumberAfter(text, kind.prefix, id))
            {
                kind.ids.emplace_back(id);
                known = true;
                break;
            }
        }
        if (!known)
            result.unexpected.push_back(entry);
    }
    return result;
}

} // namespace testframe
