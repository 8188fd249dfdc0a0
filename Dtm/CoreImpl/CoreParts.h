// Helpers of the DTM core's parts: the catch chain of an operation, a
// captured failure's entry, a device model's service, the copies of the
// texts that the COM operations take and hand out.
//
// Lock: none. Lives on: any thread of the DTM core.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

#include <functional>

class CBaseException;
class IDeviceModel;
class ILogSource;

namespace CoreParts
{
// A service of the device model (or its parameters), or null without one.
template <class TService>
TService* Service(IDeviceModel* model, TService* (IDeviceModel::*get)())
{
    return model != nullptr ? (model->*get)() : nullptr;
}
// Runs `work`; false once what it let out is logged (`method` as position,
// the log's source as source).
bool Contained(ILogSource& log, const WCHAR* method, const std::function<void()>& work);
// Logs a captured failure at level 1, the operation's position as source.
void LogCaptured(const _bstr_t& position, const CBaseException& failure);
// Runs `work`; what it lets out is dropped unlogged.
void Silently(const std::function<void()>& work);
// A text of its own: a copy of the BSTR argument or text (null: empty).
inline _bstr_t Copy(const WCHAR* text)
{
    return _bstr_t(text != nullptr ? text : u"");
}
// Whether the kind is the online one (or none, which counts as online).
bool IsOnlineKind(LONG uiKind);
// Hands a fresh copy of the text to a BSTR out-argument.
void CopyOut(const _bstr_t& text, BSTR* out);
} // namespace CoreParts
