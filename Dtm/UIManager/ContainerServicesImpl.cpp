/*
 * Carries a DTM's requests to its frame and turns the COM replies into plain bools, texts or
 * pointers. An operation first has m_pStatus check the outgoing call, then takes the interface
 * from QueryFrame or the container itself, calls it and judges both the HRESULT and what came
 * back; a decoupled close request posts a window message instead. The operations use m_pStatus
 * without a null test, so it must be set, while a null m_pFrame merely yields no interface.
 * Lookups and releases of other DTMs share one process-wide counter and must be paired by the
 * caller.
 */
#include "Dtm/UIManager/ContainerServicesImpl.h"

#include "Common/Conversions.h"
#include "Common/StringUtilities.h"
#include "Dtm/Documents/DeviceType.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Dtm/Frame/IFdtInterfaceAccess.h"
#include "Framework/CatchChain.h"
#include "Framework/Logger.h"
#include "Framework/MessageDecoupler.h"
#include "Framework/NamespaceManager.h"
#include "Framework/XMLLoaderImpl.h"
#include "Platform/Fdt.h"
#include "Platform/Messages.h"
#include "Platform/OleAuto.h"

#include <atomic>
#include <memory>

namespace
{

_bstr_t Empty()
{
    return _bstr_t(u"");
}

// Process-wide; see the class comment.
std::atomic<LONG> g_dtmLookups{0};

} // namespace

LONG CContainerServicesImpl::GetDTMLookupCount() { return g_dtmLookups.load(); }
void CContainerServicesImpl::CountDTMLookup() { g_dtmLookups.fetch_add(1); }
// Nothing stops the count at zero, so a release without an earlier successful lookup would cancel
// out another caller's lookup: 2 lookups and 1 release must leave 1.
void CContainerServicesImpl::CountDTMRelease() { g_dtmLookups.fetch_sub(1); }

CContainerServicesImpl::CContainerServicesImpl(IDTMStatus* status, IFdtInterfaceAccess* frame,
                                               CMessageDecoupler* decoupler)
    : m_pStatus(status), m_pFrame(frame), m_pDecoupler(decoupler)
{
}

_bstr_t CContainerServicesImpl::Tag()
{
    // Tag is also evaluated while an exception is being logged, so a failing GetTag must not throw
    // from there; the entry then has an empty source.
    try
    {
        if (m_pStatus != nullptr)
            return m_pStatus->GetTag();
    }
    catch (...)
    {
    }
    return Empty();
}

void CContainerServicesImpl::Log(LONG level, const WCHAR* method, const _bstr_t& message, const _bstr_t& details)
{
    GetLogger()->Log(level, Tag(), KR70_POSITION(method), message, details);
}

template <class I>
_com_ptr_t<I> CContainerServicesImpl::QueryFrame()
{
    _com_ptr_t<I> result;
    IFdtContainerPtr container = m_pFrame != nullptr ? m_pFrame->GetFdtContainer() : IFdtContainerPtr();
    if (container == nullptr)
        return result;
    I* pInterface = nullptr;
    // QueryInterface has already added the caller's reference. Attach takes that one over; a plain
    // assignment would add a second one that nobody releases.
    if (SUCCEEDED(container->QueryInterface(uuidof<I>(), reinterpret_cast<void**>(&pInterface))) &&
        pInterface != nullptr)
        result.Attach(pInterface);
    return result;
}

bool CContainerServicesImpl::OpenActiveXRequest(const _bstr_t& functionCall)
{
    bool result = false;
    try
    {
        // The result is not looked at: only an exception from this check keeps the request from
        // reaching the frame, and the handler below then logs it and leaves result false.
        m_pStatus->VerifyCondition(DTMOutgoingCondition_IFdtActiveX);
        IFdtActiveXPtr activeX = QueryFrame<IFdtActiveX>();
        if (activeX == nullptr)
            return false;
        VARIANT_BOOL answer = VARIANT_TRUE;
        const HRESULT hr = activeX->OpenActiveXControlRequest(m_pStatus->GetSystemTag(), functionCall, &answer);
        // VARIANT_TRUE is -1 and the comparison is exact, so an answer of 1 would count as a
        // refusal.
        result = SUCCEEDED(hr) && answer == VARIANT_TRUE;
    }
    KR70_CATCH_LOG(Tag(), u"CFrameContainer::OpenActiveXRequest")
    return result;
}

