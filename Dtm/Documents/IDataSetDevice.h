// IDataSetDevice: what the data set (the persistence manager's load and
// save) asks of the device-specific side of the DTM: whether it supports the
// device type a stream brings, its device-type dependent set-up on the first
// load, and the status events around a load and a save. The device-specific
// object answers it as part of IDeviceSpecificDtm
// (Dtm/Functions/IDeviceSpecificDtm.h); the data set holds it as a plain
// pointer (not owned) from the frame relation's start to its end.
//
// Lives on: the thread of the load or the save (the frame's thread). Lock:
// none of its own.
//
// Failure behaviour: IsDeviceTypeSupported and InitializeDTM raise
// CBaseException (or _com_error), handled by the load's catch chain;
// OnStatusEvent's failure is logged by the caller and stops nothing.
#pragma once

#include "Platform/WinTypes.h"

class CDeviceType;

class IDataSetDevice
{
public:
    virtual ~IDataSetDevice() = default;

    virtual bool IsDeviceTypeSupported(CDeviceType& deviceType) = 0;
    // The device-type dependent set-up (first IDtm::InitNew or data-set load).
    virtual void InitializeDTM(CDeviceType& deviceType) = 0;
    // 1 state changed, 2/3 data-set load begins/ends, 4/5 save begins/ends,
    // 6 system GUI label changed.
    virtual void OnStatusEvent(LONG eventId) = 0;
};
