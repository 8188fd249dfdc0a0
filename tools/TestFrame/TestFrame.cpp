/*
 * Takes a DTM through its life in a frame: the run is checked, libraries are registered, an object
 * is created, worked with against a simulated transmitter, saved and released, and a second object
 * loads the saved data set for comparison. Steps builds the list of steps from the options and
 * WalkSteps runs it. A step reports trouble by throwing, which WalkSteps turns into an exit code.
 * m_current names the object that a failure still has to release. The waits go through PumpUntil,
 * which serves the frame thread's messages while the DTM works.
 */
#include "TestFrame.h"

#include "ComText.h"
#include "Contracts/UiKinds.h"
#include "DocumentSummary.h"
#include "FileReplace.h"
#include "FrameDocuments.h"
#include "LineMatch.h"
#include "MethodControl.h"
#include "RunChecks.h"
#include "ResponseCodes.h"
#include "RunDeadline.h"
#include "TerminalText.h"
#include "UserSession.h"
#include "WindowSnapshot.h"

#include "tools/HartSimulator/HartFrame.h"

#include "Platform/Apartment.h"
#include "Platform/AtlCom.h"
#include "Platform/ComDef.h"
#include "Contracts/EditSessionActions.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/Messages.h"
#include "Platform/MsXml.h"
#include "Platform/ObjBase.h"
#include "Platform/OleAuto.h"
#include "Platform/Threads.h"
#include "Platform/WinReg.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <cerrno>
#include <mutex>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <thread>

