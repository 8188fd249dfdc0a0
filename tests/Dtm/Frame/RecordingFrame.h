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

#include "Dtm/IContainerServices.h"
#include "Dtm/IControlNotification.h"
#include "Dtm/IDTMStatus.h"
#include "Platform/AtlCom.h"
#include "Platform/Fdt.h"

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

class FakeContainerServices : public IContainerServices
{
public:
    // The container handed out; null: no frame yet.
    IFdtContainerPtr container;
    // Answers UserDialog; records every user-message document it is given.
    std::function<_bstr_t(const _bstr_t&)> dialog = [](const _bstr_t&) { return _bstr_t(u""); };
    std::vector<std::string> userMessages;

    bool OpenActiveXRequest(const _bstr_t&) override { return false; }
    bool CloseActiveXRequest(const _bstr_t&, bool) override { return false; }
    bool LockDataSet() override { return false; }
    bool UnlockDataSet() override { return false; }
    IUnknownPtr GetDTMForSystemTag(const _bstr_t&) override { return nullptr; }
    bool ReleaseDTMForSystemTag(const _bstr_t&) override { return false; }
    bool IsProtocolRequired(const _bstr_t&, const _bstr_t&) override { return false; }
    void GetLinkedDTMs(const _bstr_t&, const _bstr_t&, std::vector<_bstr_t>&) override {}
    _bstr_t UserDialog(_bstr_t userMessage) override;
    IFdtContainerPtr GetFdtContainer() override { return container; }
    void GetChildren(const _bstr_t&, std::vector<_bstr_t>&) override {}
    void DeleteChild(const _bstr_t&, const _bstr_t&) override {}
    _bstr_t CreateChild(const _bstr_t&, const _bstr_t&) override { return _bstr_t(u""); }
};

class FakeStatus : public IDTMStatus
{
public:
    bool fdt121 = false;
    _bstr_t tag = u"PT-101";
    _bstr_t systemTag = u"Node/PT-101";

    void SetState(DTMState, bool, const _bstr_t&) override {}
    void SetDataSetState(LONG) override {}
    void SetIsCommunicating(bool) override {}
    DTMState GetState() override { return DTMState_Up; }
    LONG GetDataSetState() override { return 0; }
    void VerifyCondition(DTMOutgoingCondition) override {}
    void VerifyCondition(DTMCondition) override {}
    bool IsBusy() override { return false; }
    void SetBusy(bool) override {}
    _bstr_t GetTag() override { return tag; }
    _bstr_t GetSystemTag() override { return systemTag; }
    _bstr_t GetVersionInfo() override { return _bstr_t(u""); }
    bool IsPrivateDialogEnabled() override { return false; }
    void CanOpenPrivateDialog(bool) override {}
    bool IsFdt121() override { return fdt121; }
    _bstr_t GetSystemGuiLabel() override { return _bstr_t(u""); }
    void SetSystemGuiLabel(const _bstr_t&) override {}
    void SetIsModifiedInDevice(bool) override {}
    bool IsModifiedInDevice() override { return false; }
    _bstr_t GetLanguageId() override { return _bstr_t(u"1033"); }
};

class RecordingControls : public IControlNotification
{
public:
    std::vector<std::pair<LONG, std::string>> notifications;
    void NotifyAll(LONG id, const _bstr_t& text) override;
};

} // namespace frametest
