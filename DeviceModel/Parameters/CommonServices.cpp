/*
 * Owns the logger and the name lookup through raw pointers. Both live exactly as long as this
 * object, so what the getters return must not outlive it.
 */
#include "DeviceModel/Parameters/CommonServices.h"

#include "DeviceModel/Parameters/LookupService.h"
#include "Framework/DeviceModelLogger.h"

CCommonServices::CCommonServices() : m_pLogger(new CDeviceModelLogger()), m_pLookup(new CLookupService()) {}

CCommonServices::~CCommonServices()
{
    delete m_pLogger;
    delete m_pLookup;
}

IDeviceModelLogger* CCommonServices::GetLogger()
{
    return m_pLogger;
}

INameLookup* CCommonServices::GetNameLookup()
{
    return m_pLookup;
}

void CCommonServices::ShareNames()
{
    m_pLookup->Share();
}
