// CDetachedFrameRelation: the operations that refuse with CBaseException 528.
#include "Dtm/FrameRelation/DetachedFrameRelation.h"

#include "Framework/BaseException.h"

namespace
{
[[noreturn]] void NotInitialized(const WCHAR* operation)
{
    throw CBaseException(KR70_POSITION(operation), ErrorClassNotInitialized, _bstr_t(u""));
}
} // namespace

CDetachedFrameRelation& CDetachedFrameRelation::Instance() noexcept
{
    // Never destroyed: a thread that ends after the library's static
    // destruction may still hold the reference.
    static CDetachedFrameRelation* const instance = new CDetachedFrameRelation();
    return *instance;
}

// ---- IContainerServices: the child topology ----

void CDetachedFrameRelation::GetChildren(const _bstr_t&, std::vector<_bstr_t>&) { NotInitialized(u"CDTMBase::GetChildren"); }
void CDetachedFrameRelation::DeleteChild(const _bstr_t&, const _bstr_t&) { NotInitialized(u"CDTMBase::DeleteChild"); }
_bstr_t CDetachedFrameRelation::CreateChild(const _bstr_t&, const _bstr_t&) { NotInitialized(u"CDTMBase::CreateChild"); }

// ---- IDTMStatus ----

void CDetachedFrameRelation::SetState(DTMState, bool, const _bstr_t&) { NotInitialized(u"CDTMBase::SetState"); }
void CDetachedFrameRelation::SetDataSetState(LONG) { NotInitialized(u"CDTMBase::SetDataSetState"); }
void CDetachedFrameRelation::SetIsCommunicating(bool) { NotInitialized(u"CDTMBase::SetIsCommunicating"); }
DTMState CDetachedFrameRelation::GetState() { NotInitialized(u"CDTMBase::GetState"); }
LONG CDetachedFrameRelation::GetDataSetState() { NotInitialized(u"CDTMBase::GetDataSetState"); }
void CDetachedFrameRelation::VerifyCondition(DTMOutgoingCondition) { NotInitialized(u"CDTMBase::VerifyCondition"); }
void CDetachedFrameRelation::VerifyCondition(DTMCondition) { NotInitialized(u"CDTMBase::VerifyCondition"); }
bool CDetachedFrameRelation::IsBusy() { NotInitialized(u"CDTMBase::IsBusy"); }
void CDetachedFrameRelation::SetBusy(bool) { NotInitialized(u"CDTMBase::SetBusy"); }
_bstr_t CDetachedFrameRelation::GetTag() { NotInitialized(u"CDTMBase::GetTag"); }
_bstr_t CDetachedFrameRelation::GetSystemTag() { NotInitialized(u"CDTMBase::GetSystemTag"); }
_bstr_t CDetachedFrameRelation::GetVersionInfo() { NotInitialized(u"CDTMBase::GetVersionInfo"); }
bool CDetachedFrameRelation::IsPrivateDialogEnabled() { NotInitialized(u"CDTMBase::IsPrivateDialogEnabled"); }
void CDetachedFrameRelation::CanOpenPrivateDialog(bool) { NotInitialized(u"CDTMBase::CanOpenPrivateDialog"); }
bool CDetachedFrameRelation::IsFdt121() { NotInitialized(u"CDTMBase::IsFdt121"); }
_bstr_t CDetachedFrameRelation::GetSystemGuiLabel() { NotInitialized(u"CDTMBase::GetSystemGuiLabel"); }
void CDetachedFrameRelation::SetSystemGuiLabel(const _bstr_t&) { NotInitialized(u"CDTMBase::SetSystemGuiLabel"); }
void CDetachedFrameRelation::SetIsModifiedInDevice(bool) { NotInitialized(u"CDTMBase::SetIsModifiedInDevice"); }
bool CDetachedFrameRelation::IsModifiedInDevice() { NotInitialized(u"CDTMBase::IsModifiedInDevice"); }
_bstr_t CDetachedFrameRelation::GetLanguageId() { NotInitialized(u"CDTMBase::GetLanguageId"); }
