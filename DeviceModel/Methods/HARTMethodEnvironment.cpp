/*
 * Keeps the service pointers as given, unchecked, so users must test them for null.
 */
#include "DeviceModel/Methods/HARTMethodEnvironment.h"

#include "DeviceModel/Hart/BaseLibraryInterfaces.h"

CHARTMethodEnvironment::CHARTMethodEnvironment(CBaseLibraryInterfaces* interfaces, IParameters* parameters,
                                               ICommunication* communication, ICommonServices* commonServices,
                                               IIdentificationService* identification)
    : m_pInterfaces(interfaces), m_pParameters(parameters), m_pCommunication(communication),
      m_pCommonServices(commonServices), m_pIdentification(identification)
{
}

IControlNotification* CHARTMethodEnvironment::GetUIManager()
{
    // Read from the interfaces at each call; Execute tests for the null before it sends the run's
    // end.
    return m_pInterfaces != nullptr ? m_pInterfaces->m_pUIManager : nullptr;
}
