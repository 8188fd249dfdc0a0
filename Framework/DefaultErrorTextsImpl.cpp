/*
 * Answers a framework error code with its built-in English text. The constant table is copied into
 * an ordered map when the shared object is first asked for; after that GetText searches the map
 * and SetText changes it, while the table stays as compiled. A new code at the end takes an
 * enumerator, a row here and a new FrameworkErrorLast together, along with the check of that value
 * in FrameworkErrors.h; changing just the row or just the last code stops the build.
 */
#include "Framework/DefaultErrorTextsImpl.h"

#include "Framework/FrameworkErrors.h"

#include <iterator>

namespace
{
// One row of the table. The static_assert after the table compares the number of rows with the
// code range, 583 - 512 + 1 = 72. It does not look at the codes themselves: one code entered twice
// in place of another would still give 72, so keep exactly one row for each code.
struct BuiltInText
{
    FrameworkError code;
    // Points to a string literal, which lives as long as the program, so a row owns nothing.
    const char16_t* text;
};

// The texts are the system's own, typing included ("Unknwon error").
constexpr BuiltInText kBuiltInTexts[] = {
    {ErrorNotSpecified, u"Not specified"},
    {ErrorInvalidIndex, u"Invalid index"},
    {ErrorInvalidConversion, u"Invalid conversion"},
    {ErrorOutOfMemory, u"Out of memory"},
    {ErrorUnknown, u"Unknwon error"},
    {ErrorInternalImplementation, u"Internal implementation error"},
    {ErrorInvalidStateTransition, u"Invalid state transition"},
    {ErrorMissingResource, u"Missing Resource"},
    {ErrorLanguageNotSupported, u"Language is not supported"},
    {ErrorMissingRegistryEntry, u"Missing Registry Entry"},
    {ErrorStream, u"Stream error"},
    {ErrorInvalidKey, u"Invalid Key"},
    {ErrorItemNotFound, u"Item was not found in the collection"},
    {ErrorRejectedByStateMachine, u"Operation rejected by the state machine"},
    {ErrorInvalidXmlFormat, u"Invalid XML format"},
    {ErrorSchemaPathNotAvailable, u"FDT schema path is not available"},
    {ErrorClassNotInitialized, u"Class is not initialized"},
    {ErrorDataSetLocked, u"DataSet is locked"},
    {ErrorFunctionNotFound, u"Function not found"},
    {ErrorNotSupported, u"Not supported"},
    {ErrorNoActiveXForFunction, u"Function does not support an ActiveX control"},
    {ErrorNoDocumentationForFunction, u"Function does not support documentation"},
    {ErrorComObjectNotCreated, u"Failed to create a COM object"},
    {ErrorInvalidActiveXProgId, u"The ActiveX ProgId is not valid"},
    {ErrorNoProtocols, u"No protocols available"},
    {ErrorDtmHasOpenViews, u"DTM has open view(s)"},
    {ErrorDtmBusy, u"DTM is busy"},
    {ErrorDtmNotInTopology, u"DTM is not found in the topology"},
    {ErrorInterfaceNotSupported, u"Requested interface is not supported"},
    {ErrorParameterDocumentNotAccepted, u"The parameter document was not accepted"},
    {ErrorInvalidCommunicationPointer, u"Invalid Communication Pointer"},
    {ErrorCannotCreateObject, u"Cannot create object"},
    {ErrorThreadNotCreated, u"Failed to create thread"},
    {ErrorMissingXmlAttribute, u"Missing attribute in XML"},
    {ErrorInvalidCommunicationReference, u"Invalid communication reference"},
    {ErrorInvokeIdModified, u"InvokeId was modified"},
    {ErrorNotRegisteredInGit, u"Interface cannot be registered to the global interface table"},
    {ErrorComWrapperException, u"Catched COM wrapper exception"},
    {ErrorStandardException, u"Catched standard C++ exception"},
    {ErrorInvalidArgument, u"Invalid function argument"},
    {ErrorXmlElementNotFound, u"Expected Xml element not found"},
    {ErrorTypeMismatch, u"Type mismatch"},
    {ErrorUnknownType, u"Unknown type"},
    {ErrorInvalidCommunicationData, u"Invalid communication data"},
    {ErrorInformationNotAvailable, u"Requested information is not available"},
    {ErrorProtocolNotSupported, u"Protocol is not supported"},
    {ErrorInvalidXPath, u"Invalid XPath"},
    {ErrorInvalidTagCharacter, u"Tag contains an invalid character"},
    {ErrorUnknownParameter, u"Unknown Parameter"},
    {ErrorDataSetNotLockable, u"DataSet cannot be locked"},
    {ErrorDataSetNotUnlockable, u"DataSet cannot be unlocked"},
    {ErrorFdtCommunication, u"FDT communication error"},
    {ErrorDpv1ErrorCode, u"DPV1 error code"},
    {ErrorTimeout, u"Timeout"},
    {ErrorConnectionAborted, u"Connection aborted"},
    {ErrorRequestDenied, u"Request denied"},
    {ErrorNoResponse, u"No response available"},
    {ErrorChannelParametersNotAccepted, u"Channel parameters not accepted"},
    {ErrorNoJobForRequest, u"No job found for request"},
    {ErrorUnsupportedFdtVersion, u"Unsupported FDT version"},
    {ErrorMissingFile, u"Missing File"},
    {ErrorSchemaVersion, u"Schema version error"},
    {ErrorProtocolSchemaNotFound, u"Protocol specific schema not found"},
    {ErrorDeviceTypeNotSupported, u"Device type not supported"},
    {ErrorChannelScanFailed, u"Channel scan operation failed"},
    {ErrorChannelProtected, u"Channel is protected and cannot be modified"},
    {ErrorNoConnection, u"No connection is established"},
    {ErrorUnexpectedResponse, u"Unexpected response received"},
    {ErrorInsufficientComMarshaling, u"Insufficient COM marshaling"},
    {ErrorUnexpectedFileContent, u"The file content is unexpected"},
    {ErrorChannelNotFound, u"The requested channel object was not found"},
    {ErrorFrameCallFailed, u"Call to Frame Application returned an error or was not accepted"},
};

// One text for each code of the table, in code order.
static_assert(std::size(kBuiltInTexts) == FrameworkErrorLast - FrameworkErrorFirst + 1);
} // namespace

