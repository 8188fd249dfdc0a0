// Short forms of the FDT documents that the test frame receives: the root,
// the key attributes and the counts a frame integrator looks for, one line
// each. A text that is not well-formed XML is described as such (with the
// parser's reason), never thrown at the caller.
//
// Uses the platform's XML parser (CoCreateInstance of the DOM document), so
// the calling thread must have initialized COM.
#pragma once

#include <string>
#include <vector>

namespace testframe
{

class CDocumentSummary
{
public:
    using Lines = std::vector<std::string>;

    // The DTM information document (IDtmInformation::GetInformation).
    static Lines Information(const std::u16string& xml);
    // The function list (IDtm::GetFunctions).
    static Lines Functions(const std::u16string& xml);
    // The parameter document (IDtmParameter::GetParameters).
    static Lines Parameters(const std::u16string& xml);
    // A state-transition document (IDtmEvents2::OnStateChanged): "previous -> current".
    static std::string StateTransition(const std::u16string& xml);
    // The value of one attribute of the root element (the DTMInfo status
    // document's "state", say); empty when absent.
    static std::string RootAttribute(const std::u16string& xml, const std::u16string& name);
    // Any document: root element, number of elements, length.
    static std::string Generic(const std::u16string& xml);
};

} // namespace testframe
