/*
 * Runs work with its failures either logged or dropped, writes the log entry of a failure caught
 * elsewhere, and holds small helpers for UI kinds and returned texts.
 */
#include "Dtm/CoreImpl/CoreParts.h"

#include "Contracts/UiKinds.h"
#include "Dtm/Frame/ILogSource.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/Logger.h"

namespace
{
constexpr LONG kLevelError = 1;
} // namespace

bool CoreParts::Contained(ILogSource& log, const WCHAR* method, const std::function<void()>& work)
{
    try
    {
        work();
        return true;
    }
    KR70_CATCH_LOG(log.LogSource(), method)
    return false;
}

void CoreParts::LogCaptured(const _bstr_t& position, const CBaseException& failure)
{
    GetLogger()->Log(kLevelError, position, failure.GetPosition(), failure.GetMessage(), failure.GetDescription());
}

void CoreParts::Silently(const std::function<void()>& work)
{
    try
    {
        work();
    }
    catch (...)
    {
    }
}

bool CoreParts::IsOnlineKind(LONG uiKind)
{
    return uiKind == kUiKindNone || uiKind == kUiKindOnline;
}

// copy() on a _bstr_t without data gives null, so empty text gets its own allocation; the receiver
// frees the result with SysFreeString.
void CoreParts::CopyOut(const _bstr_t& text, BSTR* out)
{
    *out = text.length() == 0 ? SysAllocString(u"") : text.copy();
}
