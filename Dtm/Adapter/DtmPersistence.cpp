// CDtmPersistence: loading, saving and the questions of the frame about the
// DTM's data set.
#include "Dtm/Adapter/DtmPersistence.h"

#include "Dtm/Core/PersistenceManager.h"
#include "Dtm/DeviceModel/IDtmDocuments.h"
#include "Dtm/Documents/DeviceType.h"
#include "Dtm/Frame/IDeviceSpecificDtm.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Dtm/Frame/ILogSource.h"
#include "Framework/CatchChain.h"

CDtmPersistence::CDtmPersistence(ILogSource& log, const Threading::ThreadContextPtr& texts,
                                 IDeviceSpecificDtm& device, IDTMStatus& status, IDtmDocuments& documents,
                                 PersistenceManager persistence)
    : m_log(log), m_texts(texts), m_device(device), m_status(status), m_documents(documents),
      m_persistence(std::move(persistence))
{
}

HRESULT CDtmPersistence::GetClassID(CLSID* classId)
{
    const Threading::CThreadContextScope texts(m_texts);
    m_log.Trace(KR70_POSITION(u"CDtmPersistence::GetClassID"));
    if (classId == nullptr)
        return E_POINTER;
    HRESULT result = E_FAIL;
    try
    {
        m_device.GetClassID(*classId);
        result = S_OK;
    }
    KR70_CATCH_LOG(m_log.LogSource(), u"")
    return result;
}

HRESULT CDtmPersistence::IsDirty()
{
    const Threading::CThreadContextScope texts(m_texts);
    m_log.Trace(KR70_POSITION(u"CDtmPersistence::IsDirty"));
    HRESULT result = S_FALSE;
    try
    {
        result = m_persistence().IsDirty() ? S_OK : S_FALSE;
    }
    KR70_CATCH_LOG(m_log.LogSource(), u"")
    return result;
}

HRESULT CDtmPersistence::Load(IStream* stream)
{
    const Threading::CThreadContextScope texts(m_texts);
    m_log.Trace(KR70_POSITION(u"CDtmPersistence::Load"));
    HRESULT result = E_FAIL;
    try
    {
        m_status.VerifyCondition(DTMCondition_IPersistXXX_Load);
        m_persistence().Load(stream);
        m_status.SetState(DTMState_ExistingCreated, false, _bstr_t(u""));
        result = S_OK;
    }
    KR70_CATCH_LOG(m_log.LogSource(), u"")
    return result;
}

HRESULT CDtmPersistence::Save(IStream* stream, BOOL clearDirty)
{
    const Threading::CThreadContextScope texts(m_texts);
    m_log.Trace(KR70_POSITION(u"CDtmPersistence::Save"));
    HRESULT result = E_FAIL;
    try
    {
        m_status.VerifyCondition(DTMCondition_IPersistXXX_Save);
        m_persistence().Save(stream, clearDirty != FALSE);
        m_documents.DeviceType().Compact();
        result = S_OK;
    }
    KR70_CATCH_LOG(m_log.LogSource(), u"")
    return result;
}

HRESULT CDtmPersistence::GetSizeMax(ULARGE_INTEGER* size)
{
    const Threading::CThreadContextScope texts(m_texts);
    m_log.Trace(KR70_POSITION(u"CDtmPersistence::GetSizeMax"));
    if (size == nullptr)
        return E_POINTER;
    size->u.LowPart = 0;
    size->u.HighPart = 0;
    HRESULT result = E_FAIL;
    try
    {
        // The exact size of the next save (a save into memory), no reserve.
        size->u.LowPart = m_persistence().CalculatePersistSize();
        result = S_OK;
    }
    KR70_CATCH_LOG(m_log.LogSource(), u"")
    return result;
}

HRESULT CDtmPersistence::InitNew()
{
    const Threading::CThreadContextScope texts(m_texts);
    m_log.Trace(KR70_POSITION(u"CDtmPersistence::InitNew"));
    HRESULT result = E_FAIL;
    try
    {
        // No device type and no persistent objects until IDtm::InitNew; the
        // data set counts as changed.
        m_status.VerifyCondition(DTMCondition_IPersistXXX_InitNew);
        m_status.SetState(DTMState_NewCreated, false, _bstr_t(u""));
        result = S_OK;
    }
    KR70_CATCH_LOG(m_log.LogSource(), u"")
    return result;
}
