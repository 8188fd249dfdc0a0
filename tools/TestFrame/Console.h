// The test frame's console output: sections, calls with their answers,
// events from the DTM, details and errors, one line each, flushed at once
// so that events arriving during a call appear in their order. The call
// trace (sections, calls, events, their details and the Info lines of the
// trace) is written only when it is shown (--calls); headings, Info, Key,
// notes, notices and errors are written in every run. A line that
// cannot be written (a reader that went away, a terminal that closed) is
// dropped, and the run goes on: the output is no reason to stop before the
// device is back to normal; the lines that matter (errors, Key lines) then
// go to stderr.
//
// Lives on: the frame thread (every writer runs there).
#pragma once

#include "Platform/WinTypes.h"

#include <cstdio>
#include <string>

namespace testframe
{

// UTF-16 <-> UTF-8 for the console and file names.
std::string Utf8(const std::u16string& text);
std::string Utf8(const OLECHAR* text); // null: empty
std::u16string Utf16(const std::string& text); // malformed UTF-8: U+FFFD

// "S_OK", "E_FAIL", ... or "0x8004020D".
std::string HResultText(HRESULT hr);

class CConsole
{
public:
    explicit CConsole(std::FILE* out = stdout) : m_out(out) {}

    // Whether the call trace is written (default: it is).
    void ShowCalls(bool shown) { m_calls = shown; }
    bool CallsShown() const { return m_calls; }

    void Title(const std::string& text);
    // A section of the call trace.
    void Section(const std::string& text);
    // A section written in every run (the summary, a method's pages, the
    // user session).
    void Heading(const std::string& text);
    // "  label ........ value"
    void Info(const std::string& label, const std::string& value);
    // An Info line of the call trace (what the summary says again).
    void CallInfo(const std::string& label, const std::string& value);
    // One call: "  -> call   answer   [state]"; the state is left out when empty.
    void Call(const std::string& call, const std::string& answer, const std::string& state = {});
    // Indented under the last call.
    void Detail(const std::string& text);
    // An event or call that the DTM made on the frame: "  <- text".
    void Event(const std::string& text);
    // A detail and an event written in every run (a method's page, a log
    // entry that failed a call, a snapshot written).
    void Note(const std::string& text);
    void Notice(const std::string& text);
    // A line that matters for the device or the run's outcome (the loop
    // current, the output that may still be fixed, interrupted, the result):
    // an Info line that also goes to stderr once stdout cannot be written.
    void Key(const std::string& label, const std::string& value);
    // An error or a notice of the run's end; also to stderr once stdout
    // cannot be written.
    void Error(const std::string& text);
    void Blank();
    // The system's reason of the first line that could not be written (0: none).
    int WriteError() const { return m_writeError; }

    // The widest line of the default report (without --calls), in characters.
    static constexpr std::size_t kReportWidth = 100;

private:
    void Line(const std::string& text);
    // `first` + `text`, broken into lines of at most kReportWidth characters
    // (at spaces where it can, a longer word split) in the default report,
    // each further line indented by `indent` spaces; one line with --calls.
    void Wrapped(const std::string& first, const std::string& text, std::size_t indent);
    void ToStderr(const std::string& text);

    std::FILE* m_out;
    int m_writeError = 0;
    bool m_calls = true;
};

} // namespace testframe