CDefaultErrorTextsImpl::CDefaultErrorTextsImpl()
{
    // emplace leaves an existing entry alone, so of two rows with the same code the first would
    // win.
    for (const BuiltInText& entry : kBuiltInTexts)
        m_texts.emplace(entry.code, _bstr_t(entry.text));
}

// operator[] creates a missing entry and overwrites a present one, so codes outside 512 to 583 are
// accepted too. An empty text is stored like any other, and GetText then returns it empty instead
// of the not-found marker.
void CDefaultErrorTextsImpl::SetText(WORD code, const _bstr_t& text)
{
    m_texts[code] = text;
}

// The text is returned by value, so the caller's copy stays valid when SetText later replaces the
// entry.
_bstr_t CDefaultErrorTextsImpl::GetText(WORD code) const
{
    // find is used because operator[] would add an empty entry for an unknown code and cannot be
    // called in a const method. Code 565 gives "Timeout"; 600 gives the marker unless SetText has
    // stored a text for it.
    const auto found = m_texts.find(code);
    return found != m_texts.end() ? found->second : _bstr_t(u"_not_found_");
}

CDefaultErrorTexts& GetDefaultErrorTexts()
{
    // Built on the first call, and only once even when several threads arrive together. If filling
    // the map throws, the object counts as not built and the next call tries again.
    static CDefaultErrorTextsImpl texts;
    return texts;
}
