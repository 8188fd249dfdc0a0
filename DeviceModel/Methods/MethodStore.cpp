#include "DeviceModel/Methods/MethodStore.h"

#include "DeviceModel/Parameters/CheckedFormat.h"
#include "DeviceModel/Parameters/ICommonServices.h"
#include "DeviceModel/Methods/IMethod.h"
#include "DeviceModel/Parameters/INameLookup.h"
#include "Framework/DeviceModelLogger.h"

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
    for (auto& entry : m_methods)
        delete entry.second;
}

void CMethodStore::AddMethod(ULONG id, IMethod* method)
{
    auto found = m_methods.find(id);
    if (found != m_methods.end())
    {
        Log(m_pCommonServices,
            FormatText(_bstr_t(u"There is already a method with id %d ! The old one was overwritten."),
                       {static_cast<LONG>(id)}));
        // The store owns its methods: the replaced one would be unreachable.
        if (found->second != method)
            delete found->second;
        found->second = method;
    }
    else
    {
        m_methods.emplace(id, method);
    }
    if (m_pCommonServices != nullptr && method != nullptr)
        if (INameLookup* lookup = m_pCommonServices->GetNameLookup())
            lookup->AddName(id, method->GetName());
}

IMethod* CMethodStore::GetMethod(ULONG id)
{
    auto found = m_methods.find(id);
    if (found != m_methods.end())
        return found->second;
    Log(m_pCommonServices, FormatText(_bstr_t(u"Method with id %d does not exist"), {static_cast<LONG>(id)}));
    return nullptr;
}
