/*
 * Caches what one child DTM reports about itself and refreshes it through a short-lived CDTMProxy.
 * Initialize stores the inputs and loads; SetBusInformation writes to the child and then loads
 * again, so the entry reflects the child's answer.
 */
#include "Dtm/Channels/LinkedDTMImpl.h"

#include "Dtm/Channels/BusInformation.h"
#include "Dtm/Functions/DTMParameterDocumentImpl.h"
#include "Dtm/Channels/DTMProxy.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/XMLUtilities.h"

CLinkedDTMImpl::CLinkedDTMImpl() : m_systemTag(u""), m_tag(u""), m_versionName(u"") {}

CLinkedDTMImpl::~CLinkedDTMImpl() = default;

bool CLinkedDTMImpl::Initialize(_bstr_t systemTag, CBusInformation* busInformation,
                                IContainerServices* containerServices)
{
    m_containerServices = containerServices;
    m_systemTag = systemTag;
    // Ownership passes before loading, so the object is freed with the entry even when false is
    // returned.
    m_busInformation.reset(busInformation);
    return Load();
}

bool CLinkedDTMImpl::Load()
{
    bool loaded = false;
    try
    {
        CDTMProxy proxy(m_containerServices, m_systemTag);
        CDTMParameterDocumentImpl document;
        proxy.GetBusInformation(&document);
        IXMLDOMDocument2Ptr dom = document.GetDocument();
        m_tag = CXMLUtilities::GetNodeValue(dom, u"//DtmDevice/@fdt:tag", false);
        m_versionName = CXMLUtilities::GetNodeValue(dom, u"//fdt:DtmDeviceType/fdt:VersionInformation/@name", false);
        // Throws if no bus information was given. Load then returns false, although the tag and
        // version name are already updated.
        document.ReadBusInformation(&BusInformation());
        loaded = true;
    }
    KR70_CATCH_LOG(_bstr_t(u""), u"CLinkedDTMImpl::Load")
    return loaded;
}

void CLinkedDTMImpl::SetBusInformation(const _bstr_t& busInformation)
{
    CDTMProxy proxy(m_containerServices, m_systemTag);
    // Parsing into a clone keeps the entry unchanged if the text is bad or the child refuses.
    std::unique_ptr<CBusInformation> changed(BusInformation().Clone());
    changed->Parse(busInformation);
    proxy.SetBusInformation(changed.get());
    Load();
}

_bstr_t CLinkedDTMImpl::GetBusInformation()
{
    return BusInformation().GetXML();
}

CBusInformation& CLinkedDTMImpl::BusInformation()
{
    if (!m_busInformation)
        throw CBaseException(KR70_POSITION(u"CLinkedDTMImpl::BusInformation"), ErrorClassNotInitialized, _bstr_t(u""));
    return *m_busInformation;
}
