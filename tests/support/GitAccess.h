// Small helpers over the process's global interface table for tests.
// Every function needs an initialized apartment on the calling thread.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/Git.h"
#include "Platform/Unknwn.h"

namespace testsupport
{

// Registers `object`'s interface `iid` for the calling apartment; 0 when the
// object does not answer it.
inline DWORD GitRegister(IUnknown* object, REFIID iid)
{
    IGlobalInterfaceTable* table = Kr70GetGlobalInterfaceTable();
    DWORD cookie = 0;
    if (FAILED(table->RegisterInterfaceInGlobal(object, iid, &cookie)))
        cookie = 0;
    table->Release();
    return cookie;
}

inline void GitRevoke(DWORD cookie)
{
    if (cookie == 0)
        return;
    IGlobalInterfaceTable* table = Kr70GetGlobalInterfaceTable();
    table->RevokeInterfaceFromGlobal(cookie);
    table->Release();
}

// The interface for the calling apartment: a proxy when it was registered
// in another apartment (and a proxy exists for it); null on failure.
template <class I>
_com_ptr_t<I> GitFetch(DWORD cookie)
{
    _com_ptr_t<I> result;
    if (cookie == 0)
        return result;
    IGlobalInterfaceTable* table = Kr70GetGlobalInterfaceTable();
    I* raw = nullptr;
    if (SUCCEEDED(table->GetInterfaceFromGlobal(cookie, uuidof<I>(), reinterpret_cast<void**>(&raw))) && raw)
        result.Attach(raw);
    table->Release();
    return result;
}

} // namespace testsupport
