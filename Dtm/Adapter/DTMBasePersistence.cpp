// CDTMBase: IPersistStreamInit. The frame starts, loads and saves the DTM's
// data set through it and asks whether it changed, how large it is and what
// the DTM's class is. The data set itself is the persistence manager's.
//
// Frame thread. Refusals and failures are logged at level 1 and answered
// E_FAIL (S_FALSE for _IsDirty); the state moves only after the whole work
// succeeded, so a failed load leaves the state where it was.
#include "Dtm/Adapter/DTMBase.h"

#include "Dtm/Core/PersistenceManager.h"
#include "Dtm/Documents/DeviceType.h"
#include "Framework/CatchChain.h"

HRESULT CDTMBase::_GetClassID(CLSID* classId)
{
    Trace(KR70_POSITION(u"CDTMBase::_GetClassID"));
    if (classId == nullptr)
        return E_POINTER;
    HRESULT result = E_FAIL;
    try
    {
        m_device.GetClassID(*classId);
        result = S_OK;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return result;
}

HRESULT CDTMBase::_IsDirty()
{
    Trace(KR70_POSITION(u"CDTMBase::_IsDirty"));
    HRESULT result = S_FALSE;
    try
    {
        result = GetPersistenceManager()->IsDirty() ? S_OK : S_FALSE;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return result;
}

HRESULT CDTMBase::_Load(IStream* stream)
{
    Trace(KR70_POSITION(u"CDTMBase::_Load"));
    HRESULT result = E_FAIL;
    try
    {
        Status().VerifyCondition(DTMCondition_IPersistXXX_Load);
        GetPersistenceManager()->Load(stream);
        Status().SetState(DTMState_ExistingCreated, false, _bstr_t(u""));
        result = S_OK;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return result;
}

HRESULT CDTMBase::_Save(IStream* stream, BOOL clearDirty)
{
    Trace(KR70_POSITION(u"CDTMBase::_Save"));
    HRESULT result = E_FAIL;
    try
    {
        Status().VerifyCondition(DTMCondition_IPersistXXX_Save);
        GetPersistenceManager()->Save(stream, clearDirty != FALSE);
        GetDeviceType().Compact();
        result = S_OK;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return result;
}

HRESULT CDTMBase::_GetSizeMax(ULARGE_INTEGER* size)
{
    Trace(KR70_POSITION(u"CDTMBase::_GetSizeMax"));
    if (size == nullptr)
        return E_POINTER;
    size->u.LowPart = 0;
    size->u.HighPart = 0;
    HRESULT result = E_FAIL;
    try
    {
        // The exact size of the next save (a save into memory), no reserve.
        size->u.LowPart = GetPersistenceManager()->CalculatePersistSize();
        result = S_OK;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return result;
}

HRESULT CDTMBase::_InitNew()
{
    Trace(KR70_POSITION(u"CDTMBase::_InitNew (IPersistInit)"));
    HRESULT result = E_FAIL;
    try
    {
        // No device type and no persistent objects until IDtm::InitNew; the
        // data set counts as changed.
        Status().VerifyCondition(DTMCondition_IPersistXXX_InitNew);
        Status().SetState(DTMState_NewCreated, false, _bstr_t(u""));
        result = S_OK;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return result;
}
