// The test frame's own COM object: the container that the DTM receives in
// IDtm2::Environment2 and the frame interfaces that the DTM obtains from it
// (IDtmEvents, IDtmEvents2, IDtmAuditTrailEvents, IFdtActiveX). Every call the DTM makes
// on it is printed as an event; the release signals are kept so that the
// frame can wait for them.
//
// The container answers the schema folder it was given, accepts data-set
// locks and unlocks, and answers a save request by saving the data set
// through the save handler (the frame's project storage). A request to close
// a control is kept for the frame to carry out after the call has returned;
// a request to open one is refused (the frame opens its controls itself).
//
// Lives on: the frame thread. The DTM's other threads reach it through
// proxies of the global interface table, which run every call here while
// the frame thread pumps its messages.
#pragma once

#include "Console.h"

#include "Platform/AtlCom.h"
#include "Platform/Fdt.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace testframe
{

class CFrameObject : public CComObjectRootEx<CComSingleThreadModel>,
                     public IDispatchImpl<IFdtContainer>,
                     public IDispatchImpl<IDtmEvents>,
                     public IDispatchImpl<IDtmEvents2>,
                     public IDispatchImpl<IDtmAuditTrailEvents>,
                     public IDispatchImpl<IFdtActiveX>
{
public:
    BEGIN_COM_MAP(CFrameObject)
    COM_INTERFACE_ENTRY(IFdtContainer)
    COM_INTERFACE_ENTRY2(IDispatch, IFdtContainer)
    COM_INTERFACE_ENTRY(IDtmEvents)
    COM_INTERFACE_ENTRY(IDtmEvents2)
    COM_INTERFACE_ENTRY(IDtmAuditTrailEvents)
    COM_INTERFACE_ENTRY(IFdtActiveX)
    END_COM_MAP()

    // Saves the data set of the DTM with the given system tag: what became
    // of it in a few words ("written to ...", "kept in the frame's memory"),
    // empty when it could not be saved.
    using SaveHandler = std::function<std::string(const std::u16string& systemTag)>;

    // Creates the object with one reference for the caller.
    static HRESULT Create(CConsole& console, std::u16string schemaPath, CFrameObject** object);

    void SetSaveHandler(SaveHandler handler) { m_saveHandler = std::move(handler); }

    // How often the DTM objects signalled, by system tag. Every DTM object of
    // a device instance has its tag, so a frame that waits for one object's
    // signal compares the count with the one before its call.
    int PreparedToRelease(const std::u16string& systemTag) const { return Count(m_preparedToRelease, systemTag); }
    int PreparedToReleaseCommunication(const std::u16string& systemTag) const
    {
        return Count(m_preparedToReleaseCommunication, systemTag);
    }
    const std::vector<std::string>& ErrorMessages() const { return m_errorMessages; }
    // The outcome of the upload or download with the invoke id: empty while
    // the DTM has not reported its end, else true on success.
    std::optional<bool> TransferFinished(const std::u16string& invokeId) const
    {
        const auto found = m_transfers.find(invokeId);
        return found == m_transfers.end() ? std::nullopt : std::optional<bool>(found->second);
    }
    int SaveRequests() const { return m_saveRequests; }
    int LockCount() const { return m_locks; }
    // The invoke ids of the controls the DTM asked the frame to close since the last call.
    std::vector<std::u16string> TakeCloseRequests() { return std::exchange(m_closeRequests, {}); }

    // ---- IFdtContainer ----
    HRESULT SaveRequest(BSTR systemTag, VARIANT_BOOL* accepted) override;
    HRESULT LockDataSet(BSTR systemTag, VARIANT_BOOL* locked) override;
    HRESULT UnlockDataSet(BSTR systemTag, VARIANT_BOOL* unlocked) override;
    HRESULT GetXMLSchemaPath(BSTR* path) override;

    // ---- IDtmEvents ----
    HRESULT OnParameterChanged(BSTR systemTag, BSTR parameters) override;
    HRESULT OnErrorMessage(BSTR systemTag, BSTR message) override;
    HRESULT OnProgress(BSTR systemTag, BSTR title, LONG percent, VARIANT_BOOL show) override;
    HRESULT OnUploadFinished(BSTR invokeId, VARIANT_BOOL success) override;
    HRESULT OnDownloadFinished(BSTR invokeId, VARIANT_BOOL success) override;
    HRESULT OnApplicationClosed(BSTR invokeId) override;
    HRESULT OnFunctionChanged(BSTR systemTag) override;
    HRESULT OnChannelFunctionChanged(BSTR systemTag, BSTR channelPath) override;
    HRESULT OnPrint(BSTR systemTag, BSTR functionCall) override;
    HRESULT OnNavigation(BSTR systemTag, BSTR navigation) override;
    HRESULT OnOnlineStateChanged(BSTR systemTag, VARIANT_BOOL online) override;
    HRESULT OnPreparedToRelease(BSTR systemTag) override;
    HRESULT OnPreparedToReleaseCommunication(BSTR systemTag) override;
    HRESULT OnInvokedFunctionFinished(BSTR invokeId, VARIANT_BOOL success) override;
    HRESULT OnScanResponse(BSTR invokeId, BSTR response) override;

    // ---- IDtmEvents2 ----
    HRESULT OnStateChanged(BSTR systemTag, BSTR stateTransition) override;

    // ---- IDtmAuditTrailEvents ----
    HRESULT OnStartTransaction(BSTR systemTag, VARIANT_BOOL* accepted) override;
    HRESULT OnAuditTrailEvent(BSTR systemTag, BSTR auditTrailEvent) override;
    HRESULT OnEndTransaction(BSTR systemTag, VARIANT_BOOL* accepted) override;

    // ---- IFdtActiveX ----
    HRESULT OpenActiveXControlRequest(BSTR systemTag, BSTR functionCall, VARIANT_BOOL* result) override;
    HRESULT CloseActiveXControlRequest(BSTR invokeId, VARIANT_BOOL* result) override;

private:
    static int Count(const std::map<std::u16string, int>& counts, const std::u16string& systemTag)
    {
        const auto found = counts.find(systemTag);
        return found == counts.end() ? 0 : found->second;
    }

    CConsole* m_console = nullptr;
    std::u16string m_schemaPath;
    SaveHandler m_saveHandler;
    std::map<std::u16string, int> m_preparedToRelease;
    std::map<std::u16string, int> m_preparedToReleaseCommunication;
    std::vector<std::string> m_errorMessages;
    std::map<std::u16string, bool> m_transfers;
    std::vector<std::u16string> m_closeRequests;
    int m_saveRequests = 0;
    int m_locks = 0;
};

} // namespace testframe
