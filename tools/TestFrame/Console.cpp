/*
 * Formats the run's report and call trace and sends it all through Line, the one place that writes
 * to m_out. Trace methods check m_calls first and then use the same formatting as their
 * counterparts written in every run. The first write failure is kept in m_writeError and silences
 * Line from then on; Key and Error look at it after writing and repeat their text on stderr.
 */
#include "Console.h"

#include "FileReplace.h"
#include "TerminalText.h"

#include "Platform/WideText.h"

#include <cerrno>
#include <cstdio>

#include <unistd.h>

namespace testframe
{

std::string Utf8(const std::u16string& text)
{
    return WideToUtf8(text);
}

std::string Utf8(const OLECHAR* text)
{
    return WideToUtf8(text);
}

std::u16string Utf16(const std::string& text)
{
    return Utf8ToWide(text);
}

std::string HResultText(HRESULT hr)
{
    switch (hr)
    {
    case S_OK:
        return "S_OK";
    case S_FALSE:
        return "S_FALSE";
    case E_FAIL:
        return "E_FAIL";
    case E_POINTER:
        return "E_POINTER";
    case E_NOINTERFACE:
        return "E_NOINTERFACE";
    case E_NOTIMPL:
        return "E_NOTIMPL";
    case E_OUTOFMEMORY:
        return "E_OUTOFMEMORY";
    case E_INVALIDARG:
        return "E_INVALIDARG";
    case E_UNEXPECTED:
        return "E_UNEXPECTED";
    case REGDB_E_CLASSNOTREG:
        return "REGDB_E_CLASSNOTREG";
    case CO_E_CLASSSTRING:
        return "CO_E_CLASSSTRING";
    default:
        break;
    }
    // "0x", eight digits and the terminator take 11 bytes, so the buffer has room to spare.
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(hr));
    return text;
}

void CConsole::Line(const std::string& text)
{
    if (m_writeError != 0)
        return;
    // Cleared so that a value left by an earlier call is not taken for the reason of this failure;
    // if the stream sets none, EIO stands in, because 0 would mean no error.
    errno = 0;
    // The user's text (a tag, a path) may be in the line.
    if (std::fputs(TerminalText(text).c_str(), m_out) < 0 || std::fputc('\n', m_out) == EOF || std::fflush(m_out) != 0)
        m_writeError = errno != 0 ? errno : EIO;
}

namespace
{
// The characters of UTF-8 text (bytes that do not continue a sequence).
std::size_t Characters(std::string_view text)
{
    std::size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

// The bytes of the first `characters` characters of `text`.
std::size_t BytesOf(std::string_view text, std::size_t characters)
{
    std::size_t i = 0;
    for (std::size_t seen = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == characters)
            break;
    return i;
}
} // namespace

void CConsole::Wrapped(const std::string& first, const std::string& text, std::size_t indent)
{
    if (m_calls)
        return Line(first + text);
    // Broken after escaping, so that an escape counts with its width.
    std::string rest = TerminalText(text);
    std::string line = first;
    // With `first` of 5 columns, indent 5 and a 120-character word, room is 95: the first line
    // takes 95 characters of it, the second the remaining 25 after 5 spaces.
    while (Characters(line) + Characters(rest) > kReportWidth)
    {
        const std::size_t room = kReportWidth - Characters(line);
        const std::size_t fits = BytesOf(rest, room);
        // A space exactly at `fits` counts too: the text before it fills the line and the space
        // itself is dropped.
        std::size_t cut = rest.rfind(' ', fits);
        // A word longer than the room of a whole line is split.
        if (cut == std::string::npos || cut == 0)
            cut = Characters(line) > indent ? 0 : fits;
        if (cut > 0)
            line += rest.substr(0, cut);
        Line(line);
        // The spaces at the break are removed as well, so further lines start at the indent.
        rest.erase(0, cut);
        rest.erase(0, rest.find_first_not_of(' '));
        line.assign(indent, ' ');
    }
    Line(line + rest);
}

void CConsole::Title(const std::string& text)
{
    Line(text);
    Line(std::string(text.size(), '='));
}

void CConsole::Section(const std::string& text)
{
    if (m_calls)
        Heading(text);
}

void CConsole::Heading(const std::string& text)
{
    Line("");
    Line("== " + text);
}

void CConsole::Info(const std::string& label, const std::string& value)
{
    // Values start at column 22, the same as the indent of wrapped lines, so a long value stays
    // aligned. A label of 20 characters or more pushes its first line further right.
    std::string line = "  " + label + " ";
    if (line.size() < 22)
        line.append(22 - line.size(), ' ');
    Wrapped(line, value, 22);
}

void CConsole::CallInfo(const std::string& label, const std::string& value)
{
    if (m_calls)
        Info(label, value);
}

void CConsole::Call(const std::string& call, const std::string& answer, const std::string& state)
{
    if (!m_calls)
        return;
    std::string line = "  -> " + call + " ";
    if (line.size() < 60)
        line.append(60 - line.size(), ' ');
    line += answer;
    if (!state.empty())
    {
        // Pads short answers so that the states line up: "S_OK" gets four spaces.
        if (answer.size() < 8)
            line.append(8 - answer.size(), ' ');
        line += "  state " + state;
    }
    Line(line);
}

void CConsole::Detail(const std::string& text)
{
    if (m_calls)
        Note(text);
}

void CConsole::Event(const std::string& text)
{
    if (m_calls)
        Notice(text);
}

void CConsole::Note(const std::string& text)
{
    Wrapped("       ", text, 9);
}

void CConsole::Notice(const std::string& text)
{
    Line("  <- " + text);
}

void CConsole::Key(const std::string& label, const std::string& value)
{
    Info(label, value);
    // Tested after the write, so the very line whose write failed first also reaches stderr.
    if (m_writeError != 0)
        ToStderr(label + ": " + value);
}

void CConsole::Error(const std::string& text)
{
    Wrapped("  !! ", text, 5);
    if (m_writeError != 0)
        ToStderr(text);
}

void CConsole::ToStderr(const std::string& text)
{
    // The whole line in one write(2), as the signal handler writes its line:
    // a line of less than PIPE_BUF bytes is never split, so that a further
    // signal's line cannot land inside this one.
    std::fflush(stderr);
    const std::string line = "kr70-testframe: " + TerminalText(text) + "\n";
    WriteAll(STDERR_FILENO, std::span(reinterpret_cast<const unsigned char*>(line.data()), line.size()));
}

void CConsole::Blank()
{
    Line("");
}

} // namespace testframe
