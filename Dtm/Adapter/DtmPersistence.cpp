// CDtmPersistence: loading, saving and the questions of the frame about the
// DTM's data set.
#include "Dtm/Adapter/DtmPersistence.h"

#include "Dtm/Adapter/PartCall.h"
#include "Dtm/Core/PersistenceManager.h"
#include "Dtm/DeviceModel/IDtmDocuments.h"
#include "Dtm/Documents/DeviceType.h"
#include "Dtm/Functions/IDeviceSpecificDtm.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Dtm/Frame/ILogSource.h"

CDtmPersistence::CDtmPersistence(ILogSource& log, const Threading::ThreadContextPtr& texts,
                                 IDeviceSpecificDtm& device, IDTMStatus& status, IDtmDocuments& documents,
                                 PersistenceManager persistence)
    : m_log(log), m_texts(texts), m_device(device), m_status(status), m_documents(documents),
      m_persistence(std::move(persistence))
{
}

HRESULT CDtmPersistence::GetClassID(CLSID* classId)
{
    // Only the device object is asked: neither the state machine nor the persistence manager is
    // involved, so the class id does not depend on the frame relation.
    return ServePartCall(m_log, m_texts, KR70_POSITION(u"CDtmPersistence::GetClassID"), E_FAIL, [&] {
        if (classId == nullptr)
            return E_POINTER;
        m_device.GetClassID(*classId);
        return S_OK;
    });
}

HRESULT CDtmPersistence::IsDirty()
{
    // S_FALSE is also the failure answer, so the result alone does not tell an unchanged data set
    // from a failed query; the log does.
    return ServePartCall(m_log, m_texts, KR70_POSITION(u"CDtmPersistence::IsDirty"), S_FALSE,
                         [&] { return m_persistence().IsDirty() ? S_OK : S_FALSE; });
}

HRESULT CDtmPersistence::Load(IStream* stream)
{
    return ServePartCall(m_log, m_texts, KR70_POSITION(u"CDtmPersistence::Load"), E_FAIL, [&] {
        // A refusal leaves the work as an exception before the stream is touched.
        m_status.VerifyCondition(DTMCondition_IPersistXXX_Load);
        m_persistence().Load(stream);
        m_status.SetState(DTMState_ExistingCreated, false, _bstr_t(u""));
        return S_OK;
    });
}

HRESULT CDtmPersistence::Save(IStream* stream, BOOL clearDirty)
{
    return ServePartCall(m_log, m_texts, KR70_POSITION(u"CDtmPersistence::Save"), E_FAIL, [&] {
        m_status.VerifyCondition(DTMCondition_IPersistXXX_Save);
        // BOOL is an integer type; the comparison turns every nonzero value into true.
        m_persistence().Save(stream, clearDirty != FALSE);
        // Runs once the stream has been written. If it throws, the frame gets E_FAIL although the
        // save itself is complete.
        m_documents.DeviceType().Compact();
        return S_OK;
    });
}

HRESULT CDtmPersistence::GetSizeMax(ULARGE_INTEGER* size)
{
    return ServePartCall(m_log, m_texts, KR70_POSITION(u"CDtmPersistence::GetSizeMax"), E_FAIL, [&] {
        if (size == nullptr)
            return E_POINTER;
        // Both halves are cleared before the calculation, so a failure there leaves 0 beside
        // E_FAIL. Only the low half is filled afterwards; the high half stays 0.
        size->u.LowPart = 0;
        size->u.HighPart = 0;
        // The exact size of the next save (a save into memory), no reserve.
        size->u.LowPart = m_persistence().CalculatePersistSize();
        return S_OK;
    });
}

HRESULT CDtmPersistence::InitNew()
{
    return ServePartCall(m_log, m_texts, KR70_POSITION(u"CDtmPersistence::InitNew"), E_FAIL, [&] {
        // No device type and no persistent objects until IDtm::InitNew; the
        // data set counts as changed.
        m_status.VerifyCondition(DTMCondition_IPersistXXX_InitNew);
        // The persistence manager is not called here, so InitNew does not need it to exist.
        m_status.SetState(DTMState_NewCreated, false, _bstr_t(u""));
        return S_OK;
    });
}