bool CContainerServicesImpl::CloseActiveXRequest(const _bstr_t& invokeId, bool decouple)
{
    bool result = false;
    try
    {
        // Checked before the two paths part, so a forbidden request is not posted either.
        m_pStatus->VerifyCondition(DTMOutgoingCondition_IFdtActiveX);
        // The text is duplicated with copy() so that the posted object shares no string data with
        // the caller's invokeId, which may be gone or in use on this thread when the message is
        // handled. A null id stays null.
        if (decouple)
        {
            // The receiver on the frame thread owns the copy once the post
            // succeeded; a failed post leaves it here.
            auto copy = std::make_unique<_bstr_t>(!invokeId ? _bstr_t() : _bstr_t(invokeId.copy(), false));
            // The window has to be tested first: PostMessageW with a null window posts to the
            // calling thread's own queue and can succeed, and the copy would then be given up with
            // no receiver.
            const HWND window = m_pDecoupler != nullptr ? m_pDecoupler->m_hWnd : nullptr;
            if (window != nullptr &&
                ::PostMessageW(window, WM_DECOUPLED_MESSAGE, reinterpret_cast<WPARAM>(copy.get()), 0))
            {
                // The receiver may already have deleted the text by now. release() only forgets
                // the pointer and does not touch the object.
                copy.release();
                result = true;
            }
            return result;
        }

        IFdtActiveXPtr activeX = QueryFrame<IFdtActiveX>();
        if (activeX == nullptr)
            return false;
        VARIANT_BOOL answer = VARIANT_TRUE;
        const HRESULT hr = activeX->CloseActiveXControlRequest(invokeId, &answer);
        if (SUCCEEDED(hr) && answer == VARIANT_TRUE)
            return true;
        // Reached both for a failed call and for a frame that said no. The details hold the
        // HRESULT, so a plain refusal appears with a success code.
        Log(2, u"CFrameContainer::CloseActiveXRequest", _bstr_t(u"IFdtActiveX::CloseActiveXControlRequest failed!"),
            CConversions::to_string(static_cast<LONG>(hr)));
    }
    KR70_CATCH_LOG(Tag(), u"CFrameContainer::CloseActiveXRequest")
    return result;
}

bool CContainerServicesImpl::LockDataSet()
{
    bool result = false;
    try
    {
        m_pStatus->VerifyCondition(DTMOutgoingCondition_IFdtContainer_LockDataSet);
        // LockDataSet belongs to IFdtContainer itself, so no further interface is queried.
        IFdtContainerPtr container = m_pFrame != nullptr ? m_pFrame->GetFdtContainer() : IFdtContainerPtr();
        if (container != nullptr)
        {
            // Preset to false, unlike the ActiveX requests: a frame that returns success without
            // writing an answer has not confirmed the lock, and the data set must not be taken as
            // locked.
            VARIANT_BOOL answer = VARIANT_FALSE;
            const HRESULT hr = container->LockDataSet(m_pStatus->GetSystemTag(), &answer);
            result = SUCCEEDED(hr) && answer == VARIANT_TRUE;
        }
    }
    // An exception is logged here and result stays false, so the general failure entry below
    // follows as a second one.
    KR70_CATCH_LOG(Tag(), u"CFrameContainer::LockDataSet")
    if (result)
        Log(5, u"CFrameContainer::LockDataSet", _bstr_t(u"DataSet was successfully locked"), m_pStatus->GetSystemTag());
    else
        Log(2, u"CFrameContainer::LockDataSet", _bstr_t(u"Cannot lock DTM dataset"), Empty());
    return result;
}

bool CContainerServicesImpl::UnlockDataSet()
{
    bool result = false;
    try
    {
        m_pStatus->VerifyCondition(DTMOutgoingCondition_IFdtContainer_UnlockDataSet);
        IFdtContainerPtr container = m_pFrame != nullptr ? m_pFrame->GetFdtContainer() : IFdtContainerPtr();
        if (container != nullptr)
        {
            // As with locking, success without a written answer counts as a failure.
            VARIANT_BOOL answer = VARIANT_FALSE;
            const HRESULT hr = container->UnlockDataSet(m_pStatus->GetSystemTag(), &answer);
            result = SUCCEEDED(hr) && answer == VARIANT_TRUE;
        }
    }
    KR70_CATCH_LOG(Tag(), u"CFrameContainer::UnlockDataSet")
    if (result)
        Log(5, u"CFrameContainer::UnlockDataSet", _bstr_t(u"DataSet was successfully unlocked"),
            m_pStatus->GetSystemTag());
    else
        Log(2, u"CFrameContainer::UnlockDataSet", _bstr_t(u"UnlockDataSet failed!"), Empty());
    return result;
}

IUnknownPtr CContainerServicesImpl::GetDTMForSystemTag(const _bstr_t& systemTag)
{
    Log(5, u"CFrameContainer::GetDTMForSystemTag", Empty(), Empty());
    IUnknownPtr result;
    try
    {
        m_pStatus->VerifyCondition(DTMOutgoingCondition_IFdtTopology);
        IFdtTopologyPtr topology = QueryFrame<IFdtTopology>();
        if (topology != nullptr)
        {
            IUnknown* pDtm = nullptr;
            const HRESULT hr = topology->GetDtmForSystemTag(systemTag, &pDtm);
            // A success with a null pointer leaves result null; it is neither logged as not found
            // nor counted as a lookup.
            if (SUCCEEDED(hr))
                result.Attach(pDtm); // the frame's reference becomes the result's
            else
                Log(2, u"CFrameContainer::GetDTMForSystemTag", _bstr_t(u"SystemTag not found!"), Empty());
        }
    }
    catch (...)
    {
        // Swallowed without a log entry: the caller sees no DTM.
    }
    // Only a DTM actually handed out has to be released again.
    if (result != nullptr)
        CountDTMLookup();
    return result;
}

