// DomParseError: the report of a load or validation, frozen when it is made.
#pragma once

#include "Platform/MsXml.h"
#include "Platform/Xml/ComSupport.h"
#include "Platform/Xml/XmlParser.h"


namespace kr70::xml
{
class DomParseError final : public DomObject<DomParseError, IXMLDOMParseError>
{
public:
    static DomParseError* Create(const ParseFailure& failure);

    HRESULT get_errorCode(LONG* errorCode) override;
    HRESULT get_url(BSTR* urlString) override;
    HRESULT get_reason(BSTR* reasonString) override;
    HRESULT get_srcText(BSTR* sourceString) override;
    HRESULT get_line(LONG* lineNumber) override;
    HRESULT get_linepos(LONG* linePosition) override;
    HRESULT get_filepos(LONG* filePosition) override;

private:
    // The destructor is private, so the base template can destroy a DomParseError only through
    // this friendship.
    friend DomObject;
    explicit DomParseError(const ParseFailure& failure) : m_failure(failure) {}
    ~DomParseError() = default;

    // Held by value and not written after construction, so repeated getter calls describe the same
    // failure.
    ParseFailure m_failure;
};
} // namespace kr70::xml
