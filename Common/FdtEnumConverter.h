// Framework enumerations and their texts in the FDT XML documents (FDT data
// types, user-message, application-id and status vocabularies) and the
// logger's level names.
//
// Every enumeration is a 32-bit integer; a value outside the listed ones is
// allowed and converts to the enumeration's fallback text. Texts match exactly
// and case-sensitively over the whole text. ToString exists for the
// enumerations written into documents, FromString for those read from them;
// FromString never fails: an unmatched text gives the enumeration's fallback
// value. All conversions are static, table-driven and thread-safe.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

// Zero, notSupported, is the fallback in both directions, so a zero-initialised phase and an
// unreadable one look the same.
enum EOperationPhase : LONG
{
    OperationPhase_notSupported = 0,
    OperationPhase_engineering = 1,
    OperationPhase_commissioning = 2,
    OperationPhase_runtime = 3,
    OperationPhase_service = 4,
};

// Both directions fall back to DataSetState_default, so an unknown state never turns into
// validModified or allDataLoaded.
enum EDataSetState : LONG
{
    DataSetState_default = 0,
    DataSetState_validModified = 1,
    DataSetState_invalidModified = 2,
    DataSetState_allDataLoaded = 3,
};

// Levels are numbered from observer upwards. The numbers are tied to the texts in the converter's
// table, so inserting a level in the middle means renumbering both.
enum EUserLevel : LONG
{
    UserLevel_observer = 0,
    UserLevel_operator = 1,
    UserLevel_maintenance = 2,
    UserLevel_planningEngineer = 3,
};

// Has no enumerator for 0, yet FromString stores 0 for an unlisted text. Code that switches over
// this type has to expect that value.
enum ECommunicationError : LONG
{
    CommunicationError_abort = 1,
    CommunicationError_noConnection = 2,
    CommunicationError_invalidCommunicationReference = 3,
    CommunicationError_notSupportedFeature = 4,
    CommunicationError_busy = 5,
    CommunicationError_noParallelServices = 6,
    CommunicationError_timeout = 7,
    CommunicationError_noPendingRequest = 8,
    CommunicationError_dtmSpecific = 9,
    CommunicationError_unknownError = 10,
    CommunicationError_sequenceTimeExpired = 11,
};

// Only written to documents: there is a ToString but no FromString. An out-of-range number is
// written as messageInformation, 1.
enum EMessageType : LONG
{
    MessageType_messageExclamation = 0,
    MessageType_messageInformation = 1,
    MessageType_messageQuestion = 2,
    MessageType_messageStop = 3,
};

// The button set to show, again written only. A set outside 0 to 5 is written as buttonsOk.
enum EMessageButtons : LONG
{
    MessageButtons_buttonsAbortRetryIgnore = 0,
    MessageButtons_buttonsOk = 1,
    MessageButtons_buttonsOkCancel = 2,
    MessageButtons_buttonsRetryCancel = 3,
    MessageButtons_buttonsYesNo = 4,
    MessageButtons_buttonsYesNoCancel = 5,
};

// The preselected button. Its numbers are not those of EMessageResult: buttonYes is 5 here and 6
// there, so convert by name and never by casting.
enum EMessageDefault : LONG
{
    MessageDefault_buttonAbort = 0,
    MessageDefault_buttonRetry = 1,
    MessageDefault_buttonIgnore = 2,
    MessageDefault_buttonOk = 3,
    MessageDefault_buttonCancel = 4,
    MessageDefault_buttonYes = 5,
    MessageDefault_buttonNo = 6,
};

// The button that was answered, read only from text. It has the extra value nobutton at 0, which
// is also what an unlisted answer gives.
enum EMessageResult : LONG
{
    MessageResult_nobutton = 0,
    MessageResult_buttonAbort = 1,
    MessageResult_buttonRetry = 2,
    MessageResult_buttonIgnore = 3,
    MessageResult_buttonOk = 4,
    MessageResult_buttonCancel = 5,
    MessageResult_buttonYes = 6,
    MessageResult_buttonNo = 7,
};

