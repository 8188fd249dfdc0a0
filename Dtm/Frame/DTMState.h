// The numbers of the FDT life cycle: the DTM's states and the incoming frame
// calls that the state machine tests against them (CDTMStateMachine).
//
// Both are 32-bit signed numbers. The enumerators name the values the state
// machine knows (states 0-11, conditions 0-57); any other number may be
// carried (the fixed underlying type makes it a valid value), and the state
// machine answers it as unknown: never allowed, printed "?Unknown State?" or
// "? Unknown Condition ?".
#pragma once

#include "Platform/WinTypes.h"

enum DTMState : LONG
{
    DTMState_Up = 0,
    DTMState_NewCreated = 1,
    DTMState_NewEnabled = 2,
    DTMState_ExistingCreated = 3,
    DTMState_Running = 4,
    DTMState_Configured = 5,
    DTMState_GoingOffline = 6,
    DTMState_Online = 7,
    DTMState_GoingOnline = 8,
    DTMState_Destroyed = 9,
    DTMState_CommunicationSet = 10,
    DTMState_Zombie = 11,
};

// Number of states (the rows and columns of the transition table).
inline constexpr LONG DTMStateCount = 12;

// An incoming frame call: one FDT method, or a whole FDT interface where the
// interface is checked as one. The printed names are those of
// CDTMStateMachine::GetConditionName ("IDtm::PreparedToDelete" is the
// condition of IDtm::PrepareToDelete).
enum DTMCondition : LONG
{
    DTMCondition_IPersistXXX_InitNew = 0,
    DTMCondition_IPersistXXX_Load = 1,
    DTMCondition_IPersistXXX_Save = 2,
    DTMCondition_IDtm_Environment = 3,
    DTMCondition_IDtm_InitNew = 4,
    DTMCondition_IDtm_Config = 5,
    DTMCondition_IDtm_SetCommunication = 6,
    DTMCondition_IDtm_ReleaseCommunication = 7,
    DTMCondition_IDtm_PreparedToDelete = 8,
    DTMCondition_IDtm_PrepareToRelease = 9,
    DTMCondition_IDtm_SetLanguage = 10,
    DTMCondition_IDtm_InvokeFunctionRequest = 11,
    DTMCondition_IDtm_PrepareToReleaseCommunication = 12,
    DTMCondition_IDtm_PrivateDialogEnabled = 13,
    DTMCondition_IDtm_GetFunctions = 14,
    DTMCondition_IDtmActiveXInformation = 15,
    DTMCondition_IDtmApplication = 16,
    DTMCondition_IDtmChannel = 17,
    DTMCondition_IDtmDocumentation = 18,
    DTMCondition_IDtmDiagnosis = 19,
    DTMCondition_IDtmInformation = 20,
    DTMCondition_IDtmImportExport = 21,
    DTMCondition_IDtmOnlineDiagnosis = 22,
    DTMCondition_IDtmOnlineParameter = 23,
    DTMCondition_IDtmParameter = 24,
    DTMCondition_IFdtCommunicationEvents = 25,
    DTMCondition_IFdtEvents = 26,
    DTMCondition_IFdtChannel = 27,
    DTMCondition_IFdtChannelActiveXInformation = 28,
    DTMCondition_IFdtChannelSubTopology_OnAddChild = 29,
    DTMCondition_IFdtChannelSubTopology_OnRemoveChild = 30,
    DTMCondition_IFdtChannelSubTopology_ScanRequest = 31,
    DTMCondition_IFdtChannelSubTopology_ValidateAddChild = 32,
    DTMCondition_IFdtChannelSubTopology_ValidateRemoveChild = 33,
    DTMCondition_IFdtCommunication_Abort = 34,
    DTMCondition_IFdtCommunication_ConnectRequest = 35,
    DTMCondition_IFdtCommunication_DisconnectRequest = 36,
    DTMCondition_IFdtCommunication_TransactionRequest = 37,
    DTMCondition_IFdtCommunication_GetSupportedProtocols = 38,
    DTMCondition_IFdtCommunication_SequenceBegin = 39,
    DTMCondition_IFdtCommunication_SequenceStart = 40,
    DTMCondition_IFdtCommunication_SequenceEnd = 41,
    DTMCondition_IFdtFunctionBlockData = 42,
    DTMCondition_IDtm2_Environment2 = 43,
    DTMCondition_IDtm2_SetSystemGuiLabel = 44,
    DTMCondition_IDtmInformation2 = 45,
    DTMCondition_IDtmHardwareIdentification = 46,
    DTMCondition_IFdtCommunicationEvents2 = 47,
    DTMCondition_IFdtChannelSubTopology2_SetChildrenAddresses = 48,
    DTMCondition_IFdtChannelScan_ScanRequest = 49,
    DTMCondition_IFdtChannelScan_CancelAction = 50,
    DTMCondition_IDtmSingleInstanceDataAccess_GetItemList = 51,
    DTMCondition_IDtmSingleInstanceDataAccess_Read = 52,
    DTMCondition_IDtmSingleInstanceDataAccess_Write = 53,
    DTMCondition_IDtmSingleDeviceDataAccess_CancelRequest = 54,
    DTMCondition_IDtmSingleDeviceDataAccess_ItemListRequest = 55,
    DTMCondition_IDtmSingleDeviceDataAccess_ReadRequest = 56,
    DTMCondition_IDtmSingleDeviceDataAccess_WriteRequest = 57,
};

// Number of incoming conditions (the rows of the condition table).
inline constexpr LONG DTMConditionCount = 58;
