// ServePartCall: the frame around an FDT operation that a part of the DTM
// object serves (persistence, the controls' services, the frame's events):
// the object's language table made the calling thread's for the call, the
// level-5 trace at the operation's position, then the work. A failure of the
// work is logged at that position and answered with `failure`; nothing
// escapes to the COM caller. ServeCall is the same frame for an operation
// whose caller has made the table the thread's already.
//
// Rules: the work answers the operation's HRESULT; its argument checks come
// first in it and throw nothing, so an argument refused answers as before
// the work began.
// Lock: none. Lives on: the calling thread; holds nothing past the call.
#pragma once

#include "Dtm/Frame/ILogSource.h"
#include "Framework/CatchChain.h"
#include "Framework/Threading/ThreadContext.h"
#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

#include <utility>

// The trace, the work and the failure logged, in the language table the
// thread already has (a call the COM class forwards has it set already).
template <class Work>
HRESULT ServeCall(ILogSource& log, const _bstr_t& position, HRESULT failure, Work&& work) noexcept
{
    log.Trace(position);
    try
    {
        return work();
    }
    catch (...)
    {
        ::LogCurrentException(log.LogSource(), position);
    }
    return failure;
}

template <class Work>
HRESULT ServePartCall(ILogSource& log, const Threading::ThreadContextPtr& texts, const _bstr_t& position,
                      HRESULT failure, Work&& work) noexcept
{
    const Threading::CThreadContextScope scope(texts);
    return ServeCall(log, position, failure, std::forward<Work>(work));
}