// Zero is not success: ok is 3. Test against AccessResult_ok, since treating the value as a
// boolean would accept denied, 1, as well.
enum EAccessResult : LONG
{
    AccessResult_notSupported = 0,
    AccessResult_denied = 1,
    AccessResult_systemResponse = 2,
    AccessResult_ok = 3,
};

// Levels begin at 1 with Error and end at 5 with LibraryTrace. FromString gives Error for an
// unlisted name, so its result lies within 1 to 5.
enum ELogLevel : LONG
{
    LogLevel_Error = 1,
    LogLevel_Warning = 2,
    LogLevel_Info = 3,
    LogLevel_Trace = 4,
    LogLevel_LibraryTrace = 5,
};

// Written only. The enumerator names use underscores, the texts are "Fdt 1.2" and "Fdt 1.2.1"; a
// number other than 0 and 1 is written as the former.
enum EFdtVersion : LONG
{
    FdtVersion_1_2 = 0,
    FdtVersion_1_2_1 = 1,
};

// An unlisted class reads as device, which is a real class and not a marker for a failed match.
enum EDocumentClass : LONG
{
    DocumentClass_device = 0,
    DocumentClass_diagnosis = 1,
    DocumentClass_oem = 2,
};

// An unlisted kind reads as help, 0; callers that must know about unlisted kinds have to check the
// text themselves.
enum EDocumentKind : LONG
{
    DocumentKind_help = 0,
    DocumentKind_technicalDocumentation = 1,
    DocumentKind_orderingInformation = 2,
    DocumentKind_miscellaneous = 3,
};

// An unlisted location reads as file, 0, never as url or exe.
enum EDocumentLocation : LONG
{
    DocumentLocation_file = 0,
    DocumentLocation_url = 1,
    DocumentLocation_exe = 2,
};

// Here 0 is the success value and 1 to 4 are the ways an address was not set. There is no
// FromString for it.
enum EAddressSetResult : LONG
{
    AddressSetResult_ok = 0,
    AddressSetResult_failedToSet = 1,
    AddressSetResult_failedDuplicateAddress = 2,
    AddressSetResult_cancelled = 3,
    AddressSetResult_dtmSpecificError = 4,
};

// Starts at 1; a scope read from an unlisted text holds 0, which is neither enumerator.
enum EAddressScope : LONG
{
    AddressScope_allAddresses = 1,
    AddressScope_openGUI = 2,
};

// Zero means that the user interface opens, so a zero-initialised variable is not the same as one
// read from an unlisted text, which holds noUserInterface, 1.
enum EAddressUserInterface : LONG
{
    AddressUserInterface_openUserInterface = 0,
    AddressUserInterface_noUserInterface = 1,
    AddressUserInterface_setNextValidAddress = 2,
};

// Reading falls back to required, 1. The next two enumerations follow the same pattern and fall
// back to partial and specific.
enum ESupportLevel : LONG
{
    SupportLevel_supported = 0,
    SupportLevel_required = 1,
};

enum EFullOrPartial : LONG
{
    FullOrPartial_full = 0,
    FullOrPartial_partial = 1,
};

enum EStandardOrSpecific : LONG
{
    StandardOrSpecific_standard = 0,
    StandardOrSpecific_specific = 1,
};

// Numbered from 1, so a zero-initialised variable holds no status; FromString itself never stores
// 0.
enum EResultStatus : LONG
{
    ResultStatus_ok = 1,
    ResultStatus_warning = 2,
    ResultStatus_error = 3,
    ResultStatus_invalid = 4,
};

// Zero, none, is the fallback in both directions, so an unlisted limit counts as no limit.
enum ELimitType : LONG
{
    LimitType_none = 0,
    LimitType_low = 1,
    LimitType_high = 2,
    LimitType_constant = 3,
};