#include <csignal>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testframe
{

namespace
{
constexpr char16_t kProgId[] = u"TarvonixKR70.DTMCore";
constexpr char16_t kOnlineControl[] = u"KR70OnlineUI.UICtrl";
constexpr char16_t kVersionedProgId[] = u"TarvonixKR70.DTMCore.1";

// The documents the frame hands to the DTM.
using kr70frame::kDeviceType;
using kr70frame::kUserInformation;
constexpr char16_t kOperationPhase[] = u"<FDT xmlns=\"x-schema:FDTOperationPhaseSchema.xml\">"
                                       u"<OperationPhase operationPhase=\"engineering\"/></FDT>";

// The flag changes only the release number: true gives 1.2.0 (FDT 1.2), false gives 1.2.1. The
// build is 0 in both.
std::u16string FdtVersionDocument(bool fdt12)
{
    return std::u16string(u"<FDT xmlns:fdtvers=\"x-schema:DTMInformationSchema.xml\"><fdtvers:FDTVersion major=\"1\" "
                          u"minor=\"2\" release=\"") +
           (fdt12 ? u"0" : u"1") + u"\" build=\"0\"/></FDT>";
}

// VARIANT_TRUE is -1, so a method that stores a plain 1 has given neither value. It is shown as
// such here, and CallTrue takes it as a refusal.
const char* Answer(VARIANT_BOOL value)
{
    return value == VARIANT_TRUE ? "TRUE" : (value == VARIANT_FALSE ? "FALSE" : "not a VARIANT_BOOL");
}

// Reads a text value below HKEY_CLASSES_ROOT; a null value name reads the key's default value. An
// absent key, another type than REG_SZ and a failed query all come back as an empty string, so a
// caller cannot tell absent from empty.
std::string ReadRegistryText(const std::u16string& key, const char16_t* value = nullptr)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return {};
    DWORD type = 0;
    DWORD size = 0;
    std::string result;
    // This query passes no buffer and asks for the type and the size alone. A size below one
    // character counts as no text, so the buffer made from it holds at least one character.
    if (RegQueryValueExW(handle, value, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ &&
        size >= sizeof(WCHAR))
    {
        std::u16string buffer(size / sizeof(WCHAR), u'\0');
        // The size goes in as the buffer's length in bytes: 10 bytes make a buffer of 5
        // characters. The text is then taken up to its first terminator, so a stored terminator
        // does not end up in the result.
        if (RegQueryValueExW(handle, value, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &size) ==
            ERROR_SUCCESS)
            result = Utf8(buffer.c_str());
    }
    // Both outcomes of the queries come through here, which is why a failed one leaves the result
    // empty instead of returning early with the key open.
    RegCloseKey(handle);
    return result;
}

// The error messages this DTM may send in the run, with the reason why the
// run expects each (none: every step of the run must work without one).
struct ExpectedError
{
    const char* message;
    const char* reason;
};
// While the list is empty, ExpectedReason answers null for each message, so a single error message
// from the DTM is enough for CheckErrorMessages to fail the run.
const std::vector<ExpectedError> kExpectedErrors;

// Null stands for "not expected". The texts are compared whole, so an entry of the list has to
// hold the message exactly as the frame object recorded it.
const char* ExpectedReason(const std::string& message)
{
    for (const ExpectedError& expected : kExpectedErrors)
        if (message == expected.message)
            return expected.reason;
    return nullptr;
}

// The registry file could not be written (a full disk, a file or folder the
// user may not write).
bool IsRegistryWriteFailure(HRESULT hr)
{
    // The three answers are treated alike because the user's remedy is the same. Register asks
    // this too, so a DllRegisterServer that fails on the registry file is explained by that file
    // and not by its code alone.
    return hr == HRESULT_FROM_WIN32(ERROR_CANTWRITE) || hr == REGDB_E_WRITEREGDB || hr == E_ACCESSDENIED;
}

// What a failed registry operation means for the user.
std::string RegistryProblem(HRESULT hr, const std::filesystem::path& registry)
{
    std::string what;
    if (hr == REGDB_E_READREGDB)
        what = "cannot be read: " + registry.string() +
               " exists but is no registry file of this frame (remove it, or choose another work folder with --work)";
    else if (IsRegistryWriteFailure(hr))
        what = "cannot be written: " + registry.string() +
               " (make it and the work folder writable and check the free disk space, or choose another work "
               "folder with --work)";
    else
        what = "cannot be used: " + registry.string();
    return "the frame's registry file " + what + " [" + HResultText(hr) + "]";
}

// The time limit of a transfer's wait for its end, counted in the time the run ran.
constexpr unsigned kTransferLimit = 60000;
// Test hook (the test of a stopped run; KR70_TESTFRAME_TEST_STOP_IN_UPLOAD):
// once the upload's end has arrived, the run stops itself with SIGSTOP, as
// Ctrl-Z would stop it, at the first look of a wait of kStoppedWaitLimit
// for the data set's lock to come back. However long the upload took, a stop
// longer than that limit fails the run unless the limit counts only the time
// the run ran.
constexpr unsigned kStoppedWaitLimit = 5000;
bool StopsInUploadForTest()
{
    const char* stop = std::getenv("KR70_TESTFRAME_TEST_STOP_IN_UPLOAD");
    // An unset variable and an empty one both leave the hook off.
    return stop != nullptr && *stop != '\0';
}
// The call comes back only after the process has been continued. Its answer, true, is what
// Transfer stores to remember that the stop is behind it.
bool StopForTest()
{
    std::fprintf(stderr, "kr70-testframe: test hook: the run stops itself (SIGSTOP) in its wait for the upload\n");
    // The message has to be out before the process stands still, as nothing more is written until
    // it is continued.
    std::fflush(stderr);
    ::raise(SIGSTOP);
    return true;
}

// Covers the keyboard and mouse message ranges. PumpUntil takes such messages off the queue
// without dispatching them, so a key or click that waits there does not reach a window while the
// run is waiting.
bool IsInput(UINT message)
{
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}
// The parameters the run shows: id, name and what they are.
struct ShownParameter
{
    LONG id;
    const char* name;
    const char* what;
};
// The ids are the ones ShownValue passes to the DTM. Upload shows and reports the values in this
// order, with the third column as the wording for the reader.
constexpr ShownParameter kShownParameters[] = {
    {2, "tag", "tag"},
    {31, "descriptor", "descriptor"},
    {21, "pressureDampingValue", "damping"},
    {34, "upperRange_value", "upper range value"},
    {35, "lowerRange_value", "lower range value"},
};
// Has to stay the id of the pressureDampingValue row above: the edit, the comparison after loading
// and the reported changes all go by it.
constexpr LONG kDampingParameter = 21;

} // namespace

CTestFrame::CTestFrame(TestFrameOptions options, CConsole& console) : m_options(std::move(options)), m_console(console)
{
    m_console.ShowCalls(m_options.calls);
    // Known from the start: the summary of a run that ends before its first
    // step names the data set too.
    std::error_code error;
    // This overload hands a failure back in `error` instead of throwing it, so a folder that
    // cannot be made absolute does not end the constructor. The real checks of the folder come
    // later, in the first step.
    m_dataSetFile = std::filesystem::absolute(m_options.workFolder, error) / DataSetFileName(m_options.systemTagText);
}

// The order matters. The channel and the frame object are released first, COM is closed after
// them, and the libraries go last, because their code may still run until COM is closed. The
// pointers and handles are tested one by one, since a run can end before they are filled.
CTestFrame::~CTestFrame()
{
    if (m_channel != nullptr)
        m_channel->Release();
    if (m_frame != nullptr)
        static_cast<IFdtContainer*>(m_frame)->Release();
    if (m_comInitialized)
        CoUninitialize();
    // As CoFreeUnusedLibraries does: a library is unloaded only when it says
    // that nothing of it is in use; otherwise it stays until the process ends.
    for (void* library : {m_library, m_satellite, m_controlLibrary})
    {
        if (library == nullptr)
            continue;
        auto* canUnload = reinterpret_cast<HRESULT (*)()>(::dlsym(library, "DllCanUnloadNow"));
        // A library without the export cannot be asked, so its handle is closed straight away.
        if (canUnload == nullptr || canUnload() == S_OK)
            ::dlclose(library);
    }
}

int CTestFrame::Run()
{
    m_console.Title("KR70 test frame");
    const int exitCode = WalkSteps(Steps());
    // Called whatever WalkSteps answered, so a refused, failed or interrupted run also says what
    // became of the data set, the log and the trace.
    Summary(exitCode == 0);
    return exitCode;
}

// Builds the walk from the options alone and touches nothing. The names do more than label the
// steps: HoldBeforeStepForTest compares the test variables with them, so a renamed step is no
// longer found by a test that holds the run there.
std::vector<CTestFrame::Step> CTestFrame::Steps() const
{
    std::vector<Step> steps = {
        {"check", &CTestFrame::Check},
        {"prepare", &CTestFrame::Prepare},
        {"register", &CTestFrame::Register},
        {"create DTM object 1", &CTestFrame::CreateFirst},
    };
    if (m_options.listMethods)
    {
        // Listing needs a created DTM but no transfer, so this walk ends without the save, the
        // second object and the comparison. The release, the unload and the error checks stay the
        // same.
        steps.insert(steps.end(), {{"open the outputs", &CTestFrame::OpenOutputs},
                                   {"list the methods", &CTestFrame::ListMethodsOfFirst},
                                   {"release DTM object 1", &CTestFrame::ReleaseFirst},
                                   {"unload", &CTestFrame::Unload},
                                   {"check the errors", &CTestFrame::CheckErrors}});
        return steps;
    }
    // The name is checked before OpenOutputs opens the trace and before the first upload, so a
    // mistyped method ends the run early.
    if (!m_options.method.empty())
        steps.push_back({"check the method", &CTestFrame::CheckMethodOfFirst});
    steps.insert(steps.end(), {{"open the outputs", &CTestFrame::OpenOutputs},
                               {"work with the device", &CTestFrame::WorkWithFirst}});
    // The method stands between the download and the save, so the data set that object 2 loads was
    // taken after the method had run.
    if (!m_options.method.empty())
        steps.push_back({"run the method", &CTestFrame::RunMethodOfFirst});
    // These steps depend on each other: the save needs the interface pointers that the release
    // clears, and object 2 loads the file that the save wrote. The unload can succeed only after
    // both objects are gone.
    steps.insert(steps.end(), {{"save the data set", &CTestFrame::SaveFirst},
                               {"release DTM object 1", &CTestFrame::ReleaseFirst},
                               {"create DTM object 2", &CTestFrame::CreateSecond},
                               {"compare", &CTestFrame::CompareSecond},
                               {"release DTM object 2", &CTestFrame::ReleaseSecond},
                               {"unload", &CTestFrame::Unload},
                               {"check the errors", &CTestFrame::CheckErrors}});
    return steps;
}

// Answers 0 when each step returned, 2 for a refused command line and 1 for a failure or an
// interrupt. Exceptions of types not named here pass through to the caller.
int CTestFrame::WalkSteps(const std::vector<Step>& steps)
{
    try
    {
        for (const Step& step : steps)
        {
            HoldBeforeStepForTest(step.name);
            // Comes after the test hold, so a signal sent during the hold ends the run before this
            // step. It also comes before the count, so m_stepsBegun holds the steps really begun;
            // at 0 the messages say that nothing was done.
            Checkpoint();
            ++m_stepsBegun;
            (this->*step.run)();
        }
        return 0;
    }
    catch (const CCommandLineRefusal& refusal)
    {
        // Found before anything of the run was done: nothing to release.
        m_console.Blank();
        m_console.Error("FAILED: " + std::string(refusal.what()));
        std::fprintf(stderr, "kr70-testframe: %s\n", TerminalText(refusal.what()).c_str());
        return 2;
    }
    catch (const CStepFailure& failure)
    {
        // An interrupt is thrown as a kind of step failure and takes the same way out. The cast
        // tells the two apart for the wording and for m_interrupted.
        const bool interrupted = dynamic_cast<const CInterrupted*>(&failure) != nullptr;
        m_interrupted = m_interrupted || interrupted;
        // Released before the reason is printed, so that the FAILED line stands below the output
        // of the release and not above it.
        ReleaseAfterFailure(failure.what(), interrupted);
        m_console.Blank();
        m_console.Error("FAILED: " + std::string(failure.what()));
        // The reason also where a report sent into a file leaves the terminal.
        std::fprintf(stderr, "kr70-testframe: FAILED: %s\n", TerminalText(failure.what()).c_str());
        return 1;
    }
}

// Does nothing unless one of the two test variables names this step. The first stops the whole
// process; the second keeps it running and waits for a further signal.
void CTestFrame::HoldBeforeStepForTest(const char* step)
{
    // Test hook: the run stops itself (SIGSTOP, as Ctrl-Z stops it) before
    // the step of that name, so that a test changes files while it is
    // stopped and continues it (SIGCONT).
    if (const char* stop = std::getenv("KR70_TESTFRAME_TEST_STOP_BEFORE"); stop != nullptr && std::strcmp(stop, step) == 0)
    {
        std::fprintf(stderr, "kr70-testframe: test hook: the run stops itself (SIGSTOP) before the step \"%s\"\n",
                     step);
        std::fflush(stderr);
        ::raise(SIGSTOP);
    }
    const char* held = std::getenv("KR70_TESTFRAME_TEST_HOLD_BEFORE");
    if (held == nullptr || std::strcmp(held, step) != 0)
        return;
    // Counted before the line is printed, so a test may send its signal as soon as it reads the
    // line: a signal that arrives before the wait begins is still one more than this count.
    const int signals = CInterruptGuard::Count();
    std::fprintf(stderr, "kr70-testframe: test hook: the run holds before the step \"%s\" until a signal\n", step);
    std::fflush(stderr);
    const auto further = [signals] { return CInterruptGuard::Count() > signals; };
    // Before the check step has set up COM there is no queue to serve, so the wait only sleeps:
    // 60000 ms in steps of 5 make at most 12000 rounds. Afterwards the messages are served
    // meanwhile.
    if (m_comInitialized)
        PumpUntil(further, 60000);
    else
        for (int waited = 0; !further() && waited < 60000; waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void CTestFrame::CreateFirst()
{
    // Set before the creation, so that a failure during the set-up already finds the object to
    // release. If the creation itself fails, the object's pointer is null and ReleaseAfterFailure
    // leaves it alone.
    m_current = &m_first;
    m_console.Section("DTM object 1: a new device instance \"" + m_options.systemTagText + "\"");
    CreateDtm(m_first, "DTM object 1");
    // A DTM object is set up in the step that creates it: released in the
    // FDT order only from then on.
    SetUpNew(m_first);
}

void CTestFrame::ListMethodsOfFirst()
{
    ListMethods(m_first);
}

void CTestFrame::CheckMethodOfFirst()
{
    CheckMethodName(m_first);
}

void CTestFrame::WorkWithFirst()
{
    if (m_options.ui == UserInterface::None)
        WorkWithDevice(m_first);
    else
        WorkWithControl(m_first);
}

void CTestFrame::RunMethodOfFirst()
{
    // What the method changed on the device, for the summary (a method
    // writes to the device, not to the data set).
    struct DeviceValue
    {
        const char* name;
        const char* what;
        const char* unit;
        std::optional<double> before;
    };
    DeviceValue values[] = {{"lowerRange_value", "lower range value", " kPa", {}},
                            {"upperRange_value", "upper range value", " kPa", {}},
                            {"pressureDampingValue", "damping", " s", {}}};
    // The pressure unit is noted as well, because range values read in two different units cannot
    // be set against each other. The values are read before the method starts, as the device keeps
    // no record of them for this report.
    const std::optional<double> unit = m_device->GetNumber("pressureUnits");
    for (DeviceValue& value : values)
        value.before = m_device->GetNumber(value.name);
    RunMethodThenReleaseOnFailure(m_first);
    // Compares two optionals: a unit that could be read neither before nor after counts as
    // unchanged.
    const bool sameUnit = m_device->GetNumber("pressureUnits") == unit;
    for (const DeviceValue& value : values)
    {
        const std::optional<double> after = m_device->GetNumber(value.name);
        // Left out are values that could not be read at one of the two times, values that stayed
        // the same, and the ranges when the unit changed. A range of 250 kPa that reads 2.5 after
        // a change to bar is the same range. Damping is in seconds and is compared in either case.
        if (!value.before || !after || *after == *value.before || (!sameUnit && std::string(value.unit) == " kPa"))
            continue;
        const auto shown = [&value](double number) {
            char text[64];
            // Three decimals: 3.75 is reported as "3.750 s".
            std::snprintf(text, sizeof(text), "%.3f", number);
            return text + std::string(value.unit);
        };
        m_report.Changed(value.what, shown(*value.before), shown(*after),
                         "on the device by the method " + m_options.method);
    }
}

void CTestFrame::SaveFirst()
{
    // Object 1's parameter document has to be taken while the object lives. CompareSecond sets it
    // against the document of object 2, when object 1 is long released.
    m_firstParameters = Inspect(m_first);
    SaveDataSet(m_first);
}

void CTestFrame::ReleaseFirst()
{
    m_console.Section("DTM object 1: release in the FDT order");
    ReleaseDtm(m_first);
    // Reached only when the release ended. If it throws, m_current still names the object, and
    // ReleaseAfterFailure decides by the object's state whether to release it again.
    m_current = nullptr;
}

void CTestFrame::CreateSecond()
{
    m_current = &m_second;
    m_console.Section("DTM object 2: the saved data set loaded back");
    CreateDtm(m_second, "DTM object 2");
    SetUpLoaded(m_second);
}

void CTestFrame::CompareSecond()
{
    // The device model's section of the data set brought the values back.
    const std::string damping = ShownValue(m_second, kDampingParameter);
    const bool session = m_options.ui != UserInterface::None;
    // Without a user session this is the 3.750 that WorkWithDevice applied; with one it is what
    // the data set showed after the session. Both have the form ShownValue gives, the quoted value
    // followed by the unit, because the two are compared as whole texts.
    const std::string expected = session ? m_dampingAfterSession : "\"3.750\" s";
    const std::string tag = ShownValue(m_second, 2);
    m_console.CallInfo("loaded values", "tag " + tag + ", damping " + damping +
                                            (session ? " (from the data set, as the user session left it)"
                                                     : " (the downloaded value, from the data set)"));
    m_report.Reloaded("tag", tag);
    m_report.Reloaded("damping", damping);
    if (damping != expected)
        Fail(session ? "the loaded data set does not hold the damping value " + m_dampingAfterSession +
                           " that the user session left in the data set"
                     : "the loaded data set does not hold the downloaded damping value");
    const std::u16string parameters = Inspect(m_second);
    // The storage state differs by nature (object 1 was asked before its
    // first save); tag, address, device type and variables must not.
    auto content = [](const std::u16string& document) {
        CDocumentSummary::Lines lines = CDocumentSummary::Parameters(document);
        // The first line of the summary is left out on both sides. The test before it is needed
        // because erasing from an empty list is undefined.
        if (!lines.empty())
            lines.erase(lines.begin());
        return lines;
    };
    if (content(parameters) != content(m_firstParameters))
        Fail("the parameter document of the loaded DTM differs from the one of DTM object 1");
    m_console.CallInfo("compared", "same DTM tag, address, device type and variables as DTM object 1");
    m_report.Compared("the same DTM tag, address, device type and variables as DTM object 1");
}

void CTestFrame::ReleaseSecond()
{
    m_console.Section("DTM object 2: release");
    // Set before the release begins: from here on Checkpoint no longer turns a signal into an
    // interrupt, since no later work is left to stop. SummaryEnd tells of such a signal on a line
    // of its own.
    m_lastStepsBegun = true;
    ReleaseDtm(m_second);
    m_current = nullptr;
    CInterruptGuard::WaitingFor("the end of the run (the DTM has been released)");
}

void CTestFrame::CheckErrors()
{
    // Each of these checks throws at its first finding, so the later ones are not reached then.
    // The messages and the log come after the unload, when the DTM has had its last chance to
    // write to them.
    CheckErrorMessages();
    CheckLogErrors();
    CheckTraceWritten();
    // CheckTraceWritten takes this lock itself, so it is taken here only after that call has
    // returned; otherwise the thread would lock the same mutex twice. The result of closing counts
    // too, because a write error may show only then.
    std::lock_guard<std::mutex> lock(m_traceLock);
    if (m_trace.IsOpen() && !m_trace.Close())
        Fail("the HART trace " + m_options.traceFile.string() + " cannot be written: " +
             std::strerror(m_trace.Error()));
}

// A save that the DTM asks for runs inside the DTM's request, where SaveOnRequest may not let a
// failure out. WriteDataSetFile leaves the reason in m_saveFailure, and this call turns it into a
// step failure once the run is back in its own code.
void CTestFrame::CheckSaved()
{
    if (!m_saveFailure.empty())
        Fail("the data set could not be saved (" + m_saveFailure + "); the run's further steps are not taken");
}

void CTestFrame::Checkpoint()
{
    // Write failures are looked at before signals, so a run that has met both is reported with its
    // failed write and not as merely interrupted.
    CheckTraceWritten();
    CheckSaved();
    // A signal is passed over when an interrupt is already on record or the last steps have begun.
    // In the other cases it ends the run here, between two pieces of work and not in the middle of
    // one.
    if (m_interrupted || m_lastStepsBegun || !CInterruptGuard::Raised())
        return;
    const std::string name = CInterruptGuard::Name();
    m_console.Blank();
    m_console.Error(m_stepsBegun == 0 ? name + " before the run began: it ends with nothing done"
                                     : name + ": the run ends after its current step");
    Interrupted("interrupted (" + name + ")");
}

void CTestFrame::CheckTraceWritten()
{
    std::lock_guard<std::mutex> lock(m_traceLock);
    // The two numbers in the text differ by the frames that were lost: m_traceLines counts what
    // Trace was handed, LinesWritten what reached the file.
    if (m_trace.Error() != 0)
        Fail("the HART trace " + m_options.traceFile.string() + " cannot be written: " +
             std::strerror(m_trace.Error()) + " (" + std::to_string(m_trace.LinesWritten()) + " of " +
             std::to_string(m_traceLines) + " frames written); the run's further steps are not taken");
}

bool CTestFrame::SessionInterrupted()
{
    if (!CInterruptGuard::Raised())
        return false;
    // The user is told once, however often the session asks. The answer to the session stays true
    // on each later call.
    if (!m_sessionStopping)
    {
        m_sessionStopping = true;
        CInterruptGuard::WaitingFor("the user session to close its control; then the DTM is released in the FDT "
                                    "order");
        m_console.Blank();
        m_console.Error(CInterruptGuard::Name() +
                        ": the user session takes no further step that writes to the device or edits the data set; "
                        "it closes its control (when the DTM then asks the frame to save, the frame saves the data "
                        "set as committed before)" +
                        (m_options.traceFile.empty()
                             ? std::string()
                             : " (the HART trace holds " + std::to_string(TracedFrames()) + " frames)"));
    }
    return true;
}

void CTestFrame::Interrupted(const std::string& what)
{
    // Thrown as its own type, by which WalkSteps tells an interrupt from a failure.
    throw CInterrupted(what);
}

// Gives the DTM its orderly release after a step has thrown. It works only on the object in
// m_current and leaves two cases alone: an object whose final release had already begun, and one
// with a method still running.
void CTestFrame::ReleaseAfterFailure(const std::string& why, bool interrupted)
{
    // True when the failure came before an object existed or after the last one was released; then
    // there is nothing to tidy up here.
    if (m_current == nullptr || m_current->dtm == nullptr)
        return;
    Dtm& dtm = *m_current;
    const std::string after = interrupted ? "the interrupt" : "the failure";
    if (dtm.zombie)
    {
        // The release itself failed: it is not begun again.
        m_console.Error("the DTM's release in the FDT order did not end; it is not tried again");
        return;
    }
    if (m_method.running)
    {
        // Releasing under a method that has not ended would cut off its
        // abort methods: the device is left as the method has it.
        m_console.Error("the method \"" + m_options.method +
                        "\" has not ended: the DTM is not released (check the device's output)");
        return;
    }
    CInterruptGuard::WaitingFor("the DTM's release in the FDT order");
    m_console.Blank();
    m_console.Error(why + "; the DTM is released before the run ends");
    m_console.Section(dtm.name + ": release in the FDT order (after " + after + ")");
    // WalkSteps calls this from its own catch block, where a new exception would not be caught
    // again. A failing release is therefore only printed, and the reason that ended the run stays
    // the one reported.
    try
    {
        ReleaseDtm(dtm);
        m_current = nullptr;
        CInterruptGuard::WaitingFor("the end of the run (the DTM has been released)");
        // The walk no longer reaches its own unload step, so the library is asked here whether it
        // has let go of its last object.
        Unload();
    }
    catch (const CStepFailure& failure)
    {
        m_console.Error("the release after " + after + " failed: " + std::string(failure.what()));
    }
}

void CTestFrame::Check()
{
    const HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr))
        Fail("CoInitialize answered " + HResultText(hr));
    // Set only after a success, because COM wants one CoUninitialize for each successful
    // CoInitialize and none for a failed one. The waits also read it as the sign that messages can
    // be served.
    m_comInitialized = true;
    // The frame thread's message queue exists from here on.
    MSG msg{};
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    RunCheck check = CheckRun(m_options);
    m_plan = std::move(check.plan);
    // A refused command line (2) leaves before the plan is shown. A file or folder that cannot
    // serve (1) is reported after it, so the user sees the paths the reason speaks of.
    if (check.exitCode == 2)
        throw CCommandLineRefusal(check.reason);
    ShowPlan();
    if (check.exitCode != 0)
        Fail(check.reason);
}

void CTestFrame::ShowPlan()
{
    // The libraries, the registry and the schemas are the developer's
    // detail: shown with the call trace.
    m_console.CallInfo("DTM library", m_options.dtmLibrary.string());
    if (!m_options.satelliteLibrary.empty())
        m_console.CallInfo("satellite library", m_options.satelliteLibrary.string());
    m_console.Info("work folder", m_plan.workFolder.string());
    m_console.CallInfo("registry", m_plan.registry.string() + " (the frame's own; the user's registry is not touched)");
    m_console.CallInfo("schema folder", m_options.schemaFolder.string());
    m_console.CallInfo("frame FDT version", m_options.fdt12 ? "1.2" : "1.2.1");
    m_console.Info("system tag", m_options.systemTagText);
    const std::string fileName = DataSetFileName(m_options.systemTagText);
    // The note appears only when the tag had to be changed: a tag "A/B" gives the file
    // A_B.kr70data, which is not the tag plus the extension.
    if (fileName != m_options.systemTagText + ".kr70data")
        m_console.Info("data set file", fileName + " (in the file name the tag's '/', '\\' and ':' become '_': "
                                                   "tags that differ only there share this data set)");
    m_console.CallInfo("application data", m_plan.appData.string() + " (the DTM writes its log below it)");
    if (!m_options.traceFile.empty())
        m_console.Info("HART trace", m_options.traceFile.string());
    if (!m_options.calls)
        m_console.Info("call trace", "not shown (--calls shows the libraries, the registry, each COM and FDT call, "
                                     "the DTM's events and the HART channel's requests and replies)");
    if (m_options.ui != UserInterface::None)
    {
        const bool online = m_options.ui == UserInterface::Online;
        m_console.CallInfo("control library", (online ? m_options.onlineUiLibrary : m_options.offlineUiLibrary).string() +
                                              " (--ui " + (online ? "online" : "offline") + ")");
    }
}

// Prepare calls this up to three times, as the folders come into being: with true before it makes
// one, then after the work folder exists, then after the log's folder exists. A lock already held
// is skipped, so each call takes only what is still open.
void CTestFrame::TakeLocks(bool whereFoldersExist)
{
    // Before anything is made, the locks whose folders exist already: a run
    // refused for one (another run holds it) makes no folder. The work
    // folder's first, so that a run on a work folder in use is told that.
    std::error_code error;
    // With whereFoldersExist false the folder is not looked at, and the lock is tried whatever the
    // state of its folder.
    const auto ready = [&](const std::filesystem::path& folder) {
        return !whereFoldersExist || std::filesystem::is_directory(folder, error);
    };
    // An empty text means that the lock was taken. Any other text ends the run as a refusal, with
    // exit code 2.
    const auto take = [](const std::string& problem) {
        if (!problem.empty())
            throw CCommandLineRefusal(problem);
    };
    if (!m_lock.Held() && ready(m_plan.workFolder))
        take(m_lock.Take(m_plan.workFolder));
    // The lock lies beside the file that the data set's links lead to. Two work folders whose data
    // sets are links to one file therefore meet at the same lock.
    if (!m_dataSetLock.Held() && ready(m_plan.dataSetTarget.folder))
        take(m_dataSetLock.TakeFile(m_plan.dataSetLock, "the data set " + m_plan.dataSetTarget.Full().string(),
                                    "two runs would replace one data set and load each other's; wait for it to end, "
                                    "or give another --tag"));
    // The entries this run counts in the DTM's log must be its own (the
    // folder is made with the log's).
    if (!m_appDataLock.Held() && !m_plan.logFile.empty() &&
        std::filesystem::is_directory(m_plan.appDataLock.parent_path(), error))
        take(m_appDataLock.TakeFile(m_plan.appDataLock, "the DTM's log " + m_plan.logFile.string() +
                                                            " (in the application-data folder " +
                                                            m_plan.appData.string() + ")",
                                    "two runs would write one DTM log and count each other's entries; wait for it "
                                    "to end, or give KR70_APPDATA another folder"));
}

// Does what has to be in place before Register loads a library: the locks, the folders, the
// application-data variable that the DTM reads in this process, the run's own registry file, the
// frame object and the channel.
void CTestFrame::Prepare()
{
    TakeLocks(true);
    std::error_code error;
    std::filesystem::create_directories(m_plan.workFolder, error);
    if (error)
        Fail("cannot create the work folder " + m_plan.workFolder.string() + ": " + error.message());
    TakeLocks(false);
    // Only once the locks are held; without them, a temporary file found here could be one that
    // another run is just writing.
    RemoveStaleFiles();
    // The DTM's log goes with the rest of the run, unless the caller chose
    // the application-data folder.
    if (!m_plan.appDataChosen)
        ::setenv("KR70_APPDATA", m_plan.appData.c_str(), 1);
    m_log = CLogWatcher(m_plan.logFile);
    m_logUnknown = m_plan.logUnknown;
    if (!m_log.Path().empty())
    {
        // The run's own check reads this run's entries of the log: a log the
        // DTM cannot write would void it.
        std::filesystem::create_directories(m_log.Path().parent_path(), error);
        if (error)
            Fail("the DTM's log folder " + m_log.Path().parent_path().string() + " cannot be created: " +
                 error.message() + " (the application-data folder " + m_plan.appData.string() +
                 " must be writable: KR70_APPDATA names it, else it is appdata/ in the work folder)");
        // The application-data lock lies in a folder that may exist only since the lines above, so
        // the earlier calls may have passed it over.
        TakeLocks(false);
    }
    // A fresh registry for every run: the frame registers what it uses.
    if (std::filesystem::remove(m_plan.registry, error); error)
        Fail("the old registry file " + m_plan.registry.string() + " cannot be removed: " + error.message() +
             " (remove it, or choose another work folder with --work)");
    // Has to come before Register, because the DllRegisterServer calls and the lookups after them
    // work on the registry file set here.
    if (const HRESULT registered = Kr70SetRegistryFile(m_plan.registry.string().c_str()); FAILED(registered))
        Fail(RegistryProblem(registered, m_plan.registry));
    m_log.Mark();
    // The size divides the log: with 5000 bytes already in it, the run's own entries are those
    // from byte 5000 on. The flag below tells the summary and the log check that this mark is
    // valid.
    m_logAtStart = m_log.Size(); // the log may hold the entries of earlier runs
    m_logLocated = true;
    if (FAILED(CFrameObject::Create(m_console, Utf16(m_options.schemaFolder.string()), &m_frame)))
        Fail("the frame object cannot be created");
    // The argument of the handler is not used. SaveOnRequest goes by m_current, so the object at
    // work has to be the current one whenever the DTM can ask for a save.
    m_frame->SetSaveHandler([this](const std::u16string&) { return SaveOnRequest(); });
    OpenChannel();
}

void CTestFrame::RemoveStaleFiles()
{
    // The temporary files of a run killed while it replaced the data set:
    // beside the data set, and beside the file a link of it leads to.
    std::set<std::filesystem::path> folders = {m_plan.workFolder};
    std::error_code error;
    // weakly_canonical also resolves a path whose last parts do not exist yet. If the link leads
    // back to the work folder under the same spelling, the set keeps that folder once and it is
    // searched once.
    if (std::filesystem::is_symlink(m_plan.dataSetFile, error))
        folders.insert(std::filesystem::weakly_canonical(m_plan.dataSetFile, error).parent_path());
    for (const std::filesystem::path& folder : folders)
        for (const std::filesystem::path& removed : RemoveStaleReplaceFiles(folder))
            m_console.Info("removed", removed.string() + " (a temporary file of a run that was killed while it "
                                                         "saved the data set)");
}

// Answers a save request of the DTM. The text tells the frame object where the data went, and an
// empty one that nothing was saved. A step failure is caught and printed here, because the caller
// is the DTM's request and not a step of the walk.
std::string CTestFrame::SaveOnRequest()
{
    try
    {
        // A request can come while no object is current, or before CreateDtm has filled the
        // persistence pointer; then there is nothing to ask for data.
        if (m_current == nullptr || !m_current->persist)
            return std::string();
        return SaveDataSet(*m_current) ? "written to " + m_dataSetFile.string() : std::string("kept in the frame's memory");
    }
    catch (const CStepFailure& failure)
    {
        m_console.Error("the save request cannot be carried out: " + std::string(failure.what()));
        return std::string();
    }
}

void CTestFrame::OpenChannel()
{
    m_device = std::make_shared<hartsim::SimulatedTransmitter>();
    // Commissioned values that a new DTM does not hold, so that the upload shows.
    m_device->SetText("tag", "KR70 PT1");
    m_device->SetText("descriptor", "LINE4 DIFF PRESS");
    m_device->SetNumber("pressureDampingValue", 2.5);
    m_device->SetNumber("upperRange_value", 250);
    m_device->SetNumber("lowerRange_value", 5);
    // A healthy transmitter: a sensor of 0 to 400 kPa ranged 5 to 250 kPa,
    // the pressure on it inside the range, so that the loop current follows
    // it (neither saturated nor fixed) and a zero set at that pressure keeps
    // the span within the sensor's limits.
    m_device->SetNumber("pressureUSL", 400);
    m_device->SetNumber("applied_pressure", 40);
    // Test hooks (the tests of the run's end): a transmitter that stays busy
    // at its command 40 after the first N; a method page held until a signal.
    if (const char* after = std::getenv("KR70_TESTFRAME_TEST_BUSY_COMMAND_40_AFTER"); after != nullptr && *after != '\0')
    {
        // With the variable at 3, the first three commands 40 are answered as usual and the later
        // ones get busy. atoi gives 0 for text that is no number, so the fault then begins with
        // the first command.
        const int skip = std::atoi(after);
        m_device->InjectFault({hartsim::FaultKind::Busy, 40, hartsim::kUntilCleared, 0, skip});
        m_console.Info("test hook", "KR70_TESTFRAME_TEST_BUSY_COMMAND_40_AFTER: the simulated KR70 answers busy to "
                                    "every command 40 after the first " + std::to_string(skip));
    }
    // A transmitter that goes silent (answers nothing, carries nothing out)
    // from the exchange after the first N on: a device that stops answering
    // during the upload.
    if (const char* after = std::getenv("KR70_TESTFRAME_TEST_SILENT_AFTER"); after != nullptr && *after != '\0')
    {
        const int skip = std::atoi(after);
        m_device->InjectFault({hartsim::FaultKind::NoAnswer, hartsim::kAnyCommand, hartsim::kUntilCleared, 0, skip});
        m_console.Info("test hook", "KR70_TESTFRAME_TEST_SILENT_AFTER: the simulated KR70 answers nothing after its "
                                    "first " + std::to_string(skip) + " exchanges");
    }
    if (const char* page = std::getenv("KR70_TESTFRAME_TEST_HOLD_PAGE"); page != nullptr && *page != '\0')
        m_holdPage = std::atoi(page);
    if (FAILED(hartchannel::CHartChannel::Create(m_device, &m_channel)))
        Fail("the HART channel cannot be created");
    m_channel->SetFdtVersion(m_options.fdt12 ? hartchannel::FdtVersion::Fdt12 : hartchannel::FdtVersion::Fdt121);
    // The hooks are in place before SetUpNew hands the channel to the DTM, so the very first
    // exchange is reported and traced. The report takes the line as the channel wrote it, the
    // console the version in words.
    m_channel->SetEventHook([this](const std::string& line) {
        m_report.ConnectLine(line);
        m_console.Event("channel: " + InWords(line));
    });
    m_channel->SetTraceHook(
        [this](hartchannel::TraceDirection direction, std::span<const std::uint8_t> frame) { Trace(direction, frame); });
    m_console.Info("HART device", "a simulated KR70 at polling address " + std::to_string(m_device->PollingAddress()) +
                                      ", long address " + hartsim::ToHex(m_device->LongAddress().Bytes()) +
                                      ", behind the frame's HART channel");
}

std::string CTestFrame::InWords(const std::string& line)
{
    // "command N: response code C, device status 0xHH, ..." and
    // "command N: the device reports a communication error 0xHH, device status 0xHH, ..."
    // The device status in words where it is not zero and not the previous
    // reply's (the summary gives each status seen in words).
    auto status = [this](const std::string& command, const std::string& hex) {
        // The digits are hexadecimal without a prefix: "48" becomes 72. The report is handed the
        // status of each reply, and its answer decides whether the words are added to the line.
        const auto value = static_cast<unsigned>(std::stoul(hex, nullptr, 16));
        return "device status 0x" + hex +
               (m_report.Reply(std::stoi(command), value) ? " (" + DeviceStatusWords(value) + ")" : std::string());
    };
    ReplyLine reply;
    if (MatchReplyLine(line, reply))
    {
        const std::string command(reply.command), code(reply.code);
        return "command " + command + ": response code " + code + " (" +
               ResponseCodeText(std::stoi(command), std::stoi(code)) + "), " + status(command, std::string(reply.status)) +
               std::string(reply.tail);
    }
    FailureLine failure;
    // The second known form. A line that fits neither form is given back unchanged, so the other
    // events of the channel are shown as they come.
    if (MatchFailureLine(line, failure))
    {
        const std::string command(failure.command), error(failure.error);
        return "command " + command + ": the device reports a communication error 0x" + error + " (" +
               CommunicationErrorWords(static_cast<unsigned>(std::stoul(error, nullptr, 16))) + "), " +
               status(command, std::string(failure.status)) + std::string(failure.tail);
    }
    return line;
}

std::string CTestFrame::ResponseCodeText(int command, int code)
{
    const char16_t* key = ResponseCodeKey(command, code);
    if (key == nullptr)
        return "not in the command's table";
    // The DTM's language file has the texts; the key stands in without a DTM.
    const auto cached = m_responseTexts.find(key);
    if (cached != m_responseTexts.end())
        return cached->second;
    std::string text = Utf8(key);
    // Only inside this block is a text put into the cache. A key that stood in while there was no
    // DTM is therefore asked for again once there is one.
    if (m_current != nullptr && m_current->services)
    {
        BSTR translated = nullptr;
        if (SUCCEEDED(m_current->services->_GetText(Text(key), &translated)))
        {
            const std::string found = Utf8(Take(translated));
            if (!found.empty())
                text = found;
        }
        SysFreeString(translated);
        // If the DTM has no text for the key, the key itself is stored, and the DTM is not asked
        // for it a second time.
        m_responseTexts[key] = text;
    }
    return text;
}

void CTestFrame::OpenOutputs()
{
    if (m_options.traceFile.empty())
        return;
    // Held from the opening to the last line kept back. A frame that reaches Trace in the meantime
    // waits and is written after the earlier ones, so the file keeps the order of the wire.
    std::lock_guard<std::mutex> lock(m_traceLock);
    std::vector<WrittenFile> own = WrittenFiles(m_plan);
    // WrittenFiles leaves the data set out, so it is added by hand. It is named by the file at the
    // end of its links, which is the one WriteDataSetFile replaces.
    own.push_back({"the saved data set", m_plan.dataSetTarget.Full()});
    if (const std::string problem = m_trace.Open(m_plan.trace, own); !problem.empty())
    {
        // A refused path is a matter of the command line and ends with exit code 2; a file that
        // cannot be written is a failure of the run and ends with 1.
        if (m_trace.Refused())
            throw CCommandLineRefusal("--trace " + m_options.traceFile.string() + ": " + problem);
        Fail("the trace file " + m_options.traceFile.string() + " cannot be written: " + problem);
    }
    m_traceOpened = true;
    // The frames of the wire before every check had passed.
    for (const std::string& line : m_traceBefore)
        m_trace.WriteLine(line);
    m_traceBefore.clear();
}

void CTestFrame::Trace(hartchannel::TraceDirection direction, std::span<const std::uint8_t> frame)
{
    // Without --trace nothing is kept or counted, so m_traceBefore does not grow in a run that
    // will not write it.
    if (m_options.traceFile.empty())
        return;
    std::string line = (direction == hartchannel::TraceDirection::Request ? "> " : "< ") + hartsim::ToHex(frame);
    std::lock_guard<std::mutex> lock(m_traceLock);
    // Counted here for both cases. Frames held back until OpenOutputs are written there without
    // being counted again, so this number can be compared with LinesWritten.
    ++m_traceLines;
    if (!m_traceOpened)
        m_traceBefore.push_back(std::move(line));
    else
        m_trace.WriteLine(line);
}

std::size_t CTestFrame::TracedFrames()
{
    std::lock_guard<std::mutex> lock(m_traceLock);
    return m_trace.LinesWritten();
}

void CTestFrame::Register()
{
    m_console.Section("Registration");
    // Loads a COM library by path and calls its DllRegisterServer.
    auto registerLibrary = [this](const std::filesystem::path& path, void*& handle) {
        // The handle goes straight into the member passed by reference, so the destructor can
        // close it even if a later line here fails. RTLD_NOW brings a missing symbol out as a load
        // error and not at some later call; RTLD_LOCAL keeps the library's symbols from serving
        // other libraries.
        handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            Fail("the library " + path.string() + " cannot be loaded: " + ::dlerror());
        auto* registerServer = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllRegisterServer"));
        if (registerServer == nullptr)
            Fail("the library " + path.string() + " has no DllRegisterServer");
        const HRESULT hr = registerServer();
        m_console.Call("DllRegisterServer of " + path.filename().string(), HResultText(hr));
        // Tested before the general failure, because for this one the user can be told what to do
        // about the registry file.
        if (IsRegistryWriteFailure(hr))
            Fail("DllRegisterServer of " + path.filename().string() + ": " +
                 RegistryProblem(hr, m_plan.registry));
        if (FAILED(hr))
            Fail("DllRegisterServer of " + path.filename().string() + " answered " + HResultText(hr));
    };
    if (!m_options.satelliteLibrary.empty())
        registerLibrary(m_options.satelliteLibrary, m_satellite);
    registerLibrary(m_options.dtmLibrary, m_library);
    if (m_options.ui != UserInterface::None)
    {
        const bool online = m_options.ui == UserInterface::Online;
        const std::filesystem::path& control = online ? m_options.onlineUiLibrary : m_options.offlineUiLibrary;
        registerLibrary(control, m_controlLibrary);
        // The session creates the class the DTM names for the control; the
        // library must be the one that registers it (found before the DTM
        // is created and the device touched).
        const std::u16string progId = online ? u"KR70OnlineUI.UICtrl" : u"KR70OfflineUI.UICtrl";
        const std::string controlClass = ReadRegistryText(progId + u"\\CLSID");
        const std::string server =
            controlClass.empty() ? std::string()
                                 : ReadRegistryText(u"CLSID\\" + Utf16(controlClass) + u"\\InprocServer32");
        std::error_code error;
        // equivalent compares the files and not the spelling of their paths, so a relative path or
        // a link still matches. If the registered file does not exist it answers false, and the
        // check fails as it does for another library.
        if (controlClass.empty() || !std::filesystem::equivalent(server, control, error))
            Fail("the control library " + control.string() + " registers no class " + Utf8(progId) + " (--ui " +
                 (online ? "online" : "offline") + " opens that control; give --" +
                 (online ? "online" : "offline") + "-ui the " + (online ? "online" : "offline") +
                 " control library)");
        m_console.Detail("control " + Utf8(progId) + " -> class " + controlClass + ", InprocServer32 " + server);
    }

    // Follows the registration as a client would: from the general ProgID to its CurVer, and from
    // the versioned ProgID to the class. A key that cannot be read comes back empty and fails the
    // test at the end.
    const std::string curVer = ReadRegistryText(std::u16string(kProgId) + u"\\CurVer");
    const std::string classId = ReadRegistryText(std::u16string(kVersionedProgId) + u"\\CLSID");
    m_console.Detail("ProgID " + Utf8(kProgId) + " -> CurVer " + curVer + " -> class " + classId);
    const std::u16string classKey = u"CLSID\\" + Utf16(classId);
    m_console.Detail("class \"" + ReadRegistryText(classKey) + "\", InprocServer32 " +
                     ReadRegistryText(classKey + u"\\InprocServer32") + ", ThreadingModel " +
                     ReadRegistryText(classKey + u"\\InprocServer32", u"ThreadingModel"));
    if (curVer != Utf8(kVersionedProgId) || classId.empty())
        Fail("the registration lacks the ProgID " + Utf8(kProgId) + " with CurVer " + Utf8(kVersionedProgId));
}

void CTestFrame::CreateDtm(Dtm& dtm, const std::string& name)
{
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(kProgId, &clsid);
    if (FAILED(hr))
        Fail("CLSIDFromProgID(" + Utf8(kProgId) + ") answered " + HResultText(hr));
    m_log.Mark();
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, uuidof<IDtm>(), reinterpret_cast<void**>(&dtm.dtm));
    // Goes up with the creation and down only when ReleaseDtm has seen the last reference go, so
    // SummaryEnd can say whether an interrupted run left an object behind.
    if (SUCCEEDED(hr))
        m_dtmAlive = true;
    dtm.name = name;
    // Each assignment asks the object for another interface and leaves a null pointer if it has
    // none. A pointer that is filled holds a reference of its own, which ReleaseDtm has to give
    // back before the final Release.
    dtm.dtm2 = dtm.dtm;
    dtm.persist = dtm.dtm;
    dtm.information = dtm.dtm;
    dtm.parameter = dtm.dtm;
    dtm.services = dtm.dtm;
    dtm.online = dtm.dtm;
    dtm.access = dtm.dtm;
    m_console.Call("CoCreateInstance(" + Utf8(kProgId) + ")", HResultText(hr), SUCCEEDED(hr) ? State(dtm) : "");
    if (FAILED(hr) || dtm.dtm == nullptr)
        Fail(name + " cannot be created");
    // Tested once here, so the later steps can use these pointers without asking again.
    if (!dtm.dtm2 || !dtm.persist || !dtm.information || !dtm.parameter || !dtm.services || !dtm.online ||
        !dtm.access)
        Fail(name + " lacks one of IDtm2, IPersistStreamInit, IDtmInformation, IDtmParameter, IDTMBaseServices, "
                    "IDtmOnlineParameter, IParameterAccess");
    m_console.Detail("(the DTM shows its state once it knows its device type)");
    PumpPending();
}

