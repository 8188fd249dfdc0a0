/*
 * Picks the user's text for an exchange that failed or was refused, looked up by language key.
 * ForExchange sorts by the exception's error code; for a channel error it takes the error's name
 * out of the document in the exception's description and sorts by that. What matches nothing gets
 * one general text. The other methods serve callers that already know the reason.
 */
#include "DeviceModel/Hart/HARTFailureReason.h"

#include "DeviceModel/Parameters/CheckedFormat.h"
#include "Framework/BaseException.h"
#include "Framework/LanguageSupport.h"

#include <string>

namespace
{
// The value of the "communicationError" attribute of a communication-error
// document, or the empty text.
std::u16string ChannelErrorName(const _bstr_t& document)
{
    // An empty _bstr_t may convert to a null pointer, from which no string can be built.
    if (document.length() == 0)
        return {};
    const std::u16string text(static_cast<const char16_t*>(document));
    const std::u16string attribute = u"communicationError=";
    const std::size_t at = text.find(attribute);
    // The second test keeps the read of the quote below in range when the text ends right after
    // the equals sign.
    if (at == std::u16string::npos || at + attribute.size() >= text.size())
        return {};
    const char16_t quote = text[at + attribute.size()];
    if (quote != u'"' && quote != u'\'')
        return {};
    // With communicationError="busy" at position 0 the quote is at 19, begin is 20 and end 24, so
    // the four characters of busy come back. An unclosed value gives the empty text.
    const std::size_t begin = at + attribute.size() + 1;
    const std::size_t end = text.find(quote, begin);
    return end == std::u16string::npos ? std::u16string() : text.substr(begin, end - begin);
}
} // namespace

_bstr_t CHARTFailureReason::ForExchange(const CBaseException& failure)
{
    switch (failure.GetErrorCode())
    {
    // A reply naming another command is no answer to this one.
    case ErrorNoResponse:
    case ErrorUnexpectedResponse: return GetText(_bstr_t(u"HART_COMMUNICATION_NO_ANSWER"));
    case ErrorNoConnection: return GetText(_bstr_t(u"HART_COMMUNICATION_NOT_CONNECTED"));
    case ErrorRequestDenied: return GetText(_bstr_t(u"HART_COMMUNICATION_CHANNEL_REFUSED"));
    // The reply arrived but could not be read as the command's reply.
    case ErrorMissingXmlAttribute:
    case ErrorStandardException:
    case ErrorInvalidCommunicationData: return GetText(_bstr_t(u"HART_COMMUNICATION_BROKEN_REPLY"));
    case ErrorFdtCommunication: {
        const std::u16string name = ChannelErrorName(failure.GetDescription());
        if (name == u"timeout")
            return GetText(_bstr_t(u"HART_COMMUNICATION_NO_ANSWER"));
        if (name == u"noConnection")
            return GetText(_bstr_t(u"HART_COMMUNICATION_NOT_CONNECTED"));
        if (name == u"busy")
            return ForBusyDevice();
        if (name.empty() || name == u"unknownError")
            return GetText(_bstr_t(u"HART_COMMUNICATION_BROKEN_REPLY"));
        // A name not listed above reaches the user untranslated, as the channel spelt it.
        return FormatText(GetText(_bstr_t(u"HART_COMMUNICATION_CHANNEL_ERROR")), {_bstr_t(name.c_str())});
    }
    // ErrorNotSpecified arrives here too. The ownership time-out is then known only by its exact
    // message, so rewording that message on one side alone would turn it into the general text.
    default: break;
    }
    // The ownership guard's time-out: another exchange holds the device.
    if (failure.GetErrorCode() == ErrorNotSpecified &&
        failure.GetMessage() == _bstr_t(u"Timeout on Device Access object occured."))
        return GetText(_bstr_t(u"COMMUNICATION_SERVICE_ERROR_COMM_SYNC"));
    return GetText(_bstr_t(u"DEVICE_COMMUNICATION_ERROR"));
}

_bstr_t CHARTFailureReason::ForCommunicationStatus(BYTE flags)
{
    return FormatText(GetText(_bstr_t(u"HART_COMMUNICATION_DEVICE_COMM_ERROR")), {static_cast<LONG>(flags)});
}

_bstr_t CHARTFailureReason::ForBusyDevice()
{
    return GetText(_bstr_t(u"HART_COMMUNICATION_DEVICE_BUSY"));
}

_bstr_t CHARTFailureReason::ForResponseCode(BYTE code, const _bstr_t& description)
{
    return FormatText(GetText(_bstr_t(u"HART_COMMUNICATION_RESPONSE_CODE_ERROR")),
                      {static_cast<LONG>(code), description});
}
