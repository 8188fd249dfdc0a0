/*
 * Collects calls from any number of threads and holds the answers a test has chosen for each
 * method name. Record appends a call and wakes the waiters, while the query methods return copies,
 * so their results stay valid when the log changes. The Answer setters and SetText fill two tables
 * keyed by method, which AnswerBool, AnswerPlain and AnswerText turn into results and out values.
 * One mutex guards the log and both tables; the Arg functions turn raw arguments into the optional
 * text that a recorded call stores.
 */
#include "support/CallLog.h"

#include "Platform/OleAuto.h"
#include "Platform/WideText.h"

#include <algorithm>

namespace testsupport
{

// A null argument gives an empty string here, the same as an empty one; Utf8 keeps them apart by
// answering "<null>".
std::u16string RecordedCall::Text(std::size_t index) const
{
    if (IsNull(index))
        return {};
    return *arguments[index];
}

std::string RecordedCall::Utf8(std::size_t index) const
{
    return IsNull(index) ? std::string("<null>") : ToUtf8(*arguments[index]);
}

void CallLog::Record(RecordedCall call)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    // Notified after the lock is released, so a woken waiter does not run straight into a mutex
    // that is still held.
    m_changed.notify_all();
}

std::vector<RecordedCall> CallLog::Calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

std::size_t CallLog::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls.size();
}

std::vector<RecordedCall> CallLog::Calls(const std::string& method) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<RecordedCall> result;
    std::copy_if(m_calls.begin(), m_calls.end(), std::back_inserter(result),
                 [&](const RecordedCall& call) { return call.method == method; });
    return result;
}

std::vector<RecordedCall> CallLog::CallsFrom(const std::string& method, std::size_t first) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<RecordedCall> result;
    std::size_t index = 0;
    for (const RecordedCall& call : m_calls)
        if (call.method == method && index++ >= first)
            result.push_back(call);
    return result;
}

std::size_t CallLog::Count(const std::string& method) const
{
    return Calls(method).size();
}

std::optional<RecordedCall> CallLog::Last(const std::string& method) const
{
    const auto calls = Calls(method);
    if (calls.empty())
        return std::nullopt;
    return calls.back();
}

std::optional<RecordedCall> CallLog::WaitForCall(const std::string& method, std::chrono::milliseconds timeout) const
{
    return WaitForCalls(method, 1, timeout);
}

std::optional<RecordedCall> CallLog::WaitForCalls(const std::string& method, std::size_t count,
                                                  std::chrono::milliseconds timeout) const
{
    // The search below counts from 1 and could never match zero, so it would sit out the whole
    // timeout.
    if (count == 0)
        return std::nullopt;
    std::unique_lock<std::mutex> lock(m_mutex);
    std::optional<RecordedCall> found;
    // The predicate scans the log from its start each time, so calls recorded before the wait
    // count as well. With count 2 and the log A, B, A, waiting for A returns the third entry at
    // once. If the time runs out first, found stays empty.
    m_changed.wait_for(lock, timeout, [&] {
        std::size_t seen = 0;
        for (const RecordedCall& call : m_calls)
        {
            if (call.method == method && ++seen == count)
            {
                found = call;
                return true;
            }
        }
        return false;
    });
    return found;
}

void CallLog::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

// Counts and empties under one lock, so no call can slip in between and be dropped uncounted. All
// methods are cleared, not just the counted one: A, B, A with A counted returns 2 and leaves
// nothing.
std::size_t CallLog::Clear(const std::string& counted)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto held = std::count_if(m_calls.begin(), m_calls.end(),
                                    [&](const RecordedCall& call) { return call.method == counted; });
    m_calls.clear();
    return static_cast<std::size_t>(held);
}

void CallLog::AnswerYes(const std::string& method)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replaces any earlier answer for the method; the E_FAIL is only a filler, since the answer
    // methods read the code in Fail mode alone.
    m_answers[method] = Answer{AnswerMode::Yes, E_FAIL};
}

