// The test frame's user session: after the upload the frame opens the
// online or the offline control of the DTM in its frame window (the class id
// from the DTM, the control library created with CoCreateInstance, its
// window a child of the frame window) and works with it as a field engineer
// would, through the window system's input driver: select the view with the
// damping value in the navigation tree and read the values it shows; type a
// new damping value and write it (online: Enter writes it to the device
// through the DTM once the field shows the value read from the device;
// offline: Apply hands it to the data set and the frame's download writes
// it); online also the zero trim by its button, its pages answered with OK.
// At the end the control's Close (online) or OK (offline) button closes it
// through the DTM and the frame. Once the run is asked to end (Ctrl-C,
// SIGTERM, SIGHUP) the step under way ends and no further step writes: the
// zero trim is cancelled at its page, Apply and the download are left out,
// and the control is closed by its Close or Cancel button.
//
// After each step a heading "== step N: <what was done> ==" and the frame
// window's tree (the window system's dump) go to stdout, and, with a
// snapshot file given, the window as an SVG picture. A step that did not do
// what it should ends the session with a CStepFailure naming it.
//
// Lives on: the frame thread, which it pumps while it waits.
#pragma once

#include "Console.h"
#include "ControlSite.h"
#include "FrameObject.h"

#include "Platform/Fdt.h"

#include <functional>
#include <optional>
#include <string>

namespace testframe
{

class CUserSession
{
public:
    enum class Kind
    {
        Online,
        Offline,
    };

    // What the session needs of the frame besides its frame object.
    struct Frame
    {
        // Upload or download through the frame with the invoke id; throws a
        // CStepFailure unless the DTM reports success.
        std::function<void(bool upload, const std::u16string& invokeId)> transfer;
        // The damping value the simulated transmitter holds.
        std::function<std::optional<double>()> deviceDamping;
        // Whether the run was asked to end (Ctrl-C, SIGTERM, SIGHUP); the
        // frame says so once, the first time it answers true. From then on
        // the session takes no further step that writes to the device or the
        // data set: a method running in the control is cancelled at its page
        // (its abort methods run, their pages answered OK), the control is
        // closed, then `checkpoint` ends the run.
        std::function<bool()> interrupted;
        // Throws once the run was asked to end; called when the control has
        // been closed after an interrupt.
        std::function<void()> checkpoint;
        // Test hook: the session holds after this step (its heading and
        // tree printed) until the run is asked to end (0: never).
        int holdStepForTest = 0;
    };

    // `snapshot`: the SVG file for each step ("%d": the step number), empty for none.
    CUserSession(Kind kind, CConsole& console, CFrameObject& frameObject, Frame frame, std::string snapshot);
    ~CUserSession();
    CUserSession(const CUserSession&) = delete;
    CUserSession& operator=(const CUserSession&) = delete;

    // Runs the session with the DTM object (set up, its data set uploaded).
    void Run(IDtm* dtm);
    int Steps() const { return m_steps; }
    // The most steps a session of the kind takes (online the zero trim's
    // pages are the DTM's: at most 20 before the session fails).
    static constexpr int MostSteps(Kind kind) { return kind == Kind::Online ? 5 + kMostZeroTrimPages + 2 : 6; }
    static constexpr int kMostZeroTrimPages = 21;
    // The damping value the session writes, as typed.
    static constexpr char16_t kDampingTyped[] = u"3.75";
    static constexpr double kDampingWritten = 3.75;

private:
    void Open(IDtm* dtm);
    void SelectView(const std::u16string& entry, const std::u16string& label);
    void EditDampingOnline();
    void EditDampingOffline();
    // Selects the zero trim's view and clicks its button; false when the run
    // was asked to end first.
    bool StartZeroTrim();
    void RunZeroTrim();
    void Close(const std::u16string& button);
    // After an interrupt: the control closed by its Close (online) or Cancel
    // (offline) button; offline with a typed value not applied, whose Cancel
    // would first ask the user, the frame closes it as on its release.
    void CloseAfterInterrupt();
    // The run was asked to end (see Frame::interrupted); remembered.
    bool Stopping();

    // The heading, the window tree and the snapshot of a step done (the
    // frame window now, or `picture` when given: one taken earlier).
    void Step(const std::string& what, const std::string* picture = nullptr);
    // Serves the frame thread's messages (input among them) and the DTM's
    // requests to close a control until `done` answers true; false after
    // `seconds`.
    bool WaitFor(const std::function<bool()>& done, unsigned seconds = 60);
    // Clicks the shown button with the text; false when there is none or it takes no click.
    bool Click(const std::u16string& text);
    std::u16string DtmText(const char16_t* key);
    [[noreturn]] void Fail(const std::string& what);

    Kind m_kind;
    CConsole& m_console;
    CFrameObject& m_frameObject;
    Frame m_frame;
    std::string m_snapshot;
    IDtm* m_dtm = nullptr;
    CControlSite m_site;
    std::u16string m_invokeId;
    HWND m_control = nullptr;
    int m_steps = 0;
    bool m_stopping = false; // the run was asked to end: no further step that writes
};

} // namespace testframe
