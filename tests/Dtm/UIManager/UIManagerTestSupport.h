// Helpers of the UI-manager and container-services tests: the process log,
// a DTM frame relation living on the fake frame's thread, and small test
// objects (a child DTM, a control that holds its notification until told).
#pragma once

#include "Dtm/FrameRelation/DTMBaseImpl.h"
#include "Platform/ComDef.h"
#include "Platform/Fdt.h"
#include "Contracts/FrameworkInterfaces.h"
#include "support/ApartmentThread.h"
#include "support/CallLog.h"
#include "support/DtmContractStubs.h"
#include "support/FakeFrame.h"
#include "support/ProcessLog.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace uimtest
{
using testsupport::kDefaultWait;

using testsupport::LogTail;
using testsupport::ReadFile;
using testsupport::SourcePath;
using testsupport::Utf8;
std::string Utf8(const std::u16string& text);

// A one-shot gate that any thread can wait for (in real time).
class Gate
{
public:
    void Open();
    bool Wait(std::chrono::milliseconds timeout = kDefaultWait);
    bool IsOpen();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// The DTM's frame relation as the DTM object holds it, on the fake frame's
// thread (the frame's apartment, as in the product): system tag "SysTag", the
// fake frame's container set. Not initialized (no channel dictionary, no DTM
// object): its signals, container services and UI manager work on their own.
class DtmOnFrame
{
public:
    DtmOnFrame();
    ~DtmOnFrame();
    DtmOnFrame(const DtmOnFrame&) = delete;
    DtmOnFrame& operator=(const DtmOnFrame&) = delete;

    testsupport::FakeFrame& Frame() { return m_frame; }
    CDTMBaseImpl& Impl() { return *m_impl; }
    CUIManager& UI() { return *m_impl->GetUIManager(); }

    // Starts the UI manager's notification thread with the frame relation's
    // contracts, as the frame relation's initialization does.
    void InitializeUI();

    template <class F>
    auto OnFrame(F&& work)
    {
        return m_frame.Run(std::forward<F>(work));
    }

private:
    testsupport::FakeFrame m_frame;
    // The DTM object's frame interfaces, status, signals and container
    // services, wired with each other by the constructor: they outlive the relation.
    CFrameInterfaces m_frameInterfaces;
    CFrameSignals m_signals{m_frameInterfaces};
    CFrameStatus m_status{m_signals};
    CFrameContainer m_container{m_frameInterfaces};
    // The DTM object's controls, data set and documents: they outlive the relation too.
    CUIManager m_uiManager;
    CPersistenceManager m_persistence;
    CDtmDocuments m_documents;
    COnlineStateObserver m_onlineState;
    testsupport::NoChannels m_channels;
    std::unique_ptr<CDTMBaseImpl> m_impl;
};

// A DTM of another project node as the frame hands it out: IDtmParameter
// answering a fixed parameter document (GetParameters fails with E_FAIL when
// the document is null). Free-threaded (no state changes). One reference.
IUnknown* NewChildDtm(const _bstr_t& parameters);

// A control on an apartment thread of its own whose IUpdateUI::OnUpdateUI
// opens Entered(), waits until Release() is opened and then reports the
// notification to the frame (IDtmEvents::OnParameterChanged with the system
// tag "relay" and the text), through a proxy, so that the report runs on
// the frame's thread.
class HoldingControl
{
public:
    explicit HoldingControl(testsupport::FakeFrame& frame);
    ~HoldingControl();
    HoldingControl(const HoldingControl&) = delete;
    HoldingControl& operator=(const HoldingControl&) = delete;

    testsupport::ApartmentThread& Thread() { return m_thread; }
    // The control object, borrowed; for use on its thread.
    IUnknown* Unknown() const { return m_object; }
    Gate& Entered() { return *m_entered; }
    Gate& Release() { return *m_release; }

private:
    testsupport::ApartmentThread m_thread;
    std::shared_ptr<Gate> m_entered = std::make_shared<Gate>();
    std::shared_ptr<Gate> m_release = std::make_shared<Gate>();
    IUnknown* m_object = nullptr;
};

} // namespace uimtest
