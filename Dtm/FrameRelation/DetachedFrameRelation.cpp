// CDetachedFrameRelation: the operations that refuse with CBaseException 528.
#include "Dtm/FrameRelation/DetachedFrameRelation.h"

#include "Framework/BaseException.h"

namespace
{
// The noreturn attribute lets the operations below that have a return type end without a return
// statement. Each passes its own name, which becomes the position in the exception.
[[noreturn]] void NotInitialized(const WCHAR* operation)
{
    throw CBaseException(KR70_POSITION(operation), ErrorClassNotInitialized, _bstr_t(u""));
}
} // namespace

// The language runs the initializer of a local static once, even if several threads arrive
// together. As the function is noexcept, a failed allocation would end the process.
CDetachedFrameRelation& CDetachedFrameRelation::Instance() noexcept
{
    // Never destroyed: a thread that ends after the library's static
    // destruction may still hold the reference.
    static CDetachedFrameRelation* const instance = new CDetachedFrameRelation();
    return *instance;
}

// ---- IDTMStatus ----

void CDetachedFrameRelation::SetState(DTMState, bool, const _bstr_t&) { NotInitialized(u"CDetachedFrameRelation::SetState"); }
// The value is not kept for later: a caller has to set it again once a frame relation exists.
void CDetachedFrameRelation::SetDataSetState(LONG) { NotInitialized(u"CDetachedFrameRelation::SetDataSetState"); }
void CDetachedFrameRelation::SetIsCommunicating(bool) { NotInitialized(u"CDetachedFrameRelation::SetIsCommunicating"); }
DTMState CDetachedFrameRelation::GetState() { NotInitialized(u"CDetachedFrameRelation::GetState"); }
LONG CDetachedFrameRelation::GetDataSetState() { NotInitialized(u"CDetachedFrameRelation::GetDataSetState"); }
// Both overloads refuse under the same position text, so the log does not tell an outgoing check
// from an incoming one.
void CDetachedFrameRelation::VerifyCondition(DTMOutgoingCondition) { NotInitialized(u"CDetachedFrameRelation::VerifyCondition"); }
void CDetachedFrameRelation::VerifyCondition(DTMCondition) { NotInitialized(u"CDetachedFrameRelation::VerifyCondition"); }
// Queries throw as well instead of returning a default, so a caller cannot take a missing relation
// for an idle DTM.
bool CDetachedFrameRelation::IsBusy() { NotInitialized(u"CDetachedFrameRelation::IsBusy"); }
void CDetachedFrameRelation::SetBusy(bool) { NotInitialized(u"CDetachedFrameRelation::SetBusy"); }
_bstr_t CDetachedFrameRelation::GetTag() { NotInitialized(u"CDetachedFrameRelation::GetTag"); }
_bstr_t CDetachedFrameRelation::GetSystemTag() { NotInitialized(u"CDetachedFrameRelation::GetSystemTag"); }
_bstr_t CDetachedFrameRelation::GetVersionInfo() { NotInitialized(u"CDetachedFrameRelation::GetVersionInfo"); }
bool CDetachedFrameRelation::IsPrivateDialogEnabled() { NotInitialized(u"CDetachedFrameRelation::IsPrivateDialogEnabled"); }
void CDetachedFrameRelation::CanOpenPrivateDialog(bool) { NotInitialized(u"CDetachedFrameRelation::CanOpenPrivateDialog"); }
// Differs from CDTMBaseImpl, which answers false while it has no extender; here the caller must
// expect the exception.
bool CDetachedFrameRelation::IsFdt121() { NotInitialized(u"CDetachedFrameRelation::IsFdt121"); }
_bstr_t CDetachedFrameRelation::GetSystemGuiLabel() { NotInitialized(u"CDetachedFrameRelation::GetSystemGuiLabel"); }
void CDetachedFrameRelation::SetSystemGuiLabel(const _bstr_t&) { NotInitialized(u"CDetachedFrameRelation::SetSystemGuiLabel"); }
void CDetachedFrameRelation::SetIsModifiedInDevice(bool) { NotInitialized(u"CDetachedFrameRelation::SetIsModifiedInDevice"); }
bool CDetachedFrameRelation::IsModifiedInDevice() { NotInitialized(u"CDetachedFrameRelation::IsModifiedInDevice"); }
_bstr_t CDetachedFrameRelation::GetLanguageId() { NotInitialized(u"CDetachedFrameRelation::GetLanguageId"); }
