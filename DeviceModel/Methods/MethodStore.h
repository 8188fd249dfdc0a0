// CMethodStore: every device method of the device, keyed by id, owned here.
// Adding a method also enters its name into the device model's name lookup,
// so that it can be started by name.
//
// Lives on: filled on the thread that initialises the device model, read on
// any thread afterwards (no change after start-up).
//
// Failure behaviour: an unknown id is logged ("Access violation!") and
// answers null; an id added twice replaces (and deletes) the older method.
#pragma once

#include "Platform/WinTypes.h"

#include <map>

class ICommonServices;
class IMethod;

class CMethodStore
{
public:
    explicit CMethodStore(ICommonServices* commonServices);
    ~CMethodStore();

    CMethodStore(const CMethodStore&) = delete;
    CMethodStore& operator=(const CMethodStore&) = delete;

    // Takes ownership.
    void AddMethod(ULONG id, IMethod* method);
    IMethod* GetMethod(ULONG id);
    std::size_t GetCount() const { return m_methods.size(); }

private:
    std::map<ULONG, IMethod*> m_methods;
    ICommonServices* m_pCommonServices;
};