// Holds failures only, without a success value. The name dtmSpecific is 0 here but 9 in
// ECommunicationError, so the numbers of the two must not be mixed.
enum ELockError : LONG
{
    LockError_dtmSpecific = 0,
    LockError_noLock = 1,
    LockError_notLongerValid = 2,
    LockError_outOfResources = 3,
    LockError_invalidValue = 4,
};

// Numbered from 1 to 16. Zero is what FromString stores for an unlisted id.
enum EApplicationId : LONG
{
    ApplicationId_fdtAdjustSetValue = 1,
    ApplicationId_fdtAssetManagement = 2,
    ApplicationId_fdtAuditTrail = 3,
    ApplicationId_fdtConfiguration = 4,
    ApplicationId_fdtDiagnosis = 5,
    ApplicationId_fdtForce = 6,
    ApplicationId_fdtManagement = 7,
    ApplicationId_fdtObserve = 8,
    ApplicationId_fdtOfflineCompare = 9,
    ApplicationId_fdtOfflineParameterize = 10,
    ApplicationId_fdtOnlineCompare = 11,
    ApplicationId_fdtOnlineParameterize = 12,
    ApplicationId_fdtIdentify = 13,
    ApplicationId_fdtCalibration = 14,
    ApplicationId_fdtMainOperation = 15,
    ApplicationId_fdtNetworkManagement = 16,
};

// Numbered from 1 to 20, the range DataTypeToString accepts as plain numbers; 0 means that a text
// named no data type.
enum EFdtDataType : LONG
{
    FdtDataType_byte = 1,
    FdtDataType_float = 2,
    FdtDataType_double = 3,
    FdtDataType_int = 4,
    FdtDataType_unsigned = 5,
    FdtDataType_enumerator = 6,
    FdtDataType_bitEnumerator = 7,
    FdtDataType_index = 8,
    FdtDataType_ascii = 9,
    FdtDataType_packedAscii = 10,
    FdtDataType_password = 11,
    FdtDataType_bitString = 12,
    FdtDataType_hexString = 13,
    FdtDataType_date = 14,
    FdtDataType_time = 15,
    FdtDataType_dateAndTime = 16,
    FdtDataType_duration = 17,
    FdtDataType_binary = 18,
    FdtDataType_structured = 19,
    FdtDataType_dtmSpecific = 20,
};

// The last enumerator collects whatever the converter's table does not list. A new semantic would
// need a row there and a number that does not collide with 26.
enum ESemanticId : LONG
{
    SemanticId_alarm = 0,
    SemanticId_analogInput = 1,
    SemanticId_analogOutput = 2,
    SemanticId_computation = 3,
    SemanticId_contained = 4,
    SemanticId_correction = 5,
    SemanticId_device = 6,
    SemanticId_diagnostic = 7,
    SemanticId_digitalInput = 8,
    SemanticId_digitalOutput = 9,
    SemanticId_discrete = 10,
    SemanticId_discreteInput = 11,
    SemanticId_discreteOutput = 12,
    SemanticId_dynamic = 13,
    SemanticId_frequency = 14,
    SemanticId_frequencyInput = 15,
    SemanticId_frequencyOutput = 16,
    SemanticId_hart = 17,
    SemanticId_input = 18,
    SemanticId_local = 19,
    SemanticId_localDisplay = 20,
    SemanticId_operate = 21,
    SemanticId_output = 22,
    SemanticId_sensorCorrection = 23,
    SemanticId_service = 24,
    SemanticId_tune = 25,
    SemanticId_others = 26, // any other semantic
};