void CTestFrame::SetUpNew(Dtm& dtm)
{
    // A new instance begins with InitNew where SetUpLoaded calls Load; an object of
    // IPersistStreamInit gets one of the two, not both.
    CallHr(dtm, "IPersistStreamInit::InitNew", S_OK, [&] { return dtm.persist->InitNew(); });
    const Text tag(m_options.systemTag);
    const Text version(FdtVersionDocument(m_options.fdt12));
    CallTrue(dtm, std::string("IDtm2::Environment2(FDT ") + (m_options.fdt12 ? "1.2" : "1.2.1") + ")",
             [&](VARIANT_BOOL* result) {
                 return dtm.dtm2->Environment2(tag, static_cast<IFdtContainer*>(m_frame), version, result);
             });
    const Text deviceType(kDeviceType);
    CallTrue(dtm, "IDtm::InitNew(device type KR70)", [&](VARIANT_BOOL* result) {
        const HRESULT hr = dtm.dtm->InitNew(deviceType, result);
        // CallTrue prints the DTM's state right after this call, and State asks for it only when
        // the flag is set. That is why it is set inside the call and not after CallTrue has
        // returned.
        dtm.deviceTypeKnown = SUCCEEDED(hr) && *result == VARIANT_TRUE;
        return hr;
    });
    const Text user(kUserInformation);
    CallTrue(dtm, "IDtm::Config(user level maintenance)",
             [&](VARIANT_BOOL* result) { return dtm.dtm->Config(user, result); });
    CallTrue(dtm, "IDtm::SetCommunication(HART channel)", [&](VARIANT_BOOL* result) {
        return dtm.dtm->SetCommunication(static_cast<IFdtCommunication*>(m_channel), result);
    });
    // Set only after the DTM has accepted the channel. ReleaseDtm reads it as the sign that the
    // communication must be released before the object.
    dtm.communicationSet = true;
    m_console.Detail("the DTM holds the frame's HART channel to the simulated KR70; it connects when it needs the "
                     "device (each request and answer shows as a \"channel:\" event)");
}

