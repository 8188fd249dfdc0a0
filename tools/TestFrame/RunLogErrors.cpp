/*
 * Sorts the error entries of a log into kinds known in advance and a remainder, and puts an entry
 * into words for the summary. ClassifyRunLogErrors joins the lines of an entry and tries the known
 * kinds on the joined text. LogEntryInWords works on a single entry and keeps no state besides its
 * compiled pattern.
 */
#include "RunLogErrors.h"

#include "LineMatch.h"

#include <regex>

namespace testframe
{

namespace
{
// The value of the attribute `name` in an XML line ("" when it has none).
std::string Attribute(const std::string& line, const std::string& name)
{
    // The leading space keeps a longer attribute name that merely ends in `name` from matching.
    const std::string key = " " + name + "=\"";
    const std::size_t begin = line.find(key);
    if (begin == std::string::npos)
        return {};
    const std::size_t end = line.find('"', begin + key.size());
    // A value whose closing quote is missing counts as no value.
    return end == std::string::npos ? std::string() : line.substr(begin + key.size(), end - begin - key.size());
}
} // namespace

std::string LogEntryInWords(const std::vector<std::string>& entry)
{
    // "CClass::Function (.\Folder\File.cpp:64)": where the DTM's code logged it.
    static const std::regex sourcePlace(R"([A-Za-z_][A-Za-z0-9_:<>~]*::[A-Za-z0-9_~<>]+ \(.*:[0-9]+\))");
    std::string words;
    for (const std::string& line : entry)
    {
        std::string said = line;
        // The whole line must match, so a source place quoted inside a longer message stays in the
        // words.
        if (std::regex_match(line, sourcePlace))
            continue;
        if (!line.empty() && line.front() == '<')
        {
            const std::string kind = Attribute(line, "communicationError");
            const std::string description = Attribute(line, "descriptor");
            // An XML line with neither attribute has nothing to tell and is left out.
            if (kind.empty() && description.empty())
                continue;
            said = kind + (kind.empty() || description.empty() ? "" : ": ") + description;
        }
        words += (words.empty() ? "" : "; ") + said;
    }
    return words.empty() ? std::string("an error entry of the DTM (--calls shows its lines)") : words;
}

RunLogErrors ClassifyRunLogErrors(const CLogWatcher& log, std::uintmax_t from)
{
    // The DTM logs some failures that it catches and handles, as a run
    // like this one meets them; each kind with the reason why.
    RunLogErrors result;
    // A reference into the result, so the numbers found below are stored where the caller gets
    // them.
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
        // The lines are joined first because the prefix may stand in a line other than the first.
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
                // The first kind that matches takes the entry, so it is counted once.
                break;
            }
        }
        if (!known)
            result.unexpected.push_back(entry);
    }
    return result;
}

} // namespace testframe