bool CContainerServicesImpl::ReleaseDTMForSystemTag(const _bstr_t& systemTag)
{
    Log(5, u"CFrameContainer::ReleaseDTMForSystemTag", Empty(), Empty());
    // Counted before the frame is asked, so the count drops even if the check throws or the frame
    // refuses: after one lookup, a refused release returns false but leaves 0. Call this once for
    // each non-null GetDTMForSystemTag result, and do not repeat it after a failure.
    CountDTMRelease();
    bool result = false;
    try
    {
        m_pStatus->VerifyCondition(DTMOutgoingCondition_IFdtTopology);
        IFdtTopologyPtr topology = QueryFrame<IFdtTopology>();
        if (topology != nullptr)
        {
            VARIANT_BOOL answer = VARIANT_FALSE;
            const HRESULT hr = topology->ReleaseDtmForSystemTag(systemTag, &answer);
            result = SUCCEEDED(hr) && answer == VARIANT_TRUE;
        }
    }
    catch (...)
    {
        // Swallowed; reported below as a failed release.
    }
    // A refused check, a missing topology interface and a frame that does not confirm all end in
    // this one entry.
    if (!result)
        Log(2, u"CFrameContainer::ReleaseDTMForSystemTag", _bstr_t(u"ReleaseDTMForSystemTag failed!"), Empty());
    return result;
}

bool CContainerServicesImpl::IsProtocolRequired(const _bstr_t& childSystemTag, const _bstr_t& protocolId)
{
    // Fetched outside the try block so that the release after the handler still sees it, whether
    // the search finished, found nothing or threw.
    IUnknownPtr child = GetDTMForSystemTag(childSystemTag);
    bool result = false;
    try
    {
        IDtmParameter* pParameter = nullptr;
        if (child != nullptr &&
            SUCCEEDED(child->QueryInterface(uuidof<IDtmParameter>(), reinterpret_cast<void**>(&pParameter))) &&
            pParameter != nullptr)
        {
            IDtmParameterPtr parameter;
            parameter.Attach(pParameter);
            BSTR document = nullptr;
            if (SUCCEEDED(parameter->GetParameters(_bstr_t(u"FDT"), &document)))
            {
                // Takes over the BSTR that GetParameters allocated and frees it at the end of the
                // block.
                const _bstr_t parameters(document, false);
                // The child's parameter document is reduced to a second XML document that holds
                // its required protocols; the search below runs on that one.
                CDeviceType deviceType(parameters, m_pStatus);
                const _bstr_t protocols = deviceType.ExtractRequiredProtocols();
                IXMLDOMDocument2Ptr protocolsDocument =
                    GetXMLLoader()->LoadFromString(protocols, true, GetNullNamespaceManager());
                if (protocolsDocument != nullptr)
                {
                    Log(5, u"CFrameContainer::IsProtocolRequired", _bstr_t(u"Required protocols of the child DTM"),
                        protocolsDocument->Getxml());
                    // The path selects the attributes, not their elements, so the text of each
                    // node is the id itself. With ids A and B and protocolId b, A fails, B matches
                    // and the loop ends.
                    IXMLDOMNodeListPtr ids = protocolsDocument->selectNodes(u"//fdt:BusCategory/@busCategory");
                    for (IXMLDOMNodePtr id = ids->nextNode(); id != nullptr; id = ids->nextNode())
                    {
                        if (CStringUtilities::IsEqual(id->Gettext(), protocolId, true))
                        {
                            result = true;
                            break;
                        }
                    }
                }
            }
        }
    }
    KR70_CATCH_LOG(Tag(), u"CFrameContainer::IsProtocolRequired")
    if (child != nullptr)
        ReleaseDTMForSystemTag(childSystemTag);
    return result;
}

_bstr_t CContainerServicesImpl::UserDialog(_bstr_t userMessage)
{
    _bstr_t result(u"");
    try
    {
        m_pStatus->VerifyCondition(DTMOutgoingCondition_IFdtDialog);
        IFdtDialogPtr dialog = QueryFrame<IFdtDialog>();
        BSTR answer = nullptr;
        // A missing dialog interface is turned into a failure code, so it takes the same logged
        // path as a failed call and the empty result is returned.
        const HRESULT hr =
            dialog != nullptr ? dialog->UserDialog(m_pStatus->GetSystemTag(), userMessage, &answer) : E_NOINTERFACE;
        if (SUCCEEDED(hr))
        {
            result = _bstr_t(answer, false); // taken over
        }
        else
        {
            // An answer set despite the failure still belongs to this caller; it is freed here and
            // not returned.
            if (answer != nullptr)
                SysFreeString(answer);
            Log(2, u"CFrameContainer::UserDialog", _bstr_t(u"UserDialog failed!"), Empty());
        }
    }
    KR70_CATCH_LOG(Tag(), u"CFrameContainer::UserDialog")
    return result;
}
