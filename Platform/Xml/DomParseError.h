// DomParseError: the report of a load or validation, frozen when it is made.
#pragma once

#include "Platform/MsXml.h"
#include "Platform/Xml/ComSupport.h"
#include "Platform/Xml/XmlParser.h"

#include <atomic>

namespace kr70::xml
{
class DomParseError final : public IXMLDOMParseError, public ISupportErrorInfo
{
public:
    static DomParseError* Create(const ParseFailure& failure);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    KR70_XML_DISPATCH_NOT_IMPLEMENTED
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    HRESULT get_errorCode(LONG* errorCode) override;
    HRESULT get_url(BSTR* urlString) override;
    HRESULT get_reason(BSTR* reasonString) override;
    HRESULT get_srcText(BSTR* sourceString) override;
    HRESULT get_line(LONG* lineNumber) override;
    HRESULT get_linepos(LONG* linePosition) override;
    HRESULT get_filepos(LONG* filePosition) override;

private:
    explicit DomParseError(const ParseFailure& failure) : m_failure(failure) {}
    ~DomParseError() = default;

    std::atomic<ULONG> m_refs{1};
    ParseFailure m_failure;
};
} // namespace kr70::xml