void CallLog::AnswerNo(const std::string& method)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers[method] = Answer{AnswerMode::No, E_FAIL};
}

void CallLog::AnswerFailure(const std::string& method, HRESULT result)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers[method] = Answer{AnswerMode::Fail, result};
}

void CallLog::SetText(const std::string& method, std::u16string text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_texts[method] = std::move(text);
}

void CallLog::SetNullText(const std::string& method)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The entry exists but holds no text, which AnswerText treats differently from having no
    // entry: it gives a null string instead of the fallback.
    m_texts[method] = std::nullopt;
}

AnswerMode CallLog::Mode(const std::string& method) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_answers.find(method);
    // A method that was never configured answers yes.
    return it == m_answers.end() ? AnswerMode::Yes : it->second.mode;
}

HRESULT CallLog::Failure(const std::string& method) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_answers.find(method);
    return it == m_answers.end() ? E_FAIL : it->second.failure;
}

std::optional<std::u16string> CallLog::Text(const std::string& method) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_texts.find(method);
    // Empty both for a method without an entry and for one set to null; AnswerText looks into the
    // table itself to tell them apart.
    return it == m_texts.end() ? std::nullopt : it->second;
}

HRESULT CallLog::AnswerBool(const std::string& method, VARIANT_BOOL* answer) const
{
    if (answer == nullptr)
        return E_POINTER;
    // Mode and Failure take the mutex themselves, and std::mutex is not recursive, so this must
    // not be called with it held.
    switch (Mode(method))
    {
    case AnswerMode::Yes:
        *answer = VARIANT_TRUE;
        return S_OK;
    case AnswerMode::No:
        *answer = VARIANT_FALSE;
        return S_OK;
    case AnswerMode::Fail:
        *answer = VARIANT_FALSE;
        return Failure(method);
    }
    return E_UNEXPECTED;
}

HRESULT CallLog::AnswerPlain(const std::string& method) const
{
    // With no out value to carry a refusal, the No mode succeeds here just as Yes does.
    return Mode(method) == AnswerMode::Fail ? Failure(method) : S_OK;
}

HRESULT CallLog::AnswerText(const std::string& method, BSTR* text, const std::u16string& fallback) const
{
    if (text == nullptr)
        return E_POINTER;
    *text = nullptr;
    // The out value is already null at this point, so a failing call hands the caller nothing to
    // free.
    if (Mode(method) == AnswerMode::Fail)
        return Failure(method);
    bool configured = false;
    std::optional<std::u16string> value;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_texts.find(method);
        if (it != m_texts.end())
        {
            configured = true;
            value = it->second;
        }
    }
    if (!configured)
        value = fallback;
    // The length is passed explicitly, so embedded null characters survive. An empty text still
    // yields an allocated string, which the caller frees like any other.
    if (value)
        *text = SysAllocStringLen(value->data(), static_cast<UINT>(value->size()));
    return S_OK;
}

std::optional<std::u16string> ArgText(const OLECHAR* text)
{
    if (text == nullptr)
        return std::nullopt;
    // The length comes from the prefix stored in front of a BSTR, so text has to be a real BSTR
    // and not a plain literal.
    return std::u16string(text, SysStringLen(const_cast<BSTR>(text)));
}

std::optional<std::u16string> ArgBool(VARIANT_BOOL value)
{
    // Recorded as a number: VARIANT_TRUE is -1 and gives "-1", VARIANT_FALSE gives "0".
    return ArgNumber(value);
}

std::optional<std::u16string> ArgNumber(long long value)
{
    return ToUtf16(std::to_string(value));
}

std::optional<std::u16string> ArgInterface(const void* pointer)
{
    // A null pointer becomes the word "null" and not an empty optional, unlike a null string in
    // ArgText.
    return pointer == nullptr ? u"null" : u"object";
}

std::string ToUtf8(const std::u16string& text)
{
    return WideToUtf8(std::u16string_view(text));
}

std::u16string ToUtf16(const std::string& text)
{
    return Utf8ToWide(std::string_view(text));
}

} // namespace testsupport
