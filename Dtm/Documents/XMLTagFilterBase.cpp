#include "Dtm/Documents/XMLTagFilterBase.h"

#include "Dtm/Frame/IDTMStatus.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/Logger.h"
#include "Framework/XMLUtilities.h"

namespace
{
const _bstr_t kQuote(u"\"");
}

CXMLTagFilterBase::CXMLTagFilterBase(IDTMStatus* status) : m_status(status) {}

_bstr_t CXMLTagFilterBase::GetTag() const
{
    if (m_status == nullptr)
        return _bstr_t(u"");
    try
    {
        return m_status->GetTag();
    }
    catch (...)
    {
        return _bstr_t(u"");
    }
}

void CXMLTagFilterBase::RemoveXMLAttribute(IXMLDOMNodePtr node, const _bstr_t& attributeName,
                                           const _bstr_t& documentName, LONG logLevel)
{
    const _bstr_t tag = GetTag();
    try
    {
        CXMLUtilities::RemoveXMLAttribute(node, attributeName);
        GetLogger()->Log(logLevel, tag, KR70_POSITION(u"CXMLTagFilterBase::RemoveXMLAttribute"),
                         _bstr_t(u"Removed attribute ") + kQuote + attributeName + kQuote + _bstr_t(u" from node ") +
                             kQuote + node->GetnodeName() + kQuote + _bstr_t(u" in ") + documentName,
                         _bstr_t(u""));
    }
    KR70_CATCH_LOG(tag, u"CXMLTagFilterBase::RemoveXMLAttribute")
}

void CXMLTagFilterBase::RemoveXMLElement(IXMLDOMNodePtr node, const _bstr_t& documentName, LONG logLevel)
{
    const _bstr_t tag = GetTag();
    try
    {
        CXMLUtilities::RemoveXMLElement(node);
        GetLogger()->Log(logLevel, tag, KR70_POSITION(u"CXMLTagFilterBase::RemoveXMLElement"),
                         _bstr_t(u"Removed element ") + kQuote + node->GetnodeName() + kQuote + _bstr_t(u" from ") +
                             documentName,
                         _bstr_t(u""));
    }
    KR70_CATCH_LOG(tag, u"CXMLTagFilterBase::RemoveXMLElement")
}

void CXMLTagFilterBase::ReplaceXMLElement(IXMLDOMNodePtr oldNode, IXMLDOMNodePtr newNode, const _bstr_t& documentName,
                                          LONG logLevel)
{
    const _bstr_t tag = GetTag();
    try
    {
        CXMLUtilities::ReplaceXMLElement(oldNode, newNode);
        GetLogger()->Log(logLevel, tag, KR70_POSITION(u"CXMLTagFilterBase::ReplaceXMLElement"),
                         _bstr_t(u"Replaced element ") + kQuote + oldNode->GetnodeName() + kQuote + _bstr_t(u" with ") +
                             kQuote + newNode->GetnodeName() + kQuote + _bstr_t(u" from ") + documentName,
                         _bstr_t(u""));
    }
    KR70_CATCH_LOG(tag, u"CXMLTagFilterBase::ReplaceXMLElement")
}
