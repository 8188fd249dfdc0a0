// CMethodStore: every device method of the device, keyed by id, owned here.
// Adding a method also enters its name into the device model's name lookup,
// so that it can be started by name.
//
// A method may be entered as a maker instead of an object: the store then
// makes the method on the first GetMethod of its id and keeps it until the
// store goes. An idle DTM object, whose methods nobody starts or shows, so
// holds none of their objects (each with its page library, events and lock).
//
// Lives on: filled on the thread that initialises the device model, read on
// any thread afterwards (no entry is added or removed after start-up). The
// store's lock (m_lock) guards the entries: GetMethod makes a method under it,
// so two threads that ask for the same id get the same object. The maker runs
// under the lock and must not call back into the store.
//
// Failure behaviour: an unknown id is logged ("Access violation!") and
// answers null; an id added twice replaces (and deletes) the older method. A
// maker that throws leaves the entry without a method: the exception passes
// to the caller of GetMethod, and the next GetMethod tries again.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/Mutex.h"
#include "Platform/WinTypes.h"

#include <functional>
#include <vector>

class ICommonServices;
class IMethod;

class CMethodStore
{
public:
    // Makes one method (a new object, owned by the store from then on).
    using Maker = std::function<IMethod*()>;

    explicit CMethodStore(ICommonServices* commonServices);
    ~CMethodStore();

    CMethodStore(const CMethodStore&) = delete;
    CMethodStore& operator=(const CMethodStore&) = delete;

    // Takes ownership.
    void AddMethod(ULONG id, IMethod* method);
    // The method `name` of `id`, made by `make` on its first GetMethod.
    void AddMethod(ULONG id, const _bstr_t& name, Maker make);
    IMethod* GetMethod(ULONG id);
    std::size_t GetCount() const;
    // Room for `count` methods (the initializer knows how many it adds).
    void Reserve(std::size_t count);

private:
    struct Entry
    {
        ULONG id;
        IMethod* method;
        Maker make;
    };

    // The entry of `id` (a new one in id order when there is none), under m_lock.
    Entry& Place(ULONG id) KR70_REQUIRES(m_lock);
    void EnterName(ULONG id, const _bstr_t& name);

    mutable Threading::CMutex m_lock;
    // Sorted by id.
    std::vector<Entry> m_methods KR70_GUARDED_BY(m_lock);
    ICommonServices* m_pCommonServices;
};
