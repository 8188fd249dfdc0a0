// CFrameEventSink: the frame's notifications to the DTM.
#include "Dtm/Adapter/FrameEventSink.h"

#include "Dtm/Core/PersistenceManager.h"
#include "Dtm/Frame/IDeviceSpecificDtm.h"
#include "Dtm/Frame/ILogSource.h"
#include "Framework/CatchChain.h"

CFrameEventSink::CFrameEventSink(ILogSource& log, const Threading::ThreadContextPtr& texts,
                                 IDeviceSpecificDtm& device, PersistenceManager persistence)
    : m_log(log), m_texts(texts), m_device(device), m_persistence(std::move(persistence))
{
}

HRESULT CFrameEventSink::OnChildParameterChanged(BSTR systemTag)
{
    const Threading::CThreadContextScope texts(m_texts);
    m_log.Trace(KR70_POSITION(u"CFrameEventSink::OnChildParameterChanged"));
    try
    {
        m_device.OnChildParameterChanged(_bstr_t(systemTag, true));
    }
    KR70_CATCH_LOG(m_log.LogSource(), u"")
    return S_OK;
}

HRESULT CFrameEventSink::OnParameterChanged(BSTR /*systemTag*/, BSTR /*parameters*/)
{
    const Threading::CThreadContextScope texts(m_texts);
    m_log.Trace(KR70_POSITION(u"CFrameEventSink::OnParameterChanged"));
    return S_OK;
}

HRESULT CFrameEventSink::OnLockDataSet(BSTR /*systemTag*/, BSTR /*lockInformation*/)
{
    const Threading::CThreadContextScope texts(m_texts);
    m_log.Trace(KR70_POSITION(u"CFrameEventSink::OnLockDataSet"));
    try
    {
        m_persistence().SetLockedByOtherInstance(true);
    }
    KR70_CATCH_LOG(m_log.LogSource(), u"")
    return S_OK;
}

HRESULT CFrameEventSink::OnUnlockDataSet(BSTR /*systemTag*/, BSTR /*lockInformation*/, VARIANT_BOOL* result)
{
    const Threading::CThreadContextScope texts(m_texts);
    m_log.Trace(KR70_POSITION(u"CFrameEventSink::OnUnlockDataSet"));
    try
    {
        m_persistence().SetLockedByOtherInstance(false);
    }
    KR70_CATCH_LOG(m_log.LogSource(), u"")
    if (result == nullptr)
        return E_POINTER; // the flag is cleared all the same
    *result = VARIANT_FALSE;
    return S_OK;
}
