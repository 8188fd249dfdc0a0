/*
 * Keeps the device methods by id and owns them. The entries form a vector sorted by id, which
 * lookups and insertions search by halves under the lock. An entry holds a finished method or a
 * maker that GetMethod calls on first demand; adding an id again replaces the entry's content.
 */
#include "DeviceModel/Methods/MethodStore.h"

#include "DeviceModel/Parameters/CheckedFormat.h"
#include "DeviceModel/Parameters/ICommonServices.h"
#include "DeviceModel/Methods/IMethod.h"
#include "DeviceModel/Parameters/INameLookup.h"
#include "Framework/DeviceModelLogger.h"

#include <algorithm>

namespace
{
void Log(ICommonServices* services, const _bstr_t& details)
{
    IDeviceModelLogger* logger = services != nullptr ? services->GetLogger() : nullptr;
    if (logger != nullptr)
        logger->Log(0, _bstr_t(u"Access violation!"), details);
}
}

CMethodStore::CMethodStore(ICommonServices* commonServices) : m_pCommonServices(commonServices) {}

CMethodStore::~CMethodStore()
{
    // Entries whose maker was never called hold null, which delete accepts.
    for (Entry& entry : m_methods)
        delete entry.method;
}

CMethodStore::Entry& CMethodStore::Place(ULONG id)
{
    // Finds the first id not below the new one: with 10 and 30 stored, 20 gets the position of 30
    // and is inserted before it, which keeps the order.
    auto found = std::lower_bound(m_methods.begin(), m_methods.end(), id,
                                  [](const Entry& entry, ULONG key) { return entry.id < key; });
    if (found != m_methods.end() && found->id == id)
    {
        Log(m_pCommonServices,
            FormatText(_bstr_t(u"There is already a method with id %d ! The old one was overwritten."),
                       {static_cast<LONG>(id)}));
        // The reference holds only until the next insertion, so callers use it under the same
        // lock.
        return *found;
    }
    return *m_methods.insert(found, Entry{id, nullptr, Maker()});
}

void CMethodStore::EnterName(ULONG id, const _bstr_t& name)
{
    if (m_pCommonServices != nullptr)
        if (INameLookup* lookup = m_pCommonServices->GetNameLookup())
            lookup->AddName(id, name);
}

void CMethodStore::AddMethod(ULONG id, IMethod* method)
{
    {
        Threading::CMutexLock lock(m_lock);
        Entry& entry = Place(id);
        // The store owns its methods: the replaced one would be unreachable.
        if (entry.method != method)
            delete entry.method;
        entry.method = method;
        // A maker left from an earlier registration would otherwise fill an entry set to null.
        entry.make = nullptr;
    }
    if (method != nullptr)
        EnterName(id, method->GetName());
}

void CMethodStore::AddMethod(ULONG id, const _bstr_t& name, Maker make)
{
    {
        Threading::CMutexLock lock(m_lock);
        Entry& entry = Place(id);
        delete entry.method;
        entry.method = nullptr;
        entry.make = std::move(make);
    }
    EnterName(id, name);
}

IMethod* CMethodStore::GetMethod(ULONG id)
{
    {
        Threading::CMutexLock lock(m_lock);
        auto found = std::lower_bound(m_methods.begin(), m_methods.end(), id,
                                      [](const Entry& entry, ULONG key) { return entry.id < key; });
        if (found != m_methods.end() && found->id == id)
        {
            // A non-null result is kept, so later calls return the same object without the maker.
            if (found->method == nullptr && found->make)
                found->method = found->make();
            return found->method;
        }
    }
    // Reached only for an unknown id; a known entry without method or maker returns null unlogged.
    Log(m_pCommonServices, FormatText(_bstr_t(u"Method with id %d does not exist"), {static_cast<LONG>(id)}));
    return nullptr;
}

void CMethodStore::Reserve(std::size_t count)
{
    Threading::CMutexLock lock(m_lock);
    m_methods.reserve(count);
}

std::size_t CMethodStore::GetCount() const
{
    Threading::CMutexLock lock(m_lock);
    return m_methods.size();
}