// Contiguous groups allow a test by range: values below 9 are bad, 9 to 13 uncertain, 14 and above
// good. Keep the groups together when adding a status.
enum EValueStatus : LONG
{
    ValueStatus_bad = 0,
    ValueStatus_badConfigurationError = 1,
    ValueStatus_badNotConnected = 2,
    ValueStatus_badDeviceFailure = 3,
    ValueStatus_badSensorFailure = 4,
    ValueStatus_badLastKnownValue = 5,
    ValueStatus_badCommFailure = 6,
    ValueStatus_badOutOfService = 7,
    ValueStatus_badWaitingForInitialData = 8,
    ValueStatus_uncertain = 9,
    ValueStatus_uncertainLastUsableValue = 10,
    ValueStatus_uncertainSensorNotAccurate = 11,
    ValueStatus_uncertainEUExceeded = 12,
    ValueStatus_uncertainSubNormal = 13,
    ValueStatus_good = 14,
    ValueStatus_goodLocalOverride = 15,
};

// Overloads are chosen by the enumeration's type, which is why FromString hands its result back
// through a reference: a return type cannot select an overload. A plain LONG converts to none of
// these types, so callers with a bare number must cast first, as DataTypeToString does. A
// direction that is not declared for an enumeration fails to compile.
class CFdtEnumConverter
{
public:
    static _bstr_t ToString(EOperationPhase value);
    static void FromString(const _bstr_t& text, EOperationPhase& value);
    static _bstr_t ToString(EDataSetState value);
    static void FromString(const _bstr_t& text, EDataSetState& value);
    static _bstr_t ToString(EUserLevel value);
    static void FromString(const _bstr_t& text, EUserLevel& value);
    static _bstr_t ToString(ECommunicationError value);
    static void FromString(const _bstr_t& text, ECommunicationError& value);
    static _bstr_t ToString(EMessageType value);
    static _bstr_t ToString(EMessageButtons value);
    static _bstr_t ToString(EMessageDefault value);
    static void FromString(const _bstr_t& text, EMessageResult& value);
    static void FromString(const _bstr_t& text, EAccessResult& value);
    static void FromString(const _bstr_t& text, ELogLevel& value);
    static _bstr_t ToString(EFdtVersion value);
    static _bstr_t ToString(EDocumentClass value);
    static void FromString(const _bstr_t& text, EDocumentClass& value);
    static _bstr_t ToString(EDocumentKind value);
    static void FromString(const _bstr_t& text, EDocumentKind& value);
    static _bstr_t ToString(EDocumentLocation value);
    static void FromString(const _bstr_t& text, EDocumentLocation& value);
    static _bstr_t ToString(EAddressSetResult value);
    static _bstr_t ToString(EAddressScope value);
    static void FromString(const _bstr_t& text, EAddressScope& value);
    static _bstr_t ToString(EAddressUserInterface value);
    static void FromString(const _bstr_t& text, EAddressUserInterface& value);
    static _bstr_t ToString(ESupportLevel value);
    static void FromString(const _bstr_t& text, ESupportLevel& value);
    static _bstr_t ToString(EFullOrPartial value);
    static void FromString(const _bstr_t& text, EFullOrPartial& value);
    static _bstr_t ToString(EStandardOrSpecific value);
    static void FromString(const _bstr_t& text, EStandardOrSpecific& value);
    static _bstr_t ToString(EResultStatus value);
    static void FromString(const _bstr_t& text, EResultStatus& value);
    static _bstr_t ToString(ELimitType value);
    static void FromString(const _bstr_t& text, ELimitType& value);
    static _bstr_t ToString(ELockError value);
    static void FromString(const _bstr_t& text, ELockError& value);
    static _bstr_t ToString(EApplicationId value);
    static void FromString(const _bstr_t& text, EApplicationId& value);
    static _bstr_t ToString(EFdtDataType value);
    static void FromString(const _bstr_t& text, EFdtDataType& value);
    static _bstr_t ToString(ESemanticId value);
    static void FromString(const _bstr_t& text, ESemanticId& value);
    static _bstr_t ToString(EValueStatus value);
    static void FromString(const _bstr_t& text, EValueStatus& value);
};

// The FDT data-type text of a data-type number 1 to 20 ("byte" ... "dtmSpecific");
// any other number gives the empty text.
_bstr_t DataTypeToString(LONG dataType);
