#include "Dtm/CoreImpl/CommandRequest.h"

namespace
{
// Texts not given are empty, never null.
_bstr_t Copy(const _bstr_t& text)
{
    return text.length() == 0 ? _bstr_t(u"") : _bstr_t(static_cast<const OLECHAR*>(text));
}
} // namespace

CommandRequest::CommandRequest(LONG type, const _bstr_t& invokeId)
    : Type(type), InvokeId(Copy(invokeId)), Argument(u""), CallerProgId(u""), Owner(u"")
{
}

CommandRequest::CommandRequest(LONG type, const _bstr_t& invokeId, const _bstr_t& argument,
                               const _bstr_t& callerProgId)
    : Type(type), InvokeId(Copy(invokeId)), Argument(Copy(argument)), CallerProgId(Copy(callerProgId)), Owner(u"")
{
}

CommandRequest::CommandRequest(LONG type, LONG uiKind, LONG action, const _bstr_t& argument, const _bstr_t& owner,
                               const _bstr_t& callerProgId)
    : Type(type), InvokeId(u""), Argument(Copy(argument)), UiKind(uiKind), Action(action),
      CallerProgId(Copy(callerProgId)), Owner(Copy(owner))
{
}
