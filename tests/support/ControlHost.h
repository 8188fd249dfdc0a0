// The frame's side of a DTM's user-interface controls, for end-to-end tests:
// a frame window on the fake frame's thread, into which the host opens a
// control the way an FDT frame does, and closes it again when the DTM asks.
//
// Opening a function: the host asks the DTM for the control's class id
// (IDtmActiveXInformation::GetActiveXGuid with the function call), creates
// the control with CoCreateInstance, creates its window as a child of the
// frame window (the control's IKr70ControlWindow) and calls
// IDtmActiveXControl::Init with the invoke id, the function call and the DTM.
// Init may also be made to come before the window (the order is the frame's).
//
// Closing: when the DTM asks the frame to close a control
// (IFdtActiveX::CloseActiveXControlRequest) the host closes it after that
// call has returned, as a frame does: IDtmActiveXControl::PrepareToRelease;
// when the control agrees, its window is destroyed and the control released.
// A control refusing stays open. The destructor closes what is still open
// the same way and releases the control even when it refuses.
//
// Lives on: the fake frame's thread (windows, controls, every call to them);
// the ControlHost object is driven from the test's thread, and its queries
// may be made from any thread.
#pragma once

#include "support/FakeFrame.h"

#include "Platform/ComDef.h"
#include "Platform/Fdt.h"
#include "Platform/WinUser.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace testsupport
{

// The FDT function call of a DTM function (its function id), in the
// engineering phase.
std::u16string FunctionCallOf(long functionId);

class ControlHost
{
public:
    enum class InitOrder
    {
        WindowFirst, // the window is created, then Init is called
        InitFirst,   // Init is called, then the window is created
    };

    struct Opened
    {
        HRESULT created = E_FAIL; // class id, creation and window: the first failure
        HRESULT initHResult = E_FAIL;
        VARIANT_BOOL initialized = VARIANT_FALSE;
        HWND window = nullptr;
    };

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

    bool IsOpen(const std::u16string& invokeId) const;
    // Waits until the control of that invoke id has been closed (false after the timeout).
    bool WaitClosed(const std::u16string& invokeId, std::chrono::milliseconds timeout = kDefaultWait) const;
    // How often the host closed a control on the DTM's request, and how often it was refused.
    int ClosedOnRequest() const;
    int RefusedOnRequest() const;

    HWND FrameWindow() const { return m_frameWindow; }
    HWND ControlWindow(const std::u16string& invokeId) const;
    // The control object, borrowed; for use on the frame's thread only.
    IUnknown* Control(const std::u16string& invokeId) const;

    FakeFrame& Frame() { return m_frame; }

private:
    struct Entry
    {
        IUnknown* control = nullptr;
        HWND window = nullptr;
    };

    // On the frame's thread.
    VARIANT_BOOL CloseOnFrame(const std::u16string& invokeId, bool force, bool onRequest = false);

    FakeFrame& m_frame;
    RECT m_controlRect;
    HWND m_frameWindow = nullptr;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::map<std::u16string, Entry> m_controls;
    int m_closedOnRequest = 0;
    int m_refusedOnRequest = 0;
};

} // namespace testsupport
