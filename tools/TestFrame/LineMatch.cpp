/*
 * Matches fixed line formats with a cursor that goes over the text once and copies nothing. The
 * whole-line matchers chain their steps without testing each one: a failed step clears m_ok, the
 * later steps then do nothing, and Rest gives the verdict. Captures are written as their steps
 * succeed, so they count only when the matcher returns true. SearchNumberAfter uses no cursor and
 * tries each place of its prefix from the left.
 */
#include "LineMatch.h"

namespace testframe
{

namespace
{
bool IsDigit(char c)
{
    // A plain comparison is independent of the locale and, unlike std::isdigit, accepts a negative
    // char.
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Reads a line from left to right; every step fails once one has failed.
class CCursor
{
public:
    explicit CCursor(std::string_view text) : m_text(text) {}

    bool Ok() const { return m_ok; }

    // The literal text.
    CCursor& Text(std::string_view literal)
    {
        // substr clips at the end of the text, so a line that is too short compares unequal.
        if (m_ok && m_text.substr(m_at, literal.size()) == literal)
            m_at += literal.size();
        else
            m_ok = false;
        return *this;
    }
    // Exactly `count` bytes that `accept` takes.
    template <typename Accept> CCursor& Exactly(std::size_t count, Accept accept, std::string_view* taken = nullptr)
    {
        const std::size_t from = m_at;
        for (std::size_t i = 0; m_ok && i < count; ++i)
            Step(accept);
        if (m_ok && taken != nullptr)
            *taken = m_text.substr(from, count);
        return *this;
    }
    // One or more digits, as many as there are.
    CCursor& Digits(std::string_view* taken = nullptr)
    {
        const std::size_t from = m_at;
        // The first digit is required, the loop takes the others. Nothing is ever given back,
        // which is enough because the literals that follow start with a non-digit.
        Step(IsDigit);
        while (m_ok && m_at < m_text.size() && IsDigit(m_text[m_at]))
            ++m_at;
        if (m_ok && taken != nullptr)
            *taken = m_text.substr(from, m_at - from);
        return *this;
    }
    // The rest of the line, when it holds no LF and no CR (".*" up to "$").
    bool Rest(std::string_view& rest)
    {
        if (!m_ok)
            return false;
        rest = m_text.substr(m_at);
        return rest.find_first_of("\r\n") == std::string_view::npos;
    }

private:
    template <typename Accept> void Step(Accept accept)
    {
        if (m_ok && m_at < m_text.size() && accept(m_text[m_at]))
            ++m_at;
        else
            m_ok = false;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    bool m_ok = true;
};
} // namespace

bool MatchLogEntryHeader(std::string_view line, std::string_view& rest)
{
    CCursor cursor(line);
    cursor.Text("[").Exactly(4, IsDigit).Text("-").Exactly(2, IsDigit).Text("-").Exactly(2, IsDigit).Text(" ");
    // The hour may be padded with a space: " 9" and "09" both match.
    cursor.Exactly(1, [](char c) { return c == ' ' || IsDigit(c); }).Exactly(1, IsDigit);
    cursor.Text(":").Exactly(2, IsDigit).Text(":").Exactly(2, IsDigit).Text(".").Exactly(3, IsDigit);
    cursor.Text("] [TID=").Digits().Text("] ");
    return cursor.Rest(rest);
}

bool SearchNumberAfter(std::string_view text, std::string_view prefix, std::string_view& digits)
{
    // The search resumes one byte on, so overlapping places count: prefix "aa" in "aaa1" fails at
    // 0 and gives "1" at 1.
    for (std::size_t at = text.find(prefix); at != std::string_view::npos; at = text.find(prefix, at + 1))
    {
        std::size_t end = at + prefix.size();
        while (end < text.size() && IsDigit(text[end]))
            ++end;
        if (end > at + prefix.size())
        {
            digits = text.substr(at + prefix.size(), end - at - prefix.size());
            return true;
        }
    }
    return false;
}

bool MatchReplyLine(std::string_view line, ReplyLine& reply)
{
    CCursor cursor(line);
    cursor.Text("command ").Digits(&reply.command).Text(": response code ").Digits(&reply.code);
    // A third hex digit is left to the tail: "0x123" gives status "12" and tail "3".
    cursor.Text(", device status 0x").Exactly(2, IsHexDigit, &reply.status);
    return cursor.Rest(reply.tail);
}

bool MatchFailureLine(std::string_view line, FailureLine& failure)
{
    CCursor cursor(line);
    cursor.Text("command ").Digits(&failure.command).Text(": the device reports a communication error 0x");
    cursor.Exactly(2, IsHexDigit, &failure.error).Text(", device status 0x").Exactly(2, IsHexDigit, &failure.status);
    return cursor.Rest(failure.tail);
}

} // namespace testframe
