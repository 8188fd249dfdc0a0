// CDtmDocuments: the DTM's own documents, a part of the DTM object from its
// construction to its destruction: the function list (CFunctionManagerImpl),
// the device type and the user information of the running session. It owns
// them and hands them to their readers through IDtmDocuments (the device
// model's print, the DTM object's parts, the core's parts).
//
// Whether the frame relation is on is this object's state: the DTM's frame
// relation opens it in its Initialize and closes it when it ends. While
// closed (before the DTM object's Initialize, after its Terminate) the three
// IDtmDocuments operations throw CBaseException 528 "Class is not
// initialized", as a DTM without frame relation answers, each at its own
// position. What they hand out is for the call
// at hand; a holder keeps this object, never a document.
//
// The relation's set-up (wiring the function list, copying a device type
// in, loading the user information) reaches the documents through the
// accessors below, which answer in either state.
//
// Lock: none of its own; the state is atomic, opened and closed on the
// frame's thread while no worker of the DTM object runs; each document
// guards its own content.
// Lives on: any thread (the print on the DTM worker, the frame's thread).
#pragma once

#include "Dtm/DeviceModel/IDtmDocuments.h"
#include "Dtm/Documents/DeviceType.h"
#include "Dtm/DeviceModel/UserInfo.h"
#include "Dtm/Functions/FunctionManagerImpl.h"

#include <atomic>

class CDtmDocuments final : public IDtmDocuments
{
public:
    // Closed; an empty function list, device type and user information.
    CDtmDocuments() = default;
    ~CDtmDocuments() override = default;
    CDtmDocuments(const CDtmDocuments&) = delete;
    CDtmDocuments& operator=(const CDtmDocuments&) = delete;

    // The frame relation begins (frame's thread).
    void Open() noexcept { m_open.store(true, std::memory_order_release); }
    // The frame relation ended (frame's thread): the holders are refused.
    void Close() noexcept { m_open.store(false, std::memory_order_release); }
    bool IsOpen() const noexcept { return m_open.load(std::memory_order_acquire); }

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
    std::atomic<bool> m_open{false};
};
