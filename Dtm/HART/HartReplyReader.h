// Reads what the HART access takes from the frame's answer in one pass over
// the parser's events, without building a tree: the answer is parsed by
// libxml2 with the settings of every platform document (the same UTF-8 bytes
// the DOM parses), and the reader gathers what CHartXMLExtractor's queries
// select in the DOM of the same text, each the first in document order:
//
//   communicationError  an element fdt:CommunicationError (the prefix as the
//                       text writes it)
//   commandNumber       DataExchangeResponse/@commandNumber
//   deviceStatus        Status/@deviceStatus
//   communicationStatus a Status/CommunicationStatus element
//   commandResponse     a Status/CommandResponse element
//   value               Status/*/@value (a child of any name)
//   byteArray           @byteArray of any element
//
// An unprefixed name matches an element written without a prefix (in the
// default namespace or none) and an attribute without a prefix, as the
// platform's queries match it. Values are the attributes' texts as the tree
// holds them (UTF-8).
//
// It takes the plain form of an answer only: no document type, no entity
// reference, no "&" left in an attribute value (the parser hands one on as a
// reference that only the tree decodes), no name with a colon the namespaces
// do not explain, no message of the parser at all (warnings included). For
// an answer of another form, and for one that does not parse, it gives none:
// the caller reads that answer through the DOM, which also reports its errors.
//
// Lives on: any thread; keeps no state between calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct CHartReply
{
    bool communicationError = false;
    std::optional<std::string> commandNumber;
    std::optional<std::string> deviceStatus;
    bool communicationStatus = false;
    bool commandResponse = false;
    std::optional<std::string> value;
    std::optional<std::string> byteArray;
};

class CHartReplyReader
{
public:
    // The answer's fields; none when the DOM has to read it. `utf8`: the
    // answer's text as the DOM's load converts it.
    static std::optional<CHartReply> Read(std::string_view utf8);
};
