/*
 * Plays the frame for the observer and dialog tests. A test creates the frame object, sets its
 * switches and lets the code under test query it for an event interface. The query succeeds or is
 * refused by the switches, and the event calls store their arguments before returning the scripted
 * result, so failed calls are recorded as well.
 */
#include "RecordingFrame.h"

#include "FrameTestSupport.h"

namespace frametest
{

IFdtContainerPtr RecordingFrame::Create(RecordingFrame** frame)
{
    CComObject<RecordingFrame>* object = nullptr;
    EXPECT_EQ(CComObject<RecordingFrame>::CreateInstance(&object), S_OK);
    // CreateInstance returns the object with no reference counted; this smart pointer adds the
    // first one.
    IFdtContainerPtr container(static_cast<IFdtContainer*>(object));
    *frame = object;
    return container;
}

HRESULT RecordingFrame::SaveRequest(BSTR, VARIANT_BOOL* accepted)
{
    *accepted = VARIANT_FALSE;
    return E_NOTIMPL;
}

HRESULT RecordingFrame::LockDataSet(BSTR, VARIANT_BOOL* locked)
{
    *locked = VARIANT_FALSE;
    return E_NOTIMPL;
}

HRESULT RecordingFrame::UnlockDataSet(BSTR, VARIANT_BOOL* unlocked)
{
    *unlocked = VARIANT_FALSE;
    return E_NOTIMPL;
}

HRESULT RecordingFrame::GetXMLSchemaPath(BSTR* path)
{
    *path = nullptr;
    return E_NOTIMPL;
}

HRESULT RecordingFrame::OnOnlineStateChanged(BSTR systemTag, VARIANT_BOOL online)
{
    // The BSTR belongs to the caller, so true makes the _bstr_t copy it; taking it over would free
    // it twice.
    onlineReports.push_back({Utf8(_bstr_t(systemTag, true)), online});
    return eventResult;
}

HRESULT RecordingFrame::OnStateChanged(BSTR systemTag, BSTR stateTransition)
{
    transitionReports.push_back({Utf8(_bstr_t(systemTag, true)), Utf8(_bstr_t(stateTransition, true))});
    return eventResult;
}

HRESULT RecordingFrame::EventsIfOffered(void* pv, REFIID, void** ppv, DWORD_PTR)
{
    auto* self = static_cast<RecordingFrame*>(pv);
    *ppv = nullptr;
    if (!self->offerEvents)
        return E_NOINTERFACE;
    // The cast must come before the assignment to void, as each interface base has its own address
    // within the object.
    auto* events = static_cast<IDtmEvents*>(self);
    events->AddRef();
    *ppv = events;
    return S_OK;
}

HRESULT RecordingFrame::Events2IfOffered(void* pv, REFIID, void** ppv, DWORD_PTR)
{
    auto* self = static_cast<RecordingFrame*>(pv);
    *ppv = nullptr;
    if (!self->offerEvents2)
        return E_NOINTERFACE;
    auto* events = static_cast<IDtmEvents2*>(self);
    events->AddRef();
    *ppv = events;
    return S_OK;
}

_bstr_t FakeContainerServices::UserDialog(_bstr_t userMessage)
{
    userMessages.push_back(Utf8(userMessage));
    return dialog(userMessage);
}

void RecordingControls::NotifyAll(LONG id, const _bstr_t& text)
{
    notifications.emplace_back(id, Utf8(text));
}

} // namespace frametest
