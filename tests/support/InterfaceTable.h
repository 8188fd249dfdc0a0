// The QueryInterface of a test double that answers several interfaces: the
// interfaces it answers, each with the pointer it hands out, less those a
// test removed to stand for a peer without them. Header-only.
//
// Lives on: the double's thread; the removed interfaces are locked, since a
// test removes them from its own thread.
#pragma once

#include "Platform/Unknwn.h"
#include "Platform/WinTypes.h"

#include <initializer_list>
#include <mutex>
#include <set>

namespace testsupport
{

// The interfaces a test took away from a double.
class RemovedInterfaces
{
public:
    void Remove(REFIID iid)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_iids.insert(iid);
    }
    void Restore(REFIID iid)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_iids.erase(iid);
    }
    bool Contains(REFIID iid) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_iids.count(iid) != 0;
    }

private:
    mutable std::mutex m_mutex;
    std::set<GUID> m_iids;
};

struct InterfaceEntry
{
    IID iid;
    IUnknown* pointer;
};

// The pointer of the entry for `iid`, with a reference added; E_NOINTERFACE
// (and null) for an interface the table lacks or the test removed.
inline HRESULT QueryInterfaceTable(REFIID iid, void** ppv, std::initializer_list<InterfaceEntry> entries,
                                   const RemovedInterfaces* removed = nullptr)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (removed != nullptr && removed->Contains(iid))
        return E_NOINTERFACE;
    for (const InterfaceEntry& entry : entries)
        if (entry.iid == iid)
        {
            entry.pointer->AddRef();
            *ppv = entry.pointer;
            return S_OK;
        }
    return E_NOINTERFACE;
}

} // namespace testsupport
