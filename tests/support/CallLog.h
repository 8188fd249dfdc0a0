// Thread-safe record of the calls a test double received, and the answers
// it is told to give.
//
// A call is recorded under the qualified method name
// ("IFdtContainer::SaveRequest"), with its arguments as texts and the id of
// the thread it ran on. Argument texts: a BSTR as it is (a null BSTR is
// recorded as null, distinct from the empty text), a VARIANT_BOOL as "-1"
// or "0" (any other value as its number), numbers in decimal, an interface
// pointer as "null" or "object".
//
// Answers: by default every method succeeds and says yes (VARIANT_TRUE).
// A method can be told to say no (S_OK with VARIANT_FALSE) or to fail with
// an HRESULT; text-returning methods answer the text set for them.
//
// Waits use the real clock (never the installed platform clock) with
// generous bounds: a test that installs a manual clock can still wait here.
#pragma once

#include "Platform/WinTypes.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testsupport
{

// Long enough for a sanitized build on a busy machine; only failing tests wait this long.
inline constexpr std::chrono::milliseconds kDefaultWait{20000};

struct RecordedCall
{
    std::string method;
    std::vector<std::optional<std::u16string>> arguments;
    DWORD threadId = 0;

    // The argument's text; the empty text for a null one or a missing index.
    std::u16string Text(std::size_t index) const;
    bool IsNull(std::size_t index) const { return index >= arguments.size() || !arguments[index].has_value(); }
    // The argument as UTF-8, for messages ("<null>" for a null one).
    std::string Utf8(std::size_t index) const;
};

enum class AnswerMode
{
    Yes,  // S_OK; boolean answers VARIANT_TRUE
    No,   // S_OK; boolean answers VARIANT_FALSE
    Fail, // the configured failing HRESULT
};

class CallLog
{
public:
    // ---- Recording (called by the doubles) ----
    void Record(RecordedCall call);

    // ---- Reading ----
    std::vector<RecordedCall> Calls() const;
    // How many calls it holds.
    std::size_t Size() const;
    std::vector<RecordedCall> Calls(const std::string& method) const;
    // The calls of the method from its `first`-th on (counted from 0).
    std::vector<RecordedCall> CallsFrom(const std::string& method, std::size_t first) const;
    std::size_t Count(const std::string& method) const;
    // The last call of the method, if any.
    std::optional<RecordedCall> Last(const std::string& method) const;
    // Waits until the method has been called at least once (or `count` times
    // in total) and returns its first (or `count`-th) call; nothing after the timeout.
    std::optional<RecordedCall> WaitForCall(const std::string& method,
                                            std::chrono::milliseconds timeout = kDefaultWait) const;
    std::optional<RecordedCall> WaitForCalls(const std::string& method, std::size_t count,
                                             std::chrono::milliseconds timeout = kDefaultWait) const;
    void Clear();
    // Clears the log and returns how many calls of the method it held (none
    // can come in between, as between Count and Clear).
    std::size_t Clear(const std::string& counted);

    // ---- Answers ----
    void AnswerYes(const std::string& method);
    void AnswerNo(const std::string& method);
    void AnswerFailure(const std::string& method, HRESULT result);
    void SetText(const std::string& method, std::u16string text);
    void SetNullText(const std::string& method);

    AnswerMode Mode(const std::string& method) const;
    HRESULT Failure(const std::string& method) const;
    // The configured text; null when none (or a null one) is set.
    std::optional<std::u16string> Text(const std::string& method) const;

    // Gives the answer of a boolean method: the HRESULT to return, and
    // `*answer` set when the pointer is not null (E_POINTER when it is).
    HRESULT AnswerBool(const std::string& method, VARIANT_BOOL* answer) const;
    // Gives the answer of a method without out-values.
    HRESULT AnswerPlain(const std::string& method) const;
    // Gives the answer of a text method: `*text` gets a fresh BSTR of the
    // configured text (or `fallback`), or null on failure.
    HRESULT AnswerText(const std::string& method, BSTR* text, const std::u16string& fallback = {}) const;

private:
    struct Answer
    {
        AnswerMode mode = AnswerMode::Yes;
        HRESULT failure = E_FAIL;
    };

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<RecordedCall> m_calls;
    std::map<std::string, Answer> m_answers;
    std::map<std::string, std::optional<std::u16string>> m_texts;
};

// Argument conversions for RecordedCall::arguments.
std::optional<std::u16string> ArgText(const OLECHAR* text);
std::optional<std::u16string> ArgBool(VARIANT_BOOL value);
std::optional<std::u16string> ArgNumber(long long value);
std::optional<std::u16string> ArgInterface(const void* pointer);

// UTF-16 to UTF-8 and back (tests and messages).
std::string ToUtf8(const std::u16string& text);
std::u16string ToUtf16(const std::string& text);

} // namespace testsupport
