// CFrameEventSink: the frame's notifications to the DTM.
#include "Dtm/Adapter/FrameEventSink.h"

#include "Dtm/Adapter/PartCall.h"
#include "Dtm/Core/PersistenceManager.h"
#include "Dtm/Functions/IDeviceSpecificDtm.h"
#include "Dtm/Frame/ILogSource.h"

CFrameEventSink::CFrameEventSink(ILogSource& log, const Threading::ThreadContextPtr& texts,
                                 IDeviceSpecificDtm& device, PersistenceManager persistence)
    : m_log(log), m_texts(texts), m_device(device), m_persistence(std::move(persistence))
{
}

HRESULT CFrameEventSink::OnChildParameterChanged(BSTR systemTag)
{
    // The tag is copied (second argument true), so the frame keeps ownership of its BSTR.
    return ServePartCall(m_log, m_texts, KR70_POSITION(u"CFrameEventSink::OnChildParameterChanged"), S_OK, [&] {
        m_device.OnChildParameterChanged(_bstr_t(systemTag, true));
        return S_OK;
    });
}

HRESULT CFrameEventSink::OnParameterChanged(BSTR /*systemTag*/, BSTR /*parameters*/)
{
    // The empty work leaves just the trace of the call.
    return ServePartCall(m_log, m_texts, KR70_POSITION(u"CFrameEventSink::OnParameterChanged"), S_OK,
                         [] { return S_OK; });
}

HRESULT CFrameEventSink::OnLockDataSet(BSTR /*systemTag*/, BSTR /*lockInformation*/)
{
    return ServePartCall(m_log, m_texts, KR70_POSITION(u"CFrameEventSink::OnLockDataSet"), S_OK, [&] {
        // Without a frame relation m_persistence() throws before the flag is touched; the failure
        // is logged and the frame still gets S_OK.
        m_persistence().SetLockedByOtherInstance(true);
        return S_OK;
    });
}

HRESULT CFrameEventSink::OnUnlockDataSet(BSTR /*systemTag*/, BSTR /*lockInformation*/, VARIANT_BOOL* result)
{
    // The answer of the call is dropped on purpose of the flow below: a failure is already logged,
    // and the result pointer decides what the frame gets.
    ServePartCall(m_log, m_texts, KR70_POSITION(u"CFrameEventSink::OnUnlockDataSet"), S_OK, [&] {
        m_persistence().SetLockedByOtherInstance(false);
        return S_OK;
    });
    // Tested after the work, so a null pointer does not keep the lock flag from being cleared.
    if (result == nullptr)
        return E_POINTER; // the flag is cleared all the same
    *result = VARIANT_FALSE;
    return S_OK;
}
