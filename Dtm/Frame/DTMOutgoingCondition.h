// The calls of the DTM to the frame that an FDT 1.2.1 frame allows only in
// some states, their printed names and the FDT 1.2.1 table of the states in
// which each is allowed. The FDT version extenders answer
// IDTMStatus::VerifyCondition for outgoing calls from here; an FDT 1.2
// frame allows every outgoing call.
//
// Numbers outside 0-29 are carried as they are: never allowed by the table,
// printed "? Unknown Condition ?". The look-ups are constant data; any thread.
#pragma once

#include "Dtm/Frame/DTMState.h"
#include "Platform/ComDef.h"

enum DTMOutgoingCondition : LONG
{
    DTMOutgoingCondition_IFdtContainer_GetXMLSchemaPath = 0,
    DTMOutgoingCondition_IFdtContainer_LockDataSet = 1,
    DTMOutgoingCondition_IFdtContainer_SaveRequest = 2,
    DTMOutgoingCondition_IFdtContainer_UnlockDataSet = 3,
    DTMOutgoingCondition_IDtmEvents_OnApplicationClosed = 4,
    DTMOutgoingCondition_IDtmEvents_OnDownloadFinished = 5,
    DTMOutgoingCondition_IDtmEvents_OnErrorMessage = 6,
    DTMOutgoingCondition_IDtmEvents_OnFunctionChanged = 7,
    DTMOutgoingCondition_IDtmEvents_OnChannelFunctionChanged = 8,
    DTMOutgoingCondition_IDtmEvents_OnInvokedFunctionFinished = 9,
    DTMOutgoingCondition_IDtmEvents_OnNavigation = 10,
    DTMOutgoingCondition_IDtmEvents_OnOnlineStateChanged = 11,
    DTMOutgoingCondition_IDtmEvents_OnParameterChanged = 12,
    DTMOutgoingCondition_IDtmEvents_OnPreparedToRelease = 13,
    DTMOutgoingCondition_IDtmEvents_OnPreparedToReleaseCommunication = 14,
    DTMOutgoingCondition_IDtmEvents_OnPrint = 15,
    DTMOutgoingCondition_IDtmEvents_OnProgress = 16,
    DTMOutgoingCondition_IDtmEvents_OnScanResponse = 17,
    DTMOutgoingCondition_IDtmEvents_OnUploadFinished = 18,
    DTMOutgoingCondition_IDtmAuditTrailEvents = 19,
    DTMOutgoingCondition_IFdtActiveX = 20,
    DTMOutgoingCondition_IFdtActiveX2 = 21,
    DTMOutgoingCondition_IFdtBulkData = 22,
    DTMOutgoingCondition_IFdtDialog = 23,
    DTMOutgoingCondition_IFdtTopology = 24,
    DTMOutgoingCondition_IDtmSingleDeviceDataAccessEvents_OnItemListResponse = 25,
    DTMOutgoingCondition_IDtmSingleDeviceDataAccessEvents_OnDeviceItemListChanged = 26,
    DTMOutgoingCondition_IDtmSingleDeviceDataAccessEvents_OnReadResponse = 27,
    DTMOutgoingCondition_IDtmSingleDeviceDataAccessEvents_OnWriteResponse = 28,
    DTMOutgoingCondition_IDtmSingleInstanceDataAccessEvents = 29,
};

inline constexpr LONG DTMOutgoingConditionCount = 30;

// The printed name ("IFdtContainer::LockDataSet"), "? Unknown Condition ?"
// for any other number.
_bstr_t GetOutgoingCallName(DTMOutgoingCondition condition);
// The FDT 1.2.1 table entry (condition, state); false outside the table.
bool IsOutgoingCallAllowedFdt121(DTMOutgoingCondition condition, DTMState state);