void CTestFrame::SetUpLoaded(Dtm& dtm)
{
    IStream* stream = nullptr;
    // TRUE lets the stream own its memory, which is freed with the last Release of the stream.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
        Fail("no memory stream");
    std::vector<unsigned char> bytes;
    {
        // A file that cannot be opened gives no bytes; the step then rests on what Load answers to
        // an empty stream.
        std::ifstream in(m_dataSetFile, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ULONG written = 0;
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    LARGE_INTEGER start{};
    // Writing has moved the position to the end of the stream, and Load would begin to read there
    // without this.
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    m_console.CallInfo("data set", m_dataSetFile.string() + " (" + std::to_string(bytes.size()) + " bytes)");
    try
    {
        CallHr(dtm, "IPersistStreamInit::Load(data set file)", S_OK, [&] {
            const HRESULT hr = dtm.persist->Load(stream);
            dtm.deviceTypeKnown = hr == S_OK;
            return hr;
        });
    }
    catch (...)
    {
        // CallHr throws when Load answers something other than S_OK, so the stream is released on
        // this path too before the failure goes on.
        stream->Release();
        throw;
    }
    stream->Release();
    const Text tag(m_options.systemTag);
    const Text version(FdtVersionDocument(m_options.fdt12));
    CallTrue(dtm, std::string("IDtm2::Environment2(FDT ") + (m_options.fdt12 ? "1.2" : "1.2.1") + ")",
             [&](VARIANT_BOOL* result) {
                 return dtm.dtm2->Environment2(tag, static_cast<IFdtContainer*>(m_frame), version, result);
             });
    const Text user(kUserInformation);
    CallTrue(dtm, "IDtm::Config(user level maintenance)",
             [&](VARIANT_BOOL* result) { return dtm.dtm->Config(user, result); });
    // S_FALSE means unchanged. No channel is set for a loaded object, as it is only read and
    // compared, so ReleaseDtm goes straight to the release of the object itself.
    CallHr(dtm, "IPersistStreamInit::IsDirty (just loaded)", S_FALSE, [&] { return dtm.persist->IsDirty(); });
}

// Collects the methods by reading the layout of the online control and then the data of each view
// it names. Both come from the DTM, so no list of methods is kept in the frame.
std::vector<CTestFrame::MethodEntry> CTestFrame::StartableMethods(Dtm& dtm)
{
    // The online control's navigation names its views; each method entry of
    // a view is a control marked as an online method, with the method's name
    // as its tag. The action and abort helpers appear in no view.
    std::vector<MethodEntry> methods;
    // Gives a null pointer when no document can be made and when the text does not parse, an empty
    // text included. The callers need one test for these cases.
    auto load = [](const std::u16string& text) {
        IXMLDOMDocument2Ptr document;
        document.CreateInstance(CLSID_DOMDocument30);
        if (!document || document->loadXML(_bstr_t(text.c_str())) != VARIANT_TRUE)
            return IXMLDOMDocument2Ptr();
        return document;
    };
    BSTR text = nullptr;
    HRESULT hr = dtm.access->_GetLayoutDescription(Text(kOnlineControl), kUiKindOnline, &text);
    IXMLDOMDocument2Ptr layout = load(Take(text));
    if (FAILED(hr) || !layout)
        Fail("the DTM answered no layout for its online control (" + HResultText(hr) + "), so its methods are not known");
    IXMLDOMNodeListPtr views = layout->selectNodes(_bstr_t(u"//NavigationArea//Entry/@assignedApplicationViewId"));
    for (long i = 0; views && i < views->Getlength(); ++i)
    {
        const std::string view = Utf8(static_cast<const WCHAR*>(views->Getitem(i)->Gettext()));
        hr = dtm.access->_GetViewData(Text(kOnlineControl), kUiKindOnline, std::strtol(view.c_str(), nullptr, 10), &text);
        IXMLDOMDocument2Ptr data = load(Take(text));
        // A view without readable data is passed over, while a missing layout fails the step:
        // without the layout no view is known at all.
        if (FAILED(hr) || !data)
            continue;
        IXMLDOMNodeListPtr entries = data->selectNodes(_bstr_t(u"/ViewData/ControlData[@onlineMethod='1']"));
        for (long j = 0; entries && j < entries->Getlength(); ++j)
        {
            IXMLDOMElementPtr entry = entries->Getitem(j);
            const _variant_t tag = entry->getAttribute(_bstr_t(u"tag"));
            const _variant_t label = entry->getAttribute(_bstr_t(u"label"));
            const std::string name = tag.vt == VT_BSTR ? Utf8(tag.bstrVal) : std::string();
            if (name.empty())
                continue;
            // The same method may stand in several views. It is listed once, with the label of the
            // first entry found.
            bool known = false;
            for (const MethodEntry& method : methods)
                known = known || method.name == name;
            if (!known)
                methods.push_back({name, label.vt == VT_BSTR ? Utf8(label.bstrVal) : std::string()});
        }
    }
    return methods;
}

void CTestFrame::CheckMethodName(Dtm& dtm)
{
    // A name the DTM does not know would start nothing and leave the frame
    // waiting for a page: it is refused before the work with the device.
    const std::vector<MethodEntry> known = StartableMethods(dtm);
    std::vector<std::string> names;
    for (const MethodEntry& method : known)
    {
        // The name has to match exactly, upper and lower case included. The names passed over on
        // the way are collected for the failure text, which offers them when none fits.
        if (method.name == m_options.method)
        {
            m_console.Info("method", m_options.method + " (" + method.label + "), run after the download");
            return;
        }
        names.push_back(method.name);
    }
    Fail("the DTM has no method \"" + m_options.method + "\" that a user can start; its methods are: " + Join(names) +
         " (--list-methods shows them with their labels)");
}

void CTestFrame::ListMethods(Dtm& dtm)
{
    m_console.Heading("DTM object 1: the device methods a user can start (--method NAME)");
    const std::vector<MethodEntry> methods = StartableMethods(dtm);
    // An empty list is a failure and not an empty answer, as the online views are expected to
    // offer methods.
    if (methods.empty())
        Fail("the DTM's online views name no device method");
    for (const MethodEntry& method : methods)
        m_console.Info(method.name, method.label);
    m_console.Note(std::to_string(methods.size()) + " methods, as the online control's views offer them to a " +
                   "maintenance user");
    PumpPending();
}

void CTestFrame::RunMethodThenReleaseOnFailure(Dtm& dtm)
{
    try
    {
        // Lends the runner what it needs of the frame: the console, the checked call, the wait
        // that serves messages, and the device. The functions refer to this object and to dtm, and
        // both outlive the runner, which ends with this block.
        const MethodFrame frame{
            m_console,
            [this, &dtm](const std::string& call, const std::function<HRESULT(VARIANT_BOOL*)>& method) {
                CallTrue(dtm, call, method);
            },
            [this](const std::function<bool()>& done, unsigned milliseconds) { return PumpUntil(done, milliseconds); },
            *m_device};
        // m_method is a member and not a local, because its state is still read after the runner
        // is gone: in the handler below, in ReleaseAfterFailure and in the summary.
        CMethodRunner runner(frame, dtm.dtm, dtm.services, m_options.method, m_options.answers, m_holdPage, m_method);
        runner.Run();
    }
    catch (const CStepFailure& failure)
    {
        // A method that was cancelled (Ctrl-C, a refused answer) has ended:
        // the DTM is released in the FDT order before the run fails.
        if (!m_method.ended)
            throw;
        // Reached only for a method that has ended. In the other case the failure goes on
        // unchanged, and ReleaseAfterFailure decides by m_method.running whether the DTM may be
        // released.
        CInterruptGuard::WaitingFor("the DTM's release in the FDT order");
        m_console.Blank();
        m_console.Error(std::string(failure.what()) + "; the DTM is released before the run fails");
        m_console.Section("DTM object 1: release in the FDT order (after the failure)");
        ReleaseDtm(dtm);
        // Without this, ReleaseAfterFailure would find the object again when the failure below
        // reaches WalkSteps.
        m_current = nullptr;
        Unload();
        // Passes on the same exception object, so an interrupt is still recognised as one in
        // WalkSteps.
        throw;
    }
}


void CTestFrame::Upload(Dtm& dtm)
{
    m_console.Detail("the simulated KR70 was commissioned with a tag, a descriptor, damping and range values that "
                     "differ from a new DTM's");
    // Throws unless the DTM reported success, so the identity and the values below are shown for a
    // completed upload only.
    Transfer(dtm, true, u"upload-1");
    m_console.CallInfo("identity", "the upload found the expected KR70 (manufacturer 188, device type 125, revision "
                                   "1) at polling address 0");
    m_report.IdentityChecked("Tarvonix KR70", "revision 1");
    for (const ShownParameter& shown : kShownParameters)
    {
        const std::string value = ShownValue(dtm, shown.id);
        m_console.Detail(std::string(shown.what) + " (" + shown.name + ") uploaded: " + value);
        m_report.Uploaded(shown.what, value);
    }
}

void CTestFrame::WorkWithControl(Dtm& dtm)
{
    const bool online = m_options.ui == UserInterface::Online;
    m_console.Section(std::string("DTM object 1: upload, then the ") + (online ? "online" : "offline") + " control");
    Upload(dtm);
    // Read between the upload and the session, so the change reported later is the one the session
    // made and not the one the upload brought.
    const std::string before = ShownValue(dtm, kDampingParameter);
    Checkpoint();
    CUserSession::Frame frame;
    frame.transfer = [&](bool upload, const std::u16string& invokeId) { Transfer(dtm, upload, invokeId); };
    frame.deviceDamping = [this] { return m_device->GetNumber("pressureDampingValue"); };
    // Throws for a failed save but only answers true for a signal, so that the session can close
    // its control itself. The checkpoint function below throws in both cases.
    frame.interrupted = [this] {
        CheckSaved();
        return SessionInterrupted();
    };
    frame.checkpoint = [this] { Checkpoint(); };
    // Test hook (the tests of the run's end): the session holds after a step.
    if (const char* step = std::getenv("KR70_TESTFRAME_TEST_HOLD_STEP"); step != nullptr && *step != '\0')
        frame.holdStepForTest = std::atoi(step);
    CUserSession session(online ? CUserSession::Kind::Online : CUserSession::Kind::Offline, m_console, *m_frame,
                         std::move(frame), m_options.snapshot);
    session.Run(dtm.dtm);
    const std::optional<double> held = m_device->GetNumber("pressureDampingValue");
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", held.value_or(0.0));
    m_console.CallInfo("device", std::string("the simulated KR70 holds damping ") + text);
    // The optional itself is tested: a value that could not be read shows as 0.000 in the text
    // above but does not pass for a number here.
    if (!held || *held != CUserSession::kDampingWritten)
        Fail("the damping value the user session wrote did not reach the device");
    // Kept beyond this step, because CompareSecond expects object 2 to show this same text after
    // loading the saved data set.
    m_dampingAfterSession = ShownValue(dtm, kDampingParameter);
    m_console.CallInfo("data set", "damping " + m_dampingAfterSession + " after the user session");
    // The online control writes to the device (the data set keeps its
    // value); the offline one applies to the data set, then downloads.
    const std::string device = std::string("the simulated KR70 holds ") + text + " s";
    if (online)
        m_report.Changed("damping", before, "\"" + std::string(text) + "\" s",
                         "typed in the online control and written to the device; " + device + ", the data set keeps " +
                             m_dampingAfterSession);
    else
        m_report.Changed("damping", before, m_dampingAfterSession,
                         "typed in the offline control, applied to the data set and downloaded; " + device);
    PumpPending();
}

void CTestFrame::WorkWithDevice(Dtm& dtm)
{
    m_console.Section("DTM object 1: upload, edit and download with the device");
    Upload(dtm);
    const std::string before = ShownValue(dtm, kDampingParameter);
    Checkpoint();

    const Text damping(u"3.750");
    BSTR errorText = nullptr;
    m_log.Mark();
    HRESULT hr = dtm.access->_SetParameterValue(kUiKindOffline, kDampingParameter, damping, &errorText);
    const std::string error = Utf8(Take(errorText).c_str());
    m_console.Call("IParameterAccess::_SetParameterValue(data set, damping, \"3.750\")",
                   HResultText(hr) + (error.empty() ? "" : ", " + error), State(dtm));
    // The DTM can refuse the value in two ways, by a failure code or by an error text with a
    // success code, and either one ends the step.
    if (FAILED(hr) || !error.empty())
        Fail("the damping value 3.750 was not accepted");
    // Counted before the apply, because CallTrue already serves messages after its call. A save
    // request that arrives there would be part of a later count, and the wait below would then go
    // on for a further one until its 30 s ran out.
    const int saves = m_frame->SaveRequests();
    const Text none(u"");
    CallTrue(dtm, "IParameterAccess::_ManageEditSession(data set, apply)", [&](VARIANT_BOOL* result) {
        return dtm.access->_ManageEditSession(kUiKindOffline, EditActionApply, none, result);
    });
    // The worker commits the edit, then asks for the save under a lock of
    // its own, which it gives back last.
    if (!PumpUntil([&] { return m_frame->SaveRequests() > saves && m_frame->LockCount() == 0; }, 30000))
        Fail("the applied edit did not reach the data set within 30 s");
    Checkpoint();
    Transfer(dtm, false, u"download-1");
    const std::optional<double> held = m_device->GetNumber("pressureDampingValue");
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", held.value_or(0.0));
    m_console.CallInfo("downloaded", std::string("the simulated KR70 now holds damping ") + text);
    // 3.75 is 15/4 and has an exact binary form, so the plain comparison holds even after the
    // value has travelled as a single-precision number.
    if (!held || *held != 3.75)
        Fail("the downloaded damping value did not reach the device");
    m_report.Changed("damping", before, ShownValue(dtm, kDampingParameter),
                     std::string("applied to the data set and downloaded; the simulated KR70 holds ") + text + " s");
}

// Starts an upload or a download and waits until the DTM has both reported its end and given back
// its lock. It returns only after a success; a timeout and a reported failure are noted in
// m_transferFailed and thrown.
void CTestFrame::Transfer(Dtm& dtm, bool upload, const std::u16string& invokeId)
{
    const Text id(invokeId);
    const std::string name = upload ? "IDtmOnlineParameter::UploadRequest" : "IDtmOnlineParameter::DownloadRequest";
    // An open control may hold a lock of its own on the data set.
    const int locks = m_frame->LockCount();
    // Counted before the request, so a save the DTM asks for at some point of the upload makes a
    // difference. UploadSucceeded is told by it whether there is something to write.
    const int savesBefore = m_frame->SaveRequests();
    CallTrue(dtm, name + "(" + Utf8(invokeId.c_str()) + ")", [&](VARIANT_BOOL* result) {
        return upload ? dtm.online->UploadRequest(id, nullptr, result)
                      : dtm.online->DownloadRequest(id, nullptr, result);
    });
    // The DTM takes an upload into its data set whole, at its end, and only
    // then asks for the save; an upload that fails leaves the data set as a
    // new instance's, and the DTM may ask for a save all the same. So the
    // saves the DTM asks for during the upload stay in the frame's memory,
    // and only an upload that reports success lets a save replace the file.
    // The transfer's last step gives the data set back: the DTM is done with it.
    const auto ended = [&] {
        // TransferFinished is empty until the DTM has reported the end of this invokeId, and then
        // holds true for success or false for failure. With one lock held by an open control
        // before the request, the wait ends when the count is back at one, not at zero.
        return m_frame->TransferFinished(invokeId).has_value() && m_frame->LockCount() <= locks;
    };
    if (!PumpUntil(ended, kTransferLimit))
    {
        // Noted before the throw, because SummaryDataSet gives it as the reason why the file holds
        // nothing of this run.
        m_transferFailed = upload ? "the upload did not end" : "the download did not end";
        Fail(name + ": no end reported within " + std::to_string(kTransferLimit / 1000) + " s");
    }
    if (upload && StopsInUploadForTest())
    {
        // This second wait is for something that has already happened. Its first look stops the
        // process and answers false; its second, after the run was continued, has to find the
        // transfer ended while the 5000 ms have not been used up.
        bool stopped = false;
        const auto stopOnceThenEnded = [&] {
            if (stopped)
                return ended();
            stopped = StopForTest();
            // Looked at again after the stop, past the wait's limit in the clock's time.
            return false;
        };
        if (!PumpUntil(stopOnceThenEnded, kStoppedWaitLimit))
            Fail(name + ": no end reported within " + std::to_string(kStoppedWaitLimit / 1000) + " s");
    }
    // The wait above ended with a value present, so the optional can be read here; what it holds
    // is whether the transfer succeeded.
    if (!*m_frame->TransferFinished(invokeId))
    {
        m_transferFailed = upload ? "the upload failed" : "the download failed";
        ShowLogErrors();
        Fail(name + ": the DTM reported a failure");
    }
    // Only the first successful upload of a run comes in here. After it, SaveDataSet writes the
    // file itself at each save.
    if (upload && !m_dataSetHoldsThisRun)
        UploadSucceeded(m_frame->SaveRequests() > savesBefore);
}

void CTestFrame::UploadSucceeded(bool savedMeanwhile)
{
    // From here on SaveDataSet writes to the file instead of keeping the bytes in memory, and the
    // flag is not taken back in this run.
    m_dataSetHoldsThisRun = true;
    // The save the DTM asked for at the upload's end holds the upload:
    // carried out now, as the DTM asked for it (a failure ends the run at
    // its next checkpoint, as a failed save request does).
    if (!savedMeanwhile)
        return;
    try
    {
        // Writes the bytes in m_savedDataSet, which the DTM delivered when it asked for the save;
        // it is not asked to save again.
        WriteDataSetFile();
    }
    catch (const CStepFailure& failure)
    {
        m_console.Error("the save request cannot be carried out: " + std::string(failure.what()));
    }
}

// Reads a parameter of the offline data set as text for the user. The description is searched as
// plain text for two attributes and is not parsed as XML.
std::string CTestFrame::ShownValue(Dtm& dtm, LONG parameterId)
{
    LONG kind = 0;
    BSTR answer = nullptr;
    const HRESULT hr = dtm.access->_GetParameterDescription(kUiKindOffline, parameterId, &kind, &answer);
    const std::u16string description = Take(answer);
    // A failed call is shown and not thrown: the code comes back in parentheses in place of a
    // value.
    if (FAILED(hr))
        return "(" + HResultText(hr) + ")";
    // The value and unit attributes of the control data.
    const std::string text = Utf8(description.c_str());
    // The space at the start of the key keeps a longer name with the same ending from matching: "
    // unit=" is not found in an attribute called subunit.
    auto attribute = [&](const std::string& name) {
        const std::string key = " " + name + "=\"";
        const std::size_t begin = text.find(key);
        if (begin == std::string::npos)
            return std::string();
        const std::size_t end = text.find('"', begin + key.size());
        return end == std::string::npos ? std::string() : text.substr(begin + key.size(), end - begin - key.size());
    };
    std::string value = attribute("value");
    // Removes leading blanks. For a value of blanks only the search finds nothing, and erase then
    // takes the whole text, which leaves an empty value.
    value.erase(0, value.find_first_not_of(' '));
    const std::string unit = attribute("unit");
    // A value 3.750 with the unit s gives "3.750" s, quotes included; without a unit the quoted
    // value stands alone.
    return "\"" + value + "\"" + (unit.empty() ? "" : " " + unit);
}

std::u16string CTestFrame::Inspect(Dtm& dtm)
{
    BSTR text = nullptr;
    m_log.Mark();
    HRESULT hr = dtm.information->GetInformation(&text);
    std::u16string information = Take(text);
    m_console.Call("IDtmInformation::GetInformation", HResultText(hr) + ", " + std::to_string(information.size()) +
                                                          " characters");
    for (const std::string& line : CDocumentSummary::Information(information))
        m_console.Detail(line);
    // Judged after the lines were shown, so what the DTM did deliver can be read above the
    // failure. The two other documents below are handled in the same order.
    if (FAILED(hr) || information.empty())
        Fail("IDtmInformation::GetInformation gave no document");

    m_log.Mark();
    const Text phase(kOperationPhase);
    hr = dtm.dtm->GetFunctions(phase, &text);
    const std::u16string functions = Take(text);
    m_console.Call("IDtm::GetFunctions(engineering)",
                   HResultText(hr) + ", " + std::to_string(functions.size()) + " characters");
    for (const std::string& line : CDocumentSummary::Functions(functions))
        m_console.Detail(line);
    if (FAILED(hr) || functions.empty())
        Fail("IDtm::GetFunctions gave no document");

    m_log.Mark();
    const Text selection(u"FDT");
    hr = dtm.parameter->GetParameters(selection, &text);
    std::u16string parameters = Take(text);
    m_console.Call("IDtmParameter::GetParameters(\"FDT\")",
                   HResultText(hr) + ", " + std::to_string(parameters.size()) + " characters");
    for (const std::string& line : CDocumentSummary::Parameters(parameters))
        m_console.Detail(line);
    if (FAILED(hr) || parameters.empty())
        Fail("IDtmParameter::GetParameters gave no document");
    PumpPending();
    // Only the parameter document is handed back, for the comparison of the two objects. The other
    // two are asked for to be shown and to make sure that the DTM delivers them.
    return parameters;
}

// Takes the DTM's data into memory first and replaces the file only afterwards, so a failed Save
// leaves the file as it was. The answer tells whether the data went to the file (true) or stayed
// in memory (false).
bool CTestFrame::SaveDataSet(Dtm& dtm)
{
    ULARGE_INTEGER size{};
    HRESULT hr = dtm.persist->GetSizeMax(&size);
    m_console.Call("IPersistStreamInit::GetSizeMax", HResultText(hr) + ", " + std::to_string(size.QuadPart) + " bytes");
    const HRESULT dirty = dtm.persist->IsDirty();
    m_console.Call("IPersistStreamInit::IsDirty", HResultText(dirty) + (dirty == S_OK ? " (changed)" : " (unchanged)"));

    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
        Fail("no memory stream");
    m_log.Mark();
    hr = dtm.persist->Save(stream, TRUE);
    ULARGE_INTEGER end{};
    LARGE_INTEGER zero{};
    // The position at the end is the number of bytes written. The stream is then read back from
    // its start into a buffer of that size.
    stream->Seek(zero, STREAM_SEEK_END, &end);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(end.QuadPart));
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    if (!bytes.empty())
        stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    stream->Release();
    m_console.Call("IPersistStreamInit::Save(clear dirty)",
                   HResultText(hr) + ", " + std::to_string(bytes.size()) + " bytes");
    // Tested only now, when the stream has been released and the call shown, so this failure
    // leaves neither out.
    if (FAILED(hr))
        Fail("IPersistStreamInit::Save answered " + HResultText(hr));

    // Kept even when the file is not written below. An upload that reports success later has these
    // bytes written by UploadSucceeded.
    m_savedDataSet = bytes;
    if (!m_dataSetHoldsThisRun)
    {
        // A new instance holds nothing of the device yet: the file keeps the
        // data set an earlier run left, as a frame keeps its project's.
        m_console.Detail("data set kept in the frame's memory: no upload of this run has reported success yet, "
                         "so " + m_dataSetFile.string() + " stays as it was");
    }
    else
        WriteDataSetFile();
    // GetSizeMax gives an upper bound and not the exact size, so a difference is worth a note but
    // does not fail the save.
    if (size.QuadPart != bytes.size())
        m_console.Detail("note: GetSizeMax announced " + std::to_string(size.QuadPart) + " bytes");
    // Save was told to clear the dirty mark, so the DTM now has to call itself unchanged; S_OK
    // here would mean that it still holds something unsaved.
    CallHr(dtm, "IPersistStreamInit::IsDirty (after the save)", S_FALSE, [&] { return dtm.persist->IsDirty(); });
    return m_dataSetHoldsThisRun;
}

void CTestFrame::WriteDataSetFile()
{
    // The file the checks found the data set's path to lead to (a link put
    // in the way since is replaced, not followed).
    const std::filesystem::path target =
        m_plan.dataSetTarget.name.empty() ? m_dataSetFile : m_plan.dataSetTarget.Full();
    if (const std::string problem = ReplaceFile(target, m_savedDataSet); !problem.empty())
    {
        // The first reason is kept and a later one does not replace it. The member is needed
        // besides the throw, because SaveOnRequest and UploadSucceeded catch the exception, and
        // CheckSaved would otherwise have nothing to go by.
        if (m_saveFailure.empty())
            m_saveFailure = problem;
        Fail("the data set cannot be written to " + m_dataSetFile.string() + ": " + problem);
    }
    // Stays true after a later save has failed. SummaryDataSet uses it to tell a file left by this
    // run's earlier save from one left by an earlier run.
    m_dataSetSaved = true;
    m_console.Detail("data set written to " + m_dataSetFile.string());
}

// Releases the communication and then the object, each by a request, a wait for the DTM's signal,
// and the release itself. The signals are counted by system tag, which both objects share: if
// object 1 left the count at 1, object 2 has to wait for 2.
void CTestFrame::ReleaseDtm(Dtm& dtm)
{
    const auto started = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::to_string(
                   std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                       .count()) +
               " ms";
    };
    // The signals of an earlier object of the same device instance count too:
    // this object's signal is the next one.
    const int communicationSignals = m_frame->PreparedToReleaseCommunication(m_options.systemTag);
    const int releaseSignals = m_frame->PreparedToRelease(m_options.systemTag);
    // Passed over for an object that was given no channel, such as the one loaded from the data
    // set; the DTM is then not asked to give up what it does not have.
    if (dtm.communicationSet)
    {
        CallTrue(dtm, "IDtm::PrepareToReleaseCommunication",
                 [&](VARIANT_BOOL* result) { return dtm.dtm->PrepareToReleaseCommunication(result); });
        if (!PumpUntil(
                [&] { return m_frame->PreparedToReleaseCommunication(m_options.systemTag) > communicationSignals; },
                30000))
            Fail("no OnPreparedToReleaseCommunication within 30 s");
        m_console.Detail("prepared to release the communication after " + elapsed());
        CallTrue(dtm, "IDtm::ReleaseCommunication",
                 [&](VARIANT_BOOL* result) { return dtm.dtm->ReleaseCommunication(result); });
        dtm.communicationSet = false;
    }
    dtm.zombie = true; // from here on the state is not asked for any more once messages are served
    HoldReleaseForTest(dtm);
    CallTrue(dtm, "IDtm::PrepareToRelease", [&](VARIANT_BOOL* result) { return dtm.dtm->PrepareToRelease(result); });
    if (!PumpUntil([&] { return m_frame->PreparedToRelease(m_options.systemTag) > releaseSignals; }, 30000))
        Fail("no OnPreparedToRelease within 30 s");
    m_console.Detail("prepared to release after " + elapsed() + " (served by the frame's message loop)");

    // These pointers hold references of their own. All of them have to go before the Release
    // below, or its count could not reach 0.
    dtm.dtm2 = nullptr;
    dtm.persist = nullptr;
    dtm.information = nullptr;
    dtm.parameter = nullptr;
    dtm.services = nullptr;
    dtm.online = nullptr;
    dtm.access = nullptr;
    // The answer of Release is used as a check: 0 says that the object is gone, and a higher
    // number that someone else still holds it.
    const ULONG remaining = dtm.dtm->Release();
    dtm.dtm = nullptr;
    m_console.Call("final IDtm::Release", std::to_string(remaining) + " references left" +
                                              (remaining == 0 ? ", object destroyed" : ""));
    // The object's pointer is already null here, so the failure does not lead to a second Release.
    // m_dtmAlive stays true, as the object still exists.
    if (remaining != 0)
        Fail("the DTM object still holds references after the frame's final release");
    m_dtmAlive = false;
    PumpPending();
}

