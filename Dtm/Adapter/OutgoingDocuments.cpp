// COutgoingDocuments: validation of the documents handed to the frame.
#include "Dtm/Adapter/OutgoingDocuments.h"

#include "Dtm/Documents/FdtVersionExtenderBase.h"
#include "Dtm/Documents/XMLTagFilterBase.h"
#include "Dtm/FrameRelation/FrameStatus.h"
#include "Framework/BaseException.h"
#include "Framework/XMLLoaderImpl.h"

void COutgoingDocuments::Validate(_bstr_t& document, Kind kind, const _bstr_t& context)
{
    try
    {
        GetXMLLoader()->Validate(_bstr_t(u""), document, true);
        return;
    }
    catch (const CBaseException&)
    {
        // The frame's schemas reject the document: reduce it to what the
        // frame's FDT version knows (below, outside the handler).
    }
    CFdtVersionExtenderBase* extender = m_status.IsAttached() ? m_status.FdtVersionExtender() : nullptr;
    if (extender == nullptr)
        throw CBaseException(KR70_POSITION(u"COutgoingDocuments::Validate"), ErrorClassNotInitialized, _bstr_t(u""));
    CXMLTagFilterBase* filter = extender->GetTagFilter();
    if (filter == nullptr)
        throw CBaseException(KR70_POSITION(u"COutgoingDocuments::Validate"), ErrorClassNotInitialized, _bstr_t(u""));
    switch (kind)
    {
    case Kind::Information:
        filter->FilterInformationDocument(document);
        break;
    case Kind::Functions:
        filter->FilterFunctionsDocument(document);
        break;
    case Kind::Parameters:
        filter->FilterParameterDocument(document);
        break;
    }
    GetXMLLoader()->Validate(context, document, true);
}
