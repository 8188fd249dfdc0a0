// What the DTM's own parameter document reads from its DTM at every refresh.
// The DTM object's parameter document part (CDtmParameters) implements it
// and is handed to CDTMParameterDocumentImpl::Initialize; the document keeps
// a plain pointer that it does not own.
//
//   DeviceSpecific          the device-specific object: GetTag and
//                           FillParameterDocument (bus information
//                           and exported variables)
//   GetDTMStatus            data-set state, FDT 1.2.1 frame, modified in device
//   GetChannelDictionary    the DTM's channels (count and one-based item), a
//                           new reference; null when the DTM has none
//   IsDataSetDirty          whether the data set has unsaved changes (the
//                           persistence manager's IsDirty)
//   GetDeviceType           the DTM's device type
//
// Lives on: the frame thread, as the document does.
#pragma once

#include "Platform/Fdt.h"

class CDeviceType;
class IDeviceSpecificDtm;
class IDTMStatus;

class IDTMParameterDocumentProvider
{
public:
    virtual ~IDTMParameterDocumentProvider() = default;

    virtual IDeviceSpecificDtm& DeviceSpecific() = 0;
    virtual IDTMStatus& GetDTMStatus() = 0;
    virtual IFdtChannelCollectionPtr GetChannelDictionary() = 0;
    virtual bool IsDataSetDirty() = 0;
    virtual CDeviceType& GetDeviceType() = 0;
};