void CTestFrame::HoldReleaseForTest(const Dtm& dtm)
{
    // The value "2" picks the object named "DTM object 2". The wait serves messages and lasts 60 s
    // at most; the release then goes on whether or not a signal came.
    const char* object = std::getenv("KR70_TESTFRAME_TEST_HOLD_RELEASE");
    if (object == nullptr || *object == '\0' || dtm.name != "DTM object " + std::string(object))
        return;
    const int signals = CInterruptGuard::Count();
    m_console.Info("test hook", "KR70_TESTFRAME_TEST_HOLD_RELEASE: the release of " + dtm.name +
                                    " holds until a signal");
    PumpUntil([signals] { return CInterruptGuard::Count() > signals; }, 60000);
}

void CTestFrame::Unload()
{
    m_console.Section("Unload");
    auto* canUnload = reinterpret_cast<HRESULT (*)()>(::dlsym(m_library, "DllCanUnloadNow"));
    // A library without the export gets E_UNEXPECTED. As that is not S_FALSE, the wait below,
    // which would call the null pointer, is skipped and the step fails with this code.
    HRESULT hr = canUnload != nullptr ? canUnload() : E_UNEXPECTED;
    // A thread of the library may still be ending after its last object went
    // (it answers S_FALSE until then): a bounded wait, serving messages.
    if (hr == S_FALSE)
        PumpUntil([&] { return (hr = canUnload()) != S_FALSE; }, 15000);
    m_console.Call("DllCanUnloadNow", HResultText(hr));
    if (hr != S_OK)
        Fail("DllCanUnloadNow answered " + HResultText(hr) + " after every DTM object was released");
    // The frame's own handle from dlopen is not touched by this; the destructor closes it.
    CoFreeUnusedLibraries();
}

