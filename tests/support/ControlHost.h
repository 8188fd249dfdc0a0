// The frame's side of a DTM's user-interface controls, for end-to-end tests:
// the test frame's control site (tools/TestFrame/ControlSite.h) with its frame
// window on the fake frame's thread. When the DTM asks the frame to close a
// control (IFdtActiveX::CloseActiveXControlRequest) the host closes it after
// that call has returned, as a frame does; a control refusing stays open. The
// destructor closes what is still open and releases the control even when it
// refuses.
//
// Lives on: the fake frame's thread (windows, controls, every call to them);
// the ControlHost object is driven from the test's thread, and its queries
// may be made from any thread.
#pragma once

#include "support/FakeFrame.h"

#include "tools/TestFrame/ControlSite.h"

#include "Platform/ComDef.h"
#include "Platform/Fdt.h"
#include "Platform/WinUser.h"

#include <chrono>
#include <string>

namespace testsupport
{

// The FDT function call of a DTM function (its function id), in the
// engineering phase.
using testframe::FunctionCallOf;

// The control site of the test frame, driven on the fake frame's thread.
class ControlHost
{
public:
    using InitOrder = testframe::CControlSite::InitOrder;
    using Opened = testframe::CControlSite::Opened;

    // The frame window (800 x 600 client) is created on the frame's thread.
    explicit ControlHost(FakeFrame& frame, RECT controlRect = RECT{0, 0, 800, 600});
    ~ControlHost();
    ControlHost(const ControlHost&) = delete;
    ControlHost& operator=(const ControlHost&) = delete;

    // Opens the control of the DTM function; `dtm` is the DTM object (a
    // pointer of the frame's thread). The class id comes from the DTM unless
    // `clsid` names one.
    Opened Open(IUnknown* dtm, const std::u16string& invokeId, const std::u16string& functionCall,
                InitOrder order = InitOrder::WindowFirst, const CLSID* clsid = nullptr);

    // Closes the control now, as on the DTM's request; the answer of PrepareToRelease.
    VARIANT_BOOL Close(const std::u16string& invokeId);

    bool IsOpen(const std::u16string& invokeId) const { return m_site.IsOpen(invokeId); }
    // Waits until the control of that invoke id has been closed (false after the timeout).
    bool WaitClosed(const std::u16string& invokeId, std::chrono::milliseconds timeout = kDefaultWait) const
    {
        return m_site.WaitClosed(invokeId, timeout);
    }
    // How often the host closed a control on the DTM's request, and how often it was refused.
    int ClosedOnRequest() const { return m_site.ClosedOnRequest(); }
    int RefusedOnRequest() const { return m_site.RefusedOnRequest(); }

    HWND FrameWindow() const { return m_site.FrameWindow(); }
    HWND ControlWindow(const std::u16string& invokeId) const { return m_site.ControlWindow(invokeId); }
    // The control object, borrowed; for use on the frame's thread only.
    IUnknown* Control(const std::u16string& invokeId) const { return m_site.Control(invokeId); }

    FakeFrame& Frame() { return m_frame; }

private:
    FakeFrame& m_frame;
    testframe::CControlSite m_site;
};

} // namespace testsupport
