// Test doubles of the frame relation's neighbours:
//   RecordingFrame       the frame's container, IDtmEvents and IDtmEvents2
//                        (a COM object); each event interface can be
//                        withdrawn and each call made to fail.
//   FakeContainerServices  IContainerServices over a RecordingFrame, with a
//                        scripted user dialog.
//   FakeStatus           IDTMStatus with the values the observer reads.
//   RecordingControls    IControlNotification that keeps what is queued.
// Everything is called on the test's thread.
#pragma once

#include "Dtm/Frame/IContainerServices.h"
#include "Dtm/Frame/IControlNotification.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Platform/AtlCom.h"
#include "Platform/Fdt.h"
#include "support/DtmContractStubs.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace frametest
{

class RecordingFrame : public CComObjectRootEx<CComSingleThreadModel>,
                       public IDispatchImpl<IFdtContainer>,
                       public IDispatchImpl<IDtmEvents>,
                       public IDispatchImpl<IDtmEvents2>
{
public:
    BEGIN_COM_MAP(RecordingFrame)
    COM_INTERFACE_ENTRY(IFdtContainer)
    COM_INTERFACE_ENTRY2(IDispatch, IFdtContainer)
    COM_INTERFACE_ENTRY_FUNC(IID_IDtmEvents, 0, &RecordingFrame::EventsIfOffered)
    COM_INTERFACE_ENTRY_FUNC(IID_IDtmEvents2, 0, &RecordingFrame::Events2IfOffered)
    END_COM_MAP()

    // A new frame object with one reference held by the smart pointer.
    static IFdtContainerPtr Create(RecordingFrame** frame);

    bool offerEvents = true;
    bool offerEvents2 = true;
    HRESULT eventResult = S_OK;

    struct OnlineReport
    {
        std::string systemTag;
        VARIANT_BOOL online;
    };
    struct TransitionReport
    {
        std::string systemTag;
        std::string document;
    };
    std::vector<OnlineReport> onlineReports;
    std::vector<TransitionReport> transitionReports;

    // IFdtContainer
    HRESULT SaveRequest(BSTR, VARIANT_BOOL* accepted) override;
    HRESULT LockDataSet(BSTR, VARIANT_BOOL* locked) override;
    HRESULT UnlockDataSet(BSTR, VARIANT_BOOL* unlocked) override;
    HRESULT GetXMLSchemaPath(BSTR* path) override;
    // IDtmEvents
    HRESULT OnParameterChanged(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT OnErrorMessage(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT OnProgress(BSTR, BSTR, LONG, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT OnUploadFinished(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT OnDownloadFinished(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT OnApplicationClosed(BSTR) override { return E_NOTIMPL; }
    HRESULT OnFunctionChanged(BSTR) override { return E_NOTIMPL; }
    HRESULT OnChannelFunctionChanged(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT OnPrint(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT OnNavigation(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT OnOnlineStateChanged(BSTR systemTag, VARIANT_BOOL online) override;
    HRESULT OnPreparedToRelease(BSTR) override { return E_NOTIMPL; }
    HRESULT OnPreparedToReleaseCommunication(BSTR) override { return E_NOTIMPL; }
    HRESULT OnInvokedFunctionFinished(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT OnScanResponse(BSTR, BSTR) override { return E_NOTIMPL; }
    // IDtmEvents2
    HRESULT OnStateChanged(BSTR systemTag, BSTR stateTransition) override;

private:
    static HRESULT EventsIfOffered(void* pv, REFIID, void** ppv, DWORD_PTR);
    static HRESULT Events2IfOffered(void* pv, REFIID, void** ppv, DWORD_PTR);
};

class FakeContainerServices : public testsupport::InertContainerServices
{
public:
    // The container handed out; null: no frame yet.
    IFdtContainerPtr container;
    // Answers UserDialog; records every user-message document it is given.
    std::function<_bstr_t(const _bstr_t&)> dialog = [](const _bstr_t&) { return _bstr_t(u""); };
    std::vector<std::string> userMessages;

    _bstr_t UserDialog(_bstr_t userMessage) override;
    IFdtContainerPtr GetFdtContainer() override { return container; }
};

// Tag "PT-101" on system tag "Node/PT-101", state Up whatever is set.
class FakeStatus : public testsupport::StubStatus
{
public:
    FakeStatus() { systemTag = u"Node/PT-101"; }
    void SetState(DTMState, bool, const _bstr_t&) override {}
};

class RecordingControls : public IControlNotification
{
public:
    std::vector<std::pair<LONG, std::string>> notifications;
    void NotifyAll(LONG id, const _bstr_t& text) override;
    // A notification for one control is kept as one for all.
    void Notify(_bstr_t, LONG id, const _bstr_t& text) override { NotifyAll(id, text); }
};

} // namespace frametest