void CTestFrame::Summary(bool success)
{
    m_console.Heading("Summary");
    // The verdict first; the run's one line and the result again at the end.
    m_console.Key("result", Verdict(success));
    m_report.WriteDevice(m_console);
    SummaryDataSet();
    m_report.WriteReloaded(m_console);
    SummaryLog();
    // The frame object is missing when the run ended before Prepare made it. The summary is
    // written for such runs too, so its parts test for what may not exist.
    if (m_frame != nullptr && !m_frame->ErrorMessages().empty())
    {
        m_console.Info("DTM errors", std::to_string(m_frame->ErrorMessages().size()) + " error message(s) received");
        for (const std::string& message : m_frame->ErrorMessages())
        {
            const char* reason = ExpectedReason(message);
            m_console.Note("\"" + message + "\": " + (reason != nullptr ? reason : "NOT expected"));
        }
    }
    SummaryWire();
    if (m_method.outputMayBeFixed)
        m_console.Key("output", "may still be fixed: the abort method of the method could not return it to normal "
                                 "operation (check the loop current before the loop goes back to automatic control)");
    SummaryEnd(success);
}

void CTestFrame::SummaryDataSet()
{
    // What the data set's file holds when it is not what this run saved last.
    auto fileHolds = [this] {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(m_dataSetFile, error);
        return m_dataSetFile.string() +
               (error ? std::string(" does not exist")
                      : " holds " + std::to_string(size) + " bytes, the data set as " +
                            (m_dataSetSaved ? "this run's earlier save" : "an earlier run") + " left it");
    };
    // The order of the tests decides what is said. A failed save comes first even if an earlier
    // one succeeded, since the file then lacks the latest data. A run that was to list methods but
    // took no step falls through to the branch for runs that ended before their first step.
    if (!m_saveFailure.empty())
        m_console.Key("data set", std::string(m_dataSetSaved ? "a later save of this run FAILED ("
                                                             : "NOT saved by this run (") +
                                      m_saveFailure + "); " + fileHolds());
    else if (m_dataSetSaved)
        m_console.Info("data set", m_dataSetFile.string() + " (" + std::to_string(m_savedDataSet.size()) +
                                       " bytes, saved by this run)");
    else if (m_options.listMethods && m_stepsBegun > 0)
        m_console.Info("data set", "not saved (--list-methods leaves the data set in the work folder as it was); " +
                                       fileHolds());
    else if (m_stepsBegun == 0)
        m_console.Key("data set", "NOT saved by this run (it ended before its first step); " + fileHolds());
    else if (!m_transferFailed.empty() && !m_dataSetHoldsThisRun)
        m_console.Key("data set", "NOT saved by this run (" + m_transferFailed +
                                      ": the DTM's data set holds nothing of this run); " + fileHolds());
    else
        m_console.Key("data set", "NOT saved by this run (it ended before anything was uploaded or applied); " +
                                      fileHolds());
}

