// A parameter of a parameter memory as every user of a memory sees it: what
// CParameterBase (the device model's parameter classes) implements, so that
// the DTM object and the services reach parameters without the concrete
// classes. A primitive parameter (kind EPrimitive, a value of its own) also
// answers IParameterAction, found with dynamic_cast.
//
// Kinds (eParameterType, Contracts/ParameterTypes.h): EPrimitive,
// EReferenceStruct (the standard collection), EHartIndexArray.
//
// Lives on: the thread that uses the memory; parameters take no lock.
#pragma once

#include "Dtm/DeviceModel/IDisplayable.h"
#include "Dtm/DeviceModel/IRuntimeEvaluation.h"
#include "Dtm/DeviceModel/ITransmittable.h"
#include "Platform/ComDef.h"
#include "Contracts/ParameterTypes.h"
#include "Platform/WinTypes.h"

// The standard HART parameters, which every memory of a HART device model
// holds beside the transmitter's own: the field device status, the polling
// address and the tag.
inline constexpr ULONG kDeviceStatusParameter = 0;
inline constexpr ULONG kPollingAddressParameter = 1;
inline constexpr ULONG kTagParameter = 2;

class IParameter : public ITransmittable, public IRuntimeEvaluation, public IDisplayable
{
public:
    // The same bytes as ITransmittable::GetData.
    virtual const BYTE* GetRawData() = 0;
    virtual LONG GetKind() = 0;
    // "<AdditionalDescription/>".
    virtual _bstr_t GetAdditionalDescription() = 0;

    virtual ULONG GetId() const = 0;
    // The device-description name, such as "pressureValue".
    virtual const _bstr_t& GetName() const = 0;
    virtual void SetLabel(const _bstr_t& key) = 0;
    virtual void SetHelp(const _bstr_t& key) = 0;
    // Seconds since 1970 (UTC) of the parameter's creation or of the last
    // value that arrived from the device.
    virtual LONGLONG GetTimeOfLastChange() const = 0;
};
