// The frame's side of a DTM's user-interface controls: a frame window into
// which a control is opened the way an FDT frame opens it, and closed again
// when the DTM asks. The test frame hosts its controls with it, and so do the
// end-to-end tests (through their ControlHost on the fake frame's thread).
//
// Opening a function: the site asks the DTM for the control's class id
// (IDtmActiveXInformation::GetActiveXGuid with the function call), creates
// the control with CoCreateInstance, creates its window as a child of the
// frame window (the control's IKr70ControlWindow) and calls
// IDtmActiveXControl::Init with the invoke id, the function call and the DTM.
// Init may also be made to come before the window (the order is the frame's).
//
// Closing: IDtmActiveXControl::PrepareToRelease; when the control agrees (or
// the frame forces it), its window is destroyed and the control released. A
// control refusing stays open. A frame runs a close the DTM requested after
// the request has returned, never inside it.
//
// Lives on: the frame's thread (the frame window, the controls, every call to
// them). The queries (IsOpen, WaitClosed, the counts, ControlWindow, Control)
// may be made from any thread.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/Fdt.h"
#include "Platform/WinUser.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace testframe
{

// The FDT function call of a DTM function (its function id), in the
// engineering phase.
std::u16string FunctionCallOf(long functionId);

class CControlSite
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

    CControlSite() = default;
    // DestroyFrameWindow, unless it has run (then no thread of its own is needed).
    ~CControlSite();
    CControlSite(const CControlSite&) = delete;
    CControlSite& operator=(const CControlSite&) = delete;

    // Creates the frame window (visible, titled `title`) with room for a
    // control at `controlRect`; on the frame's thread. False when it could not be made.
    bool CreateFrameWindow(const RECT& controlRect, const char16_t* title);
    HWND FrameWindow() const { return m_frameWindow; }
    // Closes (forced) what is still open and destroys the frame window; on the frame's thread.
    void DestroyFrameWindow();

    // Opens the control of the DTM function; `dtm` is the DTM object (a
    // pointer of the frame's thread). The class id comes from the DTM unless
    // `clsid` names one. On the frame's thread.
    Opened Open(IUnknown* dtm, const std::u16string& invokeId, const std::u16string& functionCall,
                InitOrder order = InitOrder::WindowFirst, const CLSID* clsid = nullptr);
    // Closes the control: the answer of its PrepareToRelease. `force` closes
    // it even when it refuses; `onRequest` counts the close as one the DTM
    // requested. On the frame's thread.
    VARIANT_BOOL Close(const std::u16string& invokeId, bool force = false, bool onRequest = false);
    // Closes every open control, forced; on the frame's thread.
    void CloseAll();

    bool IsOpen(const std::u16string& invokeId) const;
    // Waits until the control of that invoke id has been closed (false after the timeout).
    bool WaitClosed(const std::u16string& invokeId, std::chrono::milliseconds timeout) const;
    // How often a control was closed on the DTM's request, and how often it refused.
    int ClosedOnRequest() const;
    int RefusedOnRequest() const;
    HWND ControlWindow(const std::u16string& invokeId) const;
    // The control object, borrowed; for use on the frame's thread only.
    IUnknown* Control(const std::u16string& invokeId) const;

private:
    struct Entry
    {
        IUnknown* control = nullptr;
        HWND window = nullptr;
    };

    RECT m_controlRect{};
    HWND m_frameWindow = nullptr;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::map<std::u16string, Entry> m_controls;
    int m_closedOnRequest = 0;
    int m_refusedOnRequest = 0;
};

} // namespace testframe
