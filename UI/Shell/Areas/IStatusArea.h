// The status bar at the bottom of the control, as the edit models see it: the
// panes for the connection state, communication, data source, data-set state,
// modification in the device, direct mode, device status and a free text.
//
// Values: connection state 0 online, 1 offline (and any value outside 0-4),
// 2 going online, 3 going offline, 4 aborted; data-set state 0 default,
// 1 valid modified, 2 invalid modified, 3 all data loaded; data source 1 data
// set, 2 data set locked, 3 device, 4 device locked; device status 1 failure,
// 2 functional check, 3 off specification, 4 maintenance required, 5 OK.
// Unlisted data-source and device-status values leave their pane empty.
//
// Lives on: the control's apartment thread.
#pragma once

#include "Platform/ComDef.h"

class IStatusArea
{
public:
    virtual ~IStatusArea() = default;
    virtual void SetInfoText(_bstr_t text) = 0;
    virtual void SetConnectionState(int state) = 0;
    virtual void SetDataSetState(int state) = 0;
    virtual void SetDataSource(int source) = 0;
    virtual void SetDeviceStatus(int status) = 0;
    virtual void SetCommunicating(bool communicating) = 0;
    virtual void SetModifiedInDevice(bool modified) = 0;
    virtual void SetDirectMode(bool directMode) = 0;
};
