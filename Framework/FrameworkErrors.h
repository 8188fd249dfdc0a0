// The framework error codes: the numeric code a CBaseException carries
// (Framework/BaseException.h), whose built-in English text
// CDefaultErrorTextsImpl holds and whose HRESULT (0x80040000 + code) the
// frame and the controls receive. Declared once here for every library that
// throws or tests a framework failure; raise them by name.
#pragma once

#include "Platform/WinTypes.h"

enum FrameworkError : WORD
{
    ErrorNotSpecified = 512,
    ErrorInvalidIndex = 513,
    ErrorInvalidConversion = 514,
    ErrorOutOfMemory = 515,
    ErrorUnknown = 516,
    ErrorInternalImplementation = 517,
    ErrorInvalidStateTransition = 518,
    ErrorMissingResource = 519,
    ErrorLanguageNotSupported = 520,
    ErrorMissingRegistryEntry = 521,
    ErrorStream = 522,
    ErrorInvalidKey = 523,
    ErrorItemNotFound = 524,
    ErrorRejectedByStateMachine = 525,
    ErrorInvalidXmlFormat = 526,
    ErrorSchemaPathNotAvailable = 527,
    ErrorClassNotInitialized = 528,
    ErrorDataSetLocked = 529,
    ErrorFunctionNotFound = 530,
    ErrorNotSupported = 531,
    ErrorNoActiveXForFunction = 532,
    ErrorNoDocumentationForFunction = 533,
    ErrorComObjectNotCreated = 534,
    ErrorInvalidActiveXProgId = 535,
    ErrorNoProtocols = 536,
    ErrorDtmHasOpenViews = 537,
    ErrorDtmBusy = 538,
    ErrorDtmNotInTopology = 539,
    ErrorInterfaceNotSupported = 540,
    ErrorParameterDocumentNotAccepted = 541,
    ErrorInvalidCommunicationPointer = 542,
    ErrorCannotCreateObject = 543,
    ErrorThreadNotCreated = 544,
    ErrorMissingXmlAttribute = 545,
    ErrorInvalidCommunicationReference = 546,
    ErrorInvokeIdModified = 547,
    ErrorNotRegisteredInGit = 548,
    ErrorComWrapperException = 549,
    ErrorStandardException = 550,
    ErrorInvalidArgument = 551,
    ErrorXmlElementNotFound = 552,
    ErrorTypeMismatch = 553,
    ErrorUnknownType = 554,
    ErrorInvalidCommunicationData = 555,
    ErrorInformationNotAvailable = 556,
    ErrorProtocolNotSupported = 557,
    ErrorInvalidXPath = 558,
    ErrorInvalidTagCharacter = 559,
    ErrorUnknownParameter = 560,
    ErrorDataSetNotLockable = 561,
    ErrorDataSetNotUnlockable = 562,
    ErrorFdtCommunication = 563,
    ErrorDpv1ErrorCode = 564,
    ErrorTimeout = 565,
    ErrorConnectionAborted = 566,
    ErrorRequestDenied = 567,
    ErrorNoResponse = 568,
    ErrorChannelParametersNotAccepted = 569,
    ErrorNoJobForRequest = 570,
    ErrorUnsupportedFdtVersion = 571,
    ErrorMissingFile = 572,
    ErrorSchemaVersion = 573,
    ErrorProtocolSchemaNotFound = 574,
    ErrorDeviceTypeNotSupported = 575,
    ErrorChannelScanFailed = 576,
    ErrorChannelProtected = 577,
    ErrorNoConnection = 578,
    ErrorUnexpectedResponse = 579,
    ErrorInsufficientComMarshaling = 580,
    ErrorUnexpectedFileContent = 581,
    ErrorChannelNotFound = 582,
    ErrorFrameCallFailed = 583,
};

// The first and the last code of the built-in table.
inline constexpr FrameworkError FrameworkErrorFirst = ErrorNotSpecified;
inline constexpr FrameworkError FrameworkErrorLast = ErrorFrameCallFailed;

// The HRESULT of a code: severity error, FACILITY_ITF, the code in the low
// word (CBaseException::GetHResult).
constexpr HRESULT FrameworkErrorResult(WORD code)
{
    return MAKE_HRESULT(1, FACILITY_ITF, code);
}

// The frame, the controls and the language tables (ERROR_TEXT_<code>) see the
// numbers: they never move.
static_assert(FrameworkErrorFirst == 512 && FrameworkErrorLast == 583);
static_assert(ErrorClassNotInitialized == 528 && ErrorRejectedByStateMachine == 525);
static_assert(FrameworkErrorResult(ErrorNotSpecified) == static_cast<HRESULT>(0x80040200u));
static_assert(FrameworkErrorResult(ErrorRejectedByStateMachine) == static_cast<HRESULT>(0x8004020Du));
static_assert(FrameworkErrorResult(ErrorFrameCallFailed) == static_cast<HRESULT>(0x80040247u));
