#include "Dtm/CoreImpl/CommandRequest.h"

namespace
{
// Texts not given are empty, never null. Every request shares the one empty
// text (a copy only counts a reference), so that a request waiting in the
// queue holds no text of its own that it was not given.
const _bstr_t& Empty()
{
    static const _bstr_t empty(u"");
    return empty;
}

_bstr_t Copy(const _bstr_t& text)
{
    return text.length() == 0 ? Empty() : _bstr_t(static_cast<const OLECHAR*>(text));
}
} // namespace

CommandRequest::CommandRequest(LONG type, const _bstr_t& invokeId)
    : Type(type), InvokeId(Copy(invokeId)), Argument(Empty()), CallerProgId(Empty()), Owner(Empty())
{
}

CommandRequest::CommandRequest(LONG type, const _bstr_t& invokeId, const _bstr_t& argument,
                               const _bstr_t& callerProgId)
    : Type(type), InvokeId(Copy(invokeId)), Argument(Copy(argument)), CallerProgId(Copy(callerProgId)), Owner(Empty())
{
}

CommandRequest::CommandRequest(LONG type, LONG uiKind, LONG action, const _bstr_t& argument, const _bstr_t& owner,
                               const _bstr_t& callerProgId)
    : Type(type), InvokeId(Empty()), Argument(Copy(argument)), UiKind(uiKind), Action(action),
      CallerProgId(Copy(callerProgId)), Owner(Copy(owner))
{
}