void CTestFrame::SummaryLog()
{
    // Goes from the earliest possible end of a run to the latest, so each test can rely on the
    // ones before it; the entries are read only when the log is known and exists.
    if (!m_logLocated)
        m_console.Info("DTM log", "(not known: the run stopped before the DTM's settings were read)");
    else if (m_library == nullptr)
        m_console.Info("DTM log", "(none: the DTM library was not loaded)");
    else if (m_log.Path().empty())
        m_console.Info("DTM log", "(" + m_logUnknown + ")");
    else if (!m_log.Exists())
        m_console.Info("DTM log", m_log.Path().string() + " (not written)");
    else
        ShowRunLogErrors();
}

void CTestFrame::SummaryWire()
{
    if (m_channel != nullptr)
    {
        const hartchannel::WireStatistics wire = m_channel->Statistics();
        char seconds[32];
        // At 1200 bit/s and 11 bits a byte, 120 bytes would show as 1.10 s.
        std::snprintf(seconds, sizeof(seconds), "%.2f", wire.WireSeconds());
        m_console.Info("HART exchanges", wire.exchanges == 0
                                             ? std::string("none: the DTM asked the channel for no connection in "
                                                           "this run")
                                             : std::to_string(wire.exchanges) + " (" +
                                                   std::to_string(wire.requestBytes + wire.replyBytes) + " bytes, " +
                                                   seconds + " s on the wire at 1200 bit/s, 11 bits a byte)");
    }
    // Held to the end of the method, so the error, the lines written and the lines offered belong
    // to one moment.
    std::lock_guard<std::mutex> lock(m_traceLock);
    const std::string trace = m_options.traceFile.string();
    if (m_traceOpened && m_trace.Error() != 0)
        m_console.Key("HART trace", trace + " (" + std::to_string(m_trace.LinesWritten()) + " of " +
                                        std::to_string(m_traceLines) + " frames written: a write FAILED: " +
                                        std::strerror(m_trace.Error()) + ")");
    else if (m_traceOpened)
        m_console.Info("HART trace", trace + " (" + std::to_string(m_trace.LinesWritten()) + " frames)");
    else if (!m_options.traceFile.empty())
        m_console.Info("HART trace", trace + " (not written: the run ended before the work with the device)");
}

