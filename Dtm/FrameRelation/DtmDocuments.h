// CDtmDocuments: the DTM's own documents, a part of the DTM object from its
// construction to its destruction: the function list (CFunctionManagerImpl),
// the device type and the user information of the running session, and the
// DTM's own parameter document. It owns them and hands the first three to
// their readers through IDtmDocuments (the device model's print, the DTM
// object's parts, the core's parts), the parameter document to the DTM
// object's parameter part (ParameterDocument).
//
// Wired once by the DTM object's construction (WireParameters) with what the
// parameter document reads from the DTM at every refresh.
//
// Whether the frame relation is on is this object's state: the DTM's frame
// relation opens it in its Initialize and closes it when it ends. While
// closed (before the DTM object's Initialize, after its Terminate) the three
// IDtmDocuments operations and ParameterDocument throw CBaseException 528
// "Class is not initialized", as a DTM without frame relation answers, each
// at its own position. Opening loads the parameter document anew (the
// built-in empty document, with the wired reader); closing lets it go, so
// that nothing of an ended relation's document is kept. What they hand out
// is for the call at hand; a holder keeps this object, never a document.
//
// The relation's set-up (wiring the function list, copying a device type
// in, loading the user information) reaches the documents through the
// accessors below, which answer in either state.
//
// Lock: none of its own; the state is atomic, opened and closed on the
// frame's thread while no worker of the DTM object runs; each document
// guards its own content. The parameter document is the frame thread's
// alone (opened, used and closed there).
// Lives on: any thread (the print on the DTM worker, the frame's thread).
#pragma once

#include "Dtm/DeviceModel/IDtmDocuments.h"
#include "Dtm/Documents/DeviceType.h"
#include "Dtm/DeviceModel/UserInfo.h"
#include "Dtm/Functions/DTMParameterDocumentImpl.h"
#include "Dtm/Functions/FunctionManagerImpl.h"

#include <atomic>
#include <optional>

class IDTMParameterDocumentProvider;

class CDtmDocuments final : public IDtmDocuments
{
public:
    // Closed; an empty function list, device type and user information.
    CDtmDocuments() = default;
    ~CDtmDocuments() override = default;
    CDtmDocuments(const CDtmDocuments&) = delete;
    CDtmDocuments& operator=(const CDtmDocuments&) = delete;

    // The DTM object's construction, once, before Open: what the parameter
    // document reads at every refresh (not owned; it outlives this object).
    // Null: a document without reader, never refreshed.
    void WireParameters(IDTMParameterDocumentProvider* parameters) noexcept { m_parameterReader = parameters; }
    // The frame relation begins (frame's thread): the parameter document is
    // loaded (a loader failure passes to the caller and leaves it closed).
    void Open();
    // The frame relation ended (frame's thread): the holders are refused and
    // the parameter document is let go.
    void Close() noexcept;
    bool IsOpen() const noexcept { return m_open.load(std::memory_order_acquire); }

    // The DTM's own parameter document (frame's thread); 528 while closed.
    CDTMParameterDocumentImpl& ParameterDocument();

    // ---- IDtmDocuments: 528 while closed ----
    CFunctionManager& FunctionList() override;
    CDeviceType& DeviceType() override;
    CUserInfo* UserInfo() override;

    // ---- The relation's set-up: in either state ----
    CFunctionManagerImpl& Functions() noexcept { return m_functions; }
    CDeviceType& Type() noexcept { return m_deviceType; }
    CUserInfo& User() noexcept { return m_userInfo; }

private:
    // Throws 528 at `method` while closed.
    void VerifyOpen(const WCHAR* method) const;

    CDeviceType m_deviceType;
    CFunctionManagerImpl m_functions;
    CUserInfo m_userInfo;
    IDTMParameterDocumentProvider* m_parameterReader = nullptr;
    // Loaded by Open, let go by Close.
    std::optional<CDTMParameterDocumentImpl> m_parameterDocument;
    std::atomic<bool> m_open{false};
};
