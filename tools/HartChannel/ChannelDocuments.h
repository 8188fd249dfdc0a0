// The FDT HART communication documents as the frame's channel reads and
// writes them: the DTM's connect, disconnect, data-exchange and abort
// requests, and the channel's connect, disconnect and data-exchange responses,
// the version document of an FDT 1.2.1 connect response, the communication-error
// document and the list of supported protocols.
//
// Requests are read strictly, as a validating frame would: the root `FDT`
// holds exactly one request element of the HART communication namespace with
// the attributes it needs in their declared forms (decimal bytes, hexadecimal
// data); anything else is refused with a reason. The one exception is the
// abort, which the DTM also sends without namespace, or as a bare reference.
//
// Lives on: any thread with an initialized COM apartment (the reader uses the
// platform's XML parser). Failure behaviour: never throws; bad input gives no
// value and a reason.
#pragma once

#include "HartMaster.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hartchannel
{

// The FDT protocol id of HART and the namespaces of the documents.
inline constexpr char16_t kHartProtocolId[] = u"036D1498-387B-11D4-86E1-00E0987270B9";
inline constexpr char16_t kHartNamespace[] = u"x-schema:FDTHARTCommunicationSchema.xml";
inline constexpr char16_t kDataTypesNamespace[] = u"x-schema:FDTDataTypesSchema.xml";

struct ConnectRequest
{
    std::u16string tag;
    std::u16string systemTag; // empty when absent (FDT 1.2 form)
    std::uint8_t shortAddress = 0;
};

struct DataExchangeRequest
{
    std::uint8_t command = 0;
    std::u16string communicationReference;
    std::vector<std::uint8_t> data;
};

// Each reader gives no value for a document it refuses and says why in `why`.
std::optional<ConnectRequest> ReadConnectRequest(const std::u16string& xml, std::string& why);
// The communication reference of a disconnect request.
std::optional<std::u16string> ReadDisconnectRequest(const std::u16string& xml, std::string& why);
std::optional<DataExchangeRequest> ReadDataExchangeRequest(const std::u16string& xml, std::string& why);
// The reference that an abort names: the communicationReference of an Abort
// element (with or without namespace), or the whole text when it is no XML.
std::u16string ReadAbortReference(const std::u16string& text);

// Responses; every text value is escaped.
std::u16string ConnectResponseDocument(const std::u16string& communicationReference);
// The parent's version given with an FDT 1.2.1 connect response: FDT 1.2.1.0.
std::u16string ConnectVersionDocument();
std::u16string DisconnectResponseDocument(const std::u16string& communicationReference);
// A disconnect response that carries a communication error.
std::u16string DisconnectErrorDocument(const std::u16string& communicationReference, const char16_t* error,
                                       const std::u16string& tag, const std::string& descriptor);
std::u16string DataExchangeResponseDocument(std::uint8_t command, const std::u16string& communicationReference,
                                            const Reply& reply);
// The communication-error document: root FDT with one fdt:CommunicationError.
// `error` is one of the schema's values ("timeout", "abort", ...).
std::u16string CommunicationErrorDocument(const char16_t* error, const std::u16string& tag,
                                          const std::string& descriptor);
std::u16string SupportedProtocolsDocument();

// "0A1B" for {0x0A, 0x1B}: upper case, two characters a byte.
std::u16string HexText(const std::vector<std::uint8_t>& bytes);

} // namespace hartchannel
