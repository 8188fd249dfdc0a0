/*
 * Hands out the method store and throws while none is set.
 */
#include "DeviceModel/Methods/MethodEnvironment.h"

#include <stdexcept>

CMethodStore* CMethodEnvironment::GetMethodStore()
{
    if (m_pMethodStore == nullptr)
        throw std::runtime_error("No Method Store available");
    return m_pMethodStore;
}