void CTestFrame::SummaryEnd(bool success)
{
    // Such a signal did not stop anything, so it gets a line of its own while the result can still
    // be a success. The two cases below are for a signal that did end the run.
    if (!m_interrupted && m_lastStepsBegun && CInterruptGuard::Raised())
        m_console.Key("interrupt", CInterruptGuard::Name() +
                                       " came during the release of DTM object 2 or the unload, when every step "
                                       "had been done: there was nothing left to stop, and the run went on to its "
                                       "end");
    if (m_interrupted && m_stepsBegun == 0)
        m_console.Key("interrupted", CInterruptGuard::Name() + " before the run began: no step was taken");
    else if (m_interrupted)
        m_console.Key("interrupted", CInterruptGuard::Name() + ": the run ended after its current step" +
                                          (m_dtmAlive ? std::string(" (the DTM could not be released)")
                                                      : std::string(", with no DTM object left")));
    if (!m_options.listMethods)
        m_report.WriteEnd(m_console, m_options.systemTagText);
    m_console.Key("result", Verdict(success));
}

std::string CTestFrame::Verdict(bool success) const
{
    // An interrupted run counts as failed, in line with its exit code 1; the addition only names
    // the cause.
    return success ? "success" : m_interrupted ? "FAILED (interrupted)" : "FAILED";
}

void CTestFrame::ShowRunLogErrors()
{
    const RunLogErrors errors = ClassifyRunLogErrors(m_log, m_logAtStart);
    const std::vector<std::vector<std::string>>& entries = errors.entries;
    const std::vector<std::vector<std::string>>& unexpected = errors.unexpected;
    // The entries the run brings about on purpose are said as such first;
    // only the others are errors.
    const std::size_t expected = entries.size() - unexpected.size();
    // With 5 entries of which 1 is unexpected, the line speaks of 4 expected entries and 1
    // unexpected error. The two numbers add up to the entries found after the mark that Prepare
    // took.
    m_console.Info("DTM log", m_log.Path().string() + " (" + std::to_string(m_log.Size()) + " bytes; this run: " +
                                  std::to_string(expected) + " expected entr" + (expected == 1 ? "y" : "ies") +
                                  (expected == 0 ? "" : " that it brings about on purpose, listed below") + ", " +
                                  (unexpected.empty() ? std::string("no unexpected error")
                                                      : std::to_string(unexpected.size()) + " unexpected error" +
                                                            (unexpected.size() == 1 ? "" : "s")) +
                                  ")");
    for (const ExpectedLogError& kind : errors.expected)
    {
        if (kind.ids.empty())
            continue;
        std::vector<std::string> ids;
        // Each number is named once, while the count in front covers each entry: the numbers 7, 7
        // and 9 give a count of 3 and the parameters 7 and 9.
        for (const std::string& id : kind.ids)
            if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
        m_console.Note(std::to_string(kind.ids.size()) + " x " + kind.what +
                       (ids.empty() ? std::string() : " (parameters " + Join(ids) + ")") +
                       ": expected, not a fault: " + kind.reason);
    }
    for (const std::vector<std::string>& entry : unexpected)
    {
        m_console.Note("NOT expected: " + LogEntryInWords(entry));
        // The entry as the DTM wrote it (its source places) is the developer's.
        std::string text;
        for (const std::string& line : entry)
            text += (text.empty() ? "" : " / ") + line;
        m_console.Detail("  as logged: " + text);
    }
}

void CTestFrame::CheckLogErrors()
{
    // Without a known or written log there is nothing to judge, and that is no failure. The
    // summary says in its own words why no entries are shown.
    if (!m_logLocated || m_log.Path().empty() || !m_log.Exists())
        return;
    // The log is read afresh here and again for the summary, so an entry that arrives in between
    // appears in the summary's count.
    const std::size_t unexpected = ClassifyRunLogErrors(m_log, m_logAtStart).unexpected.size();
    if (unexpected != 0)
        Fail("the DTM wrote " + std::to_string(unexpected) + " error entr" + (unexpected == 1 ? "y" : "ies") +
             " into its log that this run does not expect (the summary shows them as NOT expected)");
}

void CTestFrame::CheckErrorMessages()
{
    // The first message without a reason ends the step; the summary lists the others with it.
    for (const std::string& message : m_frame->ErrorMessages())
        if (ExpectedReason(message) == nullptr)
            Fail("the DTM sent an error message this run does not expect: \"" + message + "\"");
}

// Makes a call that has to answer VARIANT_TRUE and prints it with the DTM's state. A refusal
// brings out the DTM's own errors before the step fails, so they stand beside the call they belong
// to.
void CTestFrame::CallTrue(Dtm& dtm, const std::string& call, const std::function<HRESULT(VARIANT_BOOL*)>& method)
{
    m_log.Mark();
    // Starts as VARIANT_FALSE, so a method that reports success but leaves the result alone counts
    // as a refusal.
    VARIANT_BOOL result = VARIANT_FALSE;
    const HRESULT hr = method(&result);
    const std::string answer = FAILED(hr) ? HResultText(hr) : Answer(result);
    m_console.Call(call, answer, State(dtm));
    if (FAILED(hr) || result != VARIANT_TRUE)
    {
        ShowLogErrors();
        Fail(call + " answered " + answer);
    }
    // After the final release has begun, the messages are left to the PumpUntil that follows in
    // ReleaseDtm, which waits for the DTM's signal with them.
    if (!dtm.zombie)
        PumpPending();
}

// Compares with one exact code, since S_FALSE counts as a success as well: a plain test for
// failure would not tell a changed data set (S_OK) from an unchanged one (S_FALSE).
void CTestFrame::CallHr(Dtm& dtm, const std::string& call, HRESULT expected, const std::function<HRESULT()>& method)
{
    m_log.Mark();
    const HRESULT hr = method();
    m_console.Call(call, HResultText(hr), State(dtm));
    if (hr != expected)
    {
        ShowLogErrors();
        Fail(call + " answered " + HResultText(hr) + ", expected " + HResultText(expected));
    }
    PumpPending();
}

std::string CTestFrame::State(Dtm& dtm)
{
    // Empty until the DTM knows its device type, and again after ReleaseDtm has dropped the
    // services pointer, which is how the last calls come to be shown without a state.
    if (!dtm.services || !dtm.deviceTypeKnown)
        return {};
    BSTR text = nullptr;
    if (FAILED(dtm.services->_GetDTMInfo(&text)))
    {
        SysFreeString(text);
        return "(unknown)";
    }
    return CDocumentSummary::RootAttribute(Take(text), u"state");
}

void CTestFrame::ShowLogErrors()
{
    for (const auto& entry : m_log.Errors())
    {
        m_console.Error("DTM log:");
        for (const std::string& line : entry)
            m_console.Note(line);
    }
    // The frame object's list holds the messages received so far in the run, so older ones can
    // appear here beside those of the failed call.
    if (m_frame != nullptr)
        for (const std::string& message : m_frame->ErrorMessages())
            m_console.Error("DTM error message: " + message);
}

void CTestFrame::Fail(const std::string& what)
{
    throw CStepFailure(what);
}

// The condition is true at once, so PumpUntil serves what is queued, asks once and returns without
// waiting.
void CTestFrame::PumpPending()
{
    PumpUntil([] { return true; }, 0);
}

// Serves the queue until it is empty, then asks the condition, then looks at the time. In this
// order a condition met by the last message still counts when the limit has just run out. The
// answer false means that the time is up.
bool CTestFrame::PumpUntil(const std::function<bool()>& done, unsigned milliseconds)
{
    // Counts only the time the process ran: a stopped run goes on.
    CRunDeadline deadline{std::chrono::milliseconds(milliseconds)};
    for (;;)
    {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            // A quit message is dropped, because the run ends by its steps and not by its message
            // loop; the messages queued behind it are still served.
            if (msg.message == WM_QUIT)
                continue;
            if (!IsInput(msg.message))
            {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        if (done())
            return true;
        const auto left = deadline.Left().count();
        if (left <= 0)
            return false;
        // Waits 100 ms at most, or less near the end: 250 ms without messages are waited out as
        // 100, 100 and 50. The short waits let a condition be noticed that changes without a
        // message, such as a signal count. They also keep the looks of CRunDeadline close
        // together, so a stop is left out of the limit almost exactly.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left < 100 ? left : 100), QS_ALLINPUT);
    }
}

} // namespace testframe

