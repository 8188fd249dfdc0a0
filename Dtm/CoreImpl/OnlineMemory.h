// COnlineMemory: the device model's online memory as the online writes and
// reads use it: its values as bytes, the values' lock, the communication
// that carries the reads and writes and its optimizer (the holds and marks
// of the values on their way).
//
// Rules: every operation looks the device model's services up at its call;
// without them (no device model, not initialized) it answers null or empty
// and changes nothing. The device model makes the online memory's parameters
// on their first use (DeviceModel/Parameters/VirtualMemory.h): the first
// Parameter, Bytes or SetValue of an object makes them, on its thread,
// under the values lock.
//
// Lock: none of its own. The values' lock is the parameter registry's
// (ValuesLock): Parameter, Bytes and SetValue are called under it.
// Lives on: the frame's thread and the DTM worker.
#pragma once

#include "Dtm/CoreImpl/ModelService.h"
#include "Dtm/DeviceModel/ValuesLock.h"
#include "Platform/WinTypes.h"

#include <vector>

class ICommunication;
class ICommunicationOptimizer;
class IParameter;
class IParameters;

class COnlineMemory
{
public:
    explicit COnlineMemory(IDeviceModel* model)
        : m_parameters(model, &IDeviceModel::GetParameters), m_communication(model, &IDeviceModel::GetCommunication)
    {
    }

    // Whether the device model's online memory is there.
    bool Exists() const;
    // The parameters' lock (null without parameters).
    CValuesLock* ValuesLock() const;
    // The online memory's parameter, or null; its value's bytes (empty
    // without one).
    IParameter* Parameter(ULONG parameterId) const;
    std::vector<BYTE> Bytes(ULONG parameterId) const;
    // The online value becomes `bytes` (their size is the value's); false
    // without the online memory.
    bool SetValue(ULONG parameterId, const std::vector<BYTE>& bytes) const;
    ICommunication* Communication() const;
    ICommunicationOptimizer* Optimizer() const;

private:
    CModelService<IParameters> m_parameters;
    CModelService<ICommunication> m_communication;
};
