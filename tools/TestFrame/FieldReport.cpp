/*
 * Gathers what happens to a device during a run and writes it to the console as a short report.
 * Uploaded, Changed, Reloaded and Reply add to lists in the order of the calls, and ConnectLine
 * keeps the identity taken from a log line. The Write methods only read this state, so each
 * reports what has been recorded by the time it is called. Values are found again by their exact
 * names, "tag" and "damping", so the recording calls must use the same spelling.
 */
#include "FieldReport.h"

#include "ComText.h"
#include "ResponseCodes.h"

#include <cstdio>

namespace testframe
{

void CFieldReport::ConnectLine(const std::string& line)
{
    unsigned polling = 0, manufacturer = 0, type = 0, id = 0;
    // sscanf must fill all four numbers; any other line leaves the stored identity alone.
    // Manufacturer 0x26 and device type 0x8a come out as 38 and 138, while the device id stays
    // hexadecimal with at least six digits.
    if (std::sscanf(line.c_str(), "command 0 at polling address %u: manufacturer 0x%x, device type 0x%x, device id 0x%x;",
                    &polling, &manufacturer, &type, &id) != 4)
        return;
    // With all four 32-bit values at their largest the text has 97 characters, so it fits.
    char text[128];
    std::snprintf(text, sizeof(text), "manufacturer %u, device type %u, device id 0x%06X, polling address %u",
                  manufacturer, type, id, polling);
    m_wireIdentity = text;
}

void CFieldReport::Uploaded(const std::string& what, const std::string& value)
{
    m_uploaded.push_back({what, value});
}

void CFieldReport::Changed(const std::string& what, const std::string& before, const std::string& after,
                           const std::string& how)
{
    m_changes.push_back({what, before, after, how});
}

void CFieldReport::Reloaded(const std::string& what, const std::string& value)
{
    m_reloaded.push_back({what, value});
}

bool CFieldReport::Reply(int command, unsigned status)
{
    bool known = false;
    // Each status has one entry, in order of first appearance, which also keeps the command that
    // first brought it.
    for (Status& seen : m_statuses)
        if (seen.status == status)
        {
            ++seen.replies;
            known = true;
        }
    if (!known)
        m_statuses.push_back({status, command, 1});
    // True only for a non-zero status that differs from the reply before. The sequence 0, 0x40,
    // 0x40, 0, 0x40 gives true at the second and fifth reply: a return to 0 is not reported, but
    // it makes the next 0x40 count as new.
    const bool changed = m_lastStatus != static_cast<int>(status);
    m_lastStatus = static_cast<int>(status);
    return status != 0 && changed;
}

std::string CFieldReport::StatusText(unsigned status)
{
    if (status == 0)
        return "0 (no status bit set)";
    char hex[16];
    std::snprintf(hex, sizeof(hex), "0x%02X", status & 0xFFu);
    return std::string(hex) + " (" + DeviceStatusWords(status) + ")";
}

void CFieldReport::WriteDevice(CConsole& console) const
{
    if (!m_wireIdentity.empty() || !m_model.empty())
    {
        // The tag comes from the uploaded values and is left out when none was recorded under that
        // name.
        std::string text = m_model.empty() ? std::string("(the run ended before the upload checked it)") : m_model;
        if (const Value* tag = Find(m_uploaded, "tag"); tag != nullptr)
            text += ", tag " + tag->value;
        if (!m_wireIdentity.empty())
            text += ": " + m_wireIdentity;
        if (!m_model.empty())
            text += ", " + m_revision + " (the upload checked the identity)";
        console.Info("device", text);
    }
    if (!m_uploaded.empty())
    {
        std::vector<std::string> values;
        for (const Value& value : m_uploaded)
            values.push_back(value.what + " " + value.value);
        console.Info("uploaded", Join(values));
    }
    for (const Change& change : m_changes)
        console.Info("changed", change.what + " " + change.before + " -> " + change.after + ": " + change.how);
    WriteStatus(console);
}

void CFieldReport::WriteStatus(CConsole& console) const
{
    if (m_statuses.empty())
        return;
    int replies = 0;
    for (const Status& seen : m_statuses)
        replies += seen.replies;
    // With one status throughout, a single sentence covers all replies. Otherwise each status gets
    // its own count: five replies with 0 and two with 0x40 are reported as 7 replies in two parts.
    if (m_statuses.size() == 1)
    {
        console.Info("device status", StatusText(m_statuses.front().status) + " in each of the " +
                                          std::to_string(replies) + " replies");
        return;
    }
    std::vector<std::string> parts;
    for (const Status& seen : m_statuses)
        parts.push_back(StatusText(seen.status) + " in " + std::to_string(seen.replies) + ", first in the reply to command " +
                        std::to_string(seen.firstCommand));
    console.Info("device status", std::to_string(replies) + " replies: " + Join(parts));
    // Bit 0x40 can be set in several recorded statuses, such as 0x40 and 0x48; the break keeps the
    // note to one.
    for (const Status& seen : m_statuses)
        if ((seen.status & 0x40) != 0)
        {
            console.Note("configuration changed: the device's flag after a write of its configuration; it stays "
                         "until a master resets it (command 38)");
            break;
        }
}

void CFieldReport::WriteReloaded(CConsole& console) const
{
    if (m_reloaded.empty())
        return;
    std::vector<std::string> values;
    for (const Value& value : m_reloaded)
        values.push_back(value.what + " " + value.value);
    // The comparison text follows after a semicolon, and only when there is one.
    console.Info("reloaded", "DTM object 2 loaded the data set: " + Join(values) +
                                 (m_compared.empty() ? std::string() : "; " + m_compared));
}

// Returns the first match or null. The pointer leads into the vector, so it holds only until the
// next value is added.
const CFieldReport::Value* CFieldReport::Find(const std::vector<Value>& values, const std::string& what) const
{
    for (const Value& value : values)
        if (value.what == what)
            return &value;
    return nullptr;
}

void CFieldReport::WriteEnd(CConsole& console, const std::string& systemTag) const
{
    const Value* uploaded = Find(m_uploaded, "damping");
    const Value* reloaded = Find(m_reloaded, "damping");
    const Change* change = nullptr;
    // The run's own edit comes first (a method's change of the device follows).
    for (const Change& candidate : m_changes)
        if (change == nullptr && candidate.what == "damping")
            change = &candidate;
    // A change outranks the uploaded value, because it already names the value before it. A change
    // from 1 to 2 and a reloaded 2 give "damping 1 -> 2, the reloaded data set holds 2".
    std::string text;
    if (change != nullptr)
        text = "damping " + change->before + " -> " + change->after;
    else if (uploaded != nullptr)
        text = "damping " + uploaded->value + " uploaded, not changed";
    else
        text = "no value uploaded";
    text += reloaded != nullptr ? ", the reloaded data set holds " + reloaded->value
                                : std::string(", no data set reloaded");
    console.Key(systemTag, text);
}

} // namespace testframe
