/*
 * Holds at most one reference to a child DTM and exchanges parameter documents with it as XML
 * text. Reading and sending both call LoadDTM first, so callers need not load the child
 * themselves. SetBusInformation combines the two: read, change, send, read again, compare. The
 * destructor gives the child back if ReleaseDTM was not called before.
 */
#include "Dtm/Channels/DTMProxy.h"

#include "Dtm/Channels/BusInformation.h"
#include "Dtm/Functions/DTMParameterDocumentImpl.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Platform/Fdt.h"

#include <memory>

namespace
{
// The HRESULT is not needed: a failed query leaves the pointer null, and the test below turns that
// into the error.
IDtmParameterPtr QueryParameterInterface(const IUnknownPtr& child, const WCHAR* method)
{
    IDtmParameterPtr parameter;
    if (child != nullptr)
        child->QueryInterface(uuidof<IDtmParameter>(), reinterpret_cast<void**>(&parameter));
    if (parameter == nullptr)
        throw CBaseException(KR70_POSITION(method), ErrorInterfaceNotSupported, _bstr_t(u"IDtmParameter"));
    return parameter;
}

void CheckDocument(CDTMParameterDocument* document, const WCHAR* method)
{
    if (!document)
        throw CBaseException(KR70_POSITION(method), ErrorInvalidArgument, _bstr_t(u""));
}
} // namespace

CDTMProxy::CDTMProxy(IContainerServices* containerServices, const _bstr_t& systemTag)
    : m_systemTag(systemTag), m_containerServices(containerServices)
{
}

CDTMProxy::~CDTMProxy()
{
    // An exception leaving a destructor would end the process, so a failing release is logged
    // instead.
    try
    {
        ReleaseDTM();
    }
    KR70_CATCH_LOG(_bstr_t(u""), u"CDTMProxy::~CDTMProxy")
}

IUnknownPtr CDTMProxy::LoadDTM()
{
    if (m_child == nullptr)
    {
        if (!m_containerServices)
            throw CBaseException(KR70_POSITION(u"CDTMProxy::LoadDTM"), ErrorClassNotInitialized, _bstr_t(u""));
        // A null answer is not remembered as a result: the next call asks again, and ReleaseDTM
        // has nothing to balance.
        m_child = m_containerServices->GetDTMForSystemTag(m_systemTag);
    }
    if (m_child == nullptr)
        throw CBaseException(KR70_POSITION(u"CDTMProxy::LoadDTM"), ErrorDtmNotInTopology, _bstr_t(u""));
    return m_child;
}

void CDTMProxy::ReleaseDTM()
{
    if (m_child == nullptr)
        return;
    // Cleared before the container is told, so if that call throws, the destructor does not
    // release the same child a second time.
    m_child = nullptr;
    if (m_containerServices)
        m_containerServices->ReleaseDTMForSystemTag(m_systemTag);
}

void CDTMProxy::GetBusInformation(CDTMParameterDocument* document)
{
    CheckDocument(document, u"CDTMProxy::GetBusInformation");
    LoadDTM();
    IDtmParameterPtr parameter = QueryParameterInterface(m_child, u"CDTMProxy::GetBusInformation");
    BSTR text = nullptr;
    const HRESULT hr = parameter->GetParameters(_bstr_t(u"FDT"), &text);
    _bstr_t parameters(text, false);
    if (FAILED(hr))
        _com_issue_error(hr);
    document->LoadTemplate(parameters);
}

void CDTMProxy::SetParameterDocument(CDTMParameterDocument* document)
{
    CheckDocument(document, u"CDTMProxy::SetParameterDocument");
    LoadDTM();
    IDtmParameterPtr parameter = QueryParameterInterface(m_child, u"CDTMProxy::SetParameterDocument");
    _bstr_t text = document->GetXML();
    VARIANT_BOOL accepted = VARIANT_FALSE;
    const HRESULT hr = parameter->SetParameters(_bstr_t(u"FDT"), text, &accepted);
    // Acceptance must be exactly VARIANT_TRUE, which is -1; a child answering 1 is treated as
    // refusing. A child that leaves the flag unwritten also counts as refusing.
    if (FAILED(hr) || accepted != VARIANT_TRUE)
        throw CBaseException(KR70_POSITION(u"CDTMProxy::SetParameterDocument"), ErrorParameterDocumentNotAccepted,
                             _bstr_t(u""));
}

void CDTMProxy::SetBusInformation(CBusInformation* busInformation)
{
    try
    {
        if (!busInformation)
            throw CBaseException(KR70_POSITION(u"CDTMProxy::SetBusInformation"), ErrorInvalidArgument, _bstr_t(u""));
        CDTMParameterDocumentImpl document;
        document.Initialize(nullptr, _bstr_t(u""));
        // Starts from the child's current document, so the bus information is changed within it
        // and not sent alone.
        GetBusInformation(&document);
        document.SetBusInformation(busInformation);
        SetParameterDocument(&document);
        // Reads the child again because acceptance does not prove that the values were kept. They
        // go into a clone, which leaves the caller's object unchanged as the expected value for
        // the comparison.
        GetBusInformation(&document);
        std::unique_ptr<CBusInformation> stored(busInformation->Clone());
        document.ReadBusInformation(stored.get());
        if (!stored->IsEqual(*busInformation))
            throw CBaseException(KR70_POSITION(u"CDTMProxy::SetBusInformation"), ErrorParameterDocumentNotAccepted,
                                 _bstr_t(u""));
    }
    KR70_CATCH_RETHROW(u"CDTMProxy::SetBusInformation")
}
