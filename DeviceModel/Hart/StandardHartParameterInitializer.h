// The three parameters every HART device has and the transmitter
// description does not define: the field device status byte (id 0,
// "device_status", read only, written by the HART communication service
// after every exchange), the polling address (id 1, "polling_address", 0-15)
// and the tag (id 2, "tag", 8 packed-ASCII characters).
//
// CHARTParameterInitializer runs them and then the transmitter's parameter
// dictionary (through CParameterInitializerCustom) on the same memory; the
// HART device model runs it for each of its parameter memories.
//
// Lives on: the initializing thread; short-lived, one run on one memory.
//
// Failure behaviour: the factory's failures pass through the standard
// parameters; the dictionary's are swallowed by CParameterInitializerCustom.
#pragma once

#include "DeviceModel/Parameters/InitializerBases.h"

class CStandardHartParameterInitializer : public CParameterInitializerBase
{
public:
    using CParameterInitializerBase::CParameterInitializerBase;
    void Initialize() override;
};

// TDictionary: the generated parameter dictionary (a CParameterInitializerBase).
template <class TDictionary>
class CHARTParameterInitializer : public CParameterInitializerBase
{
public:
    using CParameterInitializerBase::CParameterInitializerBase;
    void Initialize() override
    {
        CStandardHartParameterInitializer(m_pMemory, m_pCommonServices, m_pCustomData).Initialize();
        CParameterInitializerCustom<TDictionary>(m_pCommonServices, m_pMemory, m_pCustomData).Initialize();
    }
};
