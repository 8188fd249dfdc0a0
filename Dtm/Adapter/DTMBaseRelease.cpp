// CDTMBase: how the frame takes the DTM out of service. The four IDtm
// methods PrepareToReleaseCommunication, ReleaseCommunication,
// PrepareToDelete and PrepareToRelease; the last posts the release message
// to the decoupler window, whose final message later runs
// AsynchronousReleaseDTM (DTMBase.cpp) from the frame's message loop.
//
// Frame thread. Refusals (525 state, 538 busy, 537 open controls) and
// failures answer S_OK with VARIANT_FALSE and change no state; steps done
// before a failure are not undone.
#include "Dtm/Adapter/DTMBase.h"

#include "Dtm/FrameRelation/DTMBaseImpl.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/Logger.h"

namespace
{
constexpr LONG kLevelLibraryTrace = 5;
} // namespace

HRESULT CDTMBase::_PrepareToReleaseCommunication(VARIANT_BOOL* result)
{
    Trace(KR70_POSITION(u"CDTMBase::_PrepareToReleaseCommunication"));
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;

    try
    {
        Status().VerifyCondition(DTMCondition_IDtm_PrepareToReleaseCommunication);
        if (Status().IsBusy())
            throw CBaseException(KR70_POSITION(u"CDTMBase::_PrepareToReleaseCommunication"), ErrorDtmBusy,
                                 _bstr_t(u""));
        bool asynchronous = false;
        if (m_device.PrepareToReleaseCommunication(asynchronous))
        {
            // An asynchronous preparation signals its own end.
            if (!asynchronous)
                Notification().SignalPreparedToReleaseCommunication();
            *result = VARIANT_TRUE;
        }
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}

HRESULT CDTMBase::_ReleaseCommunication(VARIANT_BOOL* result)
{
    Trace(KR70_POSITION(u"CDTMBase::_ReleaseCommunication"));
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;

    try
    {
        Status().VerifyCondition(DTMCondition_IDtm_ReleaseCommunication);
        if (m_device.ReleaseCommunication())
        {
            Delegate(u"CDTMBase::_ReleaseCommunication");
            m_frameInterfaces.SetCommunication(nullptr);
            Status().SetState(DTMState_Configured, false, _bstr_t(u""));
            *result = VARIANT_TRUE;
        }
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}

HRESULT CDTMBase::_PrepareToDelete(VARIANT_BOOL* result)
{
    Trace(KR70_POSITION(u"CDTMBase::_PrepareToDelete"));
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;

    try
    {
        Status().VerifyCondition(DTMCondition_IDtm_PreparedToDelete);
        if (Status().IsBusy())
            throw CBaseException(KR70_POSITION(u"CDTMBase::_PrepareToDelete - refused"), ErrorDtmBusy, _bstr_t(u""));
        if (m_device.PrepareToDelete())
        {
            if (GetUIManager()->HasOpenControls())
                throw CBaseException(KR70_POSITION(u"CDTMBase::_PrepareToDelete - refused"), ErrorDtmHasOpenViews, _bstr_t(u""));
            Status().SetState(DTMState_Destroyed, false, _bstr_t(u""));
            *result = VARIANT_TRUE;
        }
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}

HRESULT CDTMBase::_PrepareToRelease(VARIANT_BOOL* result)
{
    Trace(KR70_POSITION(u"CDTMBase::_PrepareToRelease"));
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;

    try
    {
        Status().VerifyCondition(DTMCondition_IDtm_PrepareToRelease);
        if (Status().IsBusy())
            throw CBaseException(KR70_POSITION(u"CDTMBase::_PrepareToRelease - refused"), ErrorDtmBusy, _bstr_t(u""));
        // The device-specific object stops its worker here (waiting with
        // message pumping, so that the worker's frame calls get through).
        if (m_device.PrepareToRelease())
        {
            // No notification for the controls from now on; the frame is
            // asked to close every open control.
            GetUIManager()->Close();
            if (Status().GetState() == DTMState_Configured)
                GetPersistenceManager()->RequestSaveIfDirty();
            Status().SetState(DTMState_Zombie, false, _bstr_t(u""));
            GetLogger()->Log(kLevelLibraryTrace, LogSource(), KR70_POSITION(u"CDTMBase::_PrepareToRelease"),
                             _bstr_t(u"DTM is in zombie state"), _bstr_t(u""));
            // The frame learns of the release from its own message loop, after
            // this call has returned. A failed post is not reported.
            if (m_pDecoupler != nullptr)
                m_pDecoupler->PostClose();
            *result = VARIANT_TRUE;
        }
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}
