// The test frame: a small FDT frame application on the console that drives
// the KR70 DTM through the life cycle of one device instance, the way a
// frame does. It prints the plan of the run and a field engineer's summary
// (CFieldReport: the device, the values uploaded, each change as before ->
// after, the reloaded data set, the device status, the wire, the result);
// with --calls, each call, its answer, the DTM's state, the documents in
// short form and the events the DTM sends come before the summary.
//
// The run, on the calling thread (the frame thread: a single-threaded
// apartment whose message loop runs while the frame waits):
//  1. registration, as the installation does it: the DllRegisterServer of
//     the framework's satellite library (the channel-dictionary class the
//     DTM needs) and of the DTM library write into a registry file of the
//     frame's own work folder (the user's registry is not touched); the
//     ProgID, CurVer, class and server keys are shown;
//  2. DTM object 1, created by ProgID: IPersistStreamInit::InitNew,
//     IDtm2::Environment2 (the frame's schema folder and FDT version),
//     IDtm::InitNew (the KR70 device type), IDtm::Config (user information),
//     IDtm::SetCommunication (the frame's HART channel, which leads to a
//     simulated KR70 transmitter at polling address 0); an upload (with the
//     device's identity check) and a few uploaded values, an edited damping
//     value applied and downloaded; GetInformation, GetFunctions,
//     GetParameters, Save of the data set to a file (the file is replaced
//     only by a data set that holds this run's upload: a save the DTM asks
//     for before its upload stays in the frame's memory);
//  3. its release in the FDT order: PrepareToReleaseCommunication, wait for
//     OnPreparedToReleaseCommunication, ReleaseCommunication,
//     PrepareToRelease, wait (pumping) for OnPreparedToRelease, final release;
//  4. DTM object 2: the data set loaded back from the file (with the
//     downloaded value), set up and compared with object 1, then released;
//     with a method given, that method runs after the download, each of its
//     pages shown as text and answered as scripted;
//  5. DllCanUnloadNow, and where the data set and the DTM's log went, the
//     error messages the DTM sent and why each is expected, and the HART
//     exchanges on the wire with the time they take at 1200 bit/s.
// What the channel does (requests, frames, answers) is printed as events
// with --calls; with a trace file every frame goes there as on the wire.
//
// The run is a list of steps (Steps); between two steps the checkpoint ends
// it once it was asked to end (Ctrl-C, SIGTERM, SIGHUP), once a save of the
// data set failed or once a write of the trace failed. The first step checks
// everything that can be checked before any effect (CheckRun, a pure
// function of the command line and the file system); the second takes the
// work folder (its lock: one run at a time) and has the first effects.
//
// A call answered other than expected, or an error message of the DTM that
// the run does not expect, ends the run: the reason is shown with the
// framework error text that the DTM wrote into its log; a DTM object that
// exists then is released in the FDT order, and Run answers 1. A value of
// the command line that cannot serve (an output file that is one of the
// files the run reads, writes or maps, or is no regular file, a data set
// path that is no regular file, a system tag too long for the work folder's
// file names, a path longer than the system allows, a work folder, data set
// or application-data folder another run holds) answers 2. Success answers 0.
// Run answers in one place; the process ends in main.
#pragma once

#include "Console.h"
#include "FrameObject.h"
#include "DataSetStore.h"
#include "FieldReport.h"
#include "InterruptGuard.h"
#include "LogWatcher.h"
#include "MethodRunner.h"
#include "OutputFile.h"
#include "RunChecks.h"
#include "TestFrameOptions.h"
#include "WorkFolderLock.h"
#include "RunLogErrors.h"

#include "tools/HartChannel/HartChannel.h"
#include "tools/HartSimulator/SimulatedTransmitter.h"

#include "Platform/Fdt.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/MsXml.h"
#include "Platform/ObjIdl.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace testframe
{

// A step that did not give the expected answer.
class CStepFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A value of the command line that cannot serve, found only once the run
// knows the files it writes (an output file that is one of them): exit code 2.
class CCommandLineRefusal : public CStepFailure
{
public:
    using CStepFailure::CStepFailure;
};

// The run was asked to end (CInterruptGuard) and has ended its current step.
class CInterrupted : public CStepFailure
{
public:
    using CStepFailure::CStepFailure;
};

class CTestFrame
{
public:
    CTestFrame(TestFrameOptions options, CConsole& console);
    ~CTestFrame();
    CTestFrame(const CTestFrame&) = delete;
    CTestFrame& operator=(const CTestFrame&) = delete;

    // The whole run; the process exit code (0 success, 1 failure, 2 a
    // refused command-line value).
    int Run();
    // A DTM object may still run its threads after Run: the process must
    // end without tearing anything down under them (std::_Exit).
    bool MustNotTearDown() const { return m_dtmAlive; }

private:
    // One DTM object as the frame holds it.
    struct Dtm
    {
        IDtm* dtm = nullptr; // the frame's primary reference
        IDtm2Ptr dtm2;
        _com_ptr_t<IPersistStreamInit> persist;
        IDtmInformationPtr information;
        IDtmParameterPtr parameter;
        IDTMBaseServicesPtr services;
        _com_ptr_t<IDtmOnlineParameter> online;
        _com_ptr_t<IParameterAccess> access;
        // The DTM answers its status document (and so its state) only once
        // it knows its device type (IDtm::InitNew or a loaded data set).
        std::string name; // "DTM object 1", as the run shows it
        bool deviceTypeKnown = false;
        bool communicationSet = false;
        bool zombie = false;
    };

    // A step of the run: its name (the test hook KR70_TESTFRAME_TEST_HOLD_BEFORE
    // holds the run before the step of that name until a signal,
    // KR70_TESTFRAME_TEST_STOP_BEFORE stops it there) and what it does.
    struct Step
    {
        const char* name;
        void (CTestFrame::*run)();
    };
    std::vector<Step> Steps() const;
    // Takes the steps in order with the checkpoint before each; the exit code.
    int WalkSteps(const std::vector<Step>& steps);
    void HoldBeforeStepForTest(const char* step);
    // The steps.
    void Check();
    void Prepare();
    // Takes the run's locks not held yet; with `whereFoldersExist` only those
    // whose folders exist (CCommandLineRefusal when another run holds one).
    void TakeLocks(bool whereFoldersExist);
    void Register();
    void CreateFirst(); // and set up (a new device instance)
    void ListMethodsOfFirst();
    void CheckMethodOfFirst();
    void OpenOutputs();
    void WorkWithFirst();
    void RunMethodOfFirst();
    void SaveFirst();
    void ReleaseFirst();
    void CreateSecond(); // and set up (the data set loaded)
    void CompareSecond();
    void ReleaseSecond();
    void CheckErrors();

    void ShowPlan();
    // Removes the temporary files a killed run left beside the data set.
    void RemoveStaleFiles();
    // The frame's answer to the DTM's save request.
    std::string SaveOnRequest();
    void CreateDtm(Dtm& dtm, const std::string& name);
    void SetUpNew(Dtm& dtm);
    void SetUpLoaded(Dtm& dtm);
    // Upload, a few of the uploaded values, an edited value downloaded to
    // the device (DTM object 1 with the simulated KR70).
    void WorkWithDevice(Dtm& dtm);
    // The upload with a few of the uploaded values.
    void Upload(Dtm& dtm);
    // Upload, then the user session with the control of the options.
    void WorkWithControl(Dtm& dtm);
    // Upload or download with the invoke id; fails the run unless the DTM
    // reports success within 60 s.
    void Transfer(Dtm& dtm, bool upload, const std::u16string& invokeId);
    // The upload reported success: from now on a save replaces the data
    // set's file; the save the DTM asked for meanwhile is written now.
    void UploadSucceeded(bool savedMeanwhile);
    // A device method as the online control's views offer it.
    struct MethodEntry
    {
        std::string name;
        std::string label;
    };
    std::vector<MethodEntry> StartableMethods(Dtm& dtm);
    // Fails the run unless the method of the options is one of them.
    void CheckMethodName(Dtm& dtm);
    void ListMethods(Dtm& dtm);
    // Runs the method of the options as the online control does
    // (CMethodRunner); when it fails after the method has ended, the DTM is
    // released in the FDT order before the failure goes on.
    void RunMethodThenReleaseOnFailure(Dtm& dtm);
    // The value text of a parameter of the data set (memory 1) as the DTM shows it.
    std::string ShownValue(Dtm& dtm, LONG parameterId);
    std::u16string Inspect(Dtm& dtm);
    // Saves the DTM's data set into the frame's memory and, once it holds
    // this run's upload, into its file; true when the file was written.
    bool SaveDataSet(Dtm& dtm);
    // Replaces the data set's file by the save the frame holds (only once
    // the DTM's data set holds this run's upload); fails the run when that fails.
    void WriteDataSetFile();
    void ReleaseDtm(Dtm& dtm);
    // Test hook: the release of the DTM object of that number holds before
    // IDtm::PrepareToRelease until a signal (KR70_TESTFRAME_TEST_HOLD_RELEASE).
    void HoldReleaseForTest(const Dtm& dtm);
    void Unload();
    void CheckErrorMessages();
    void Summary(bool success);
    void SummaryDataSet();
    void SummaryLog();
    void SummaryWire();
    void SummaryEnd(bool success);
    // "success", "FAILED" or "FAILED (interrupted)".
    std::string Verdict(bool success) const;
    void OpenChannel();
    // A line of the channel with the device status and the response code in
    // words (the bits of the status byte, the command table's texts).
    std::string InWords(const std::string& line);
    std::string ResponseCodeText(int command, int code);
    void Trace(hartchannel::TraceDirection direction, std::span<const std::uint8_t> frame);

    // A call with a VARIANT_BOOL answer that must be TRUE; shows the state after it.
    void CallTrue(Dtm& dtm, const std::string& call, const std::function<HRESULT(VARIANT_BOOL*)>& method);
    // A call with an HRESULT answer that must be `expected`.
    void CallHr(Dtm& dtm, const std::string& call, HRESULT expected, const std::function<HRESULT()>& method);
    // The DTM's state name from its DTMInfo document ("" before the device
    // type is known or when unavailable).
    std::string State(Dtm& dtm);
    [[noreturn]] void Fail(const std::string& what);
    // Ends the run with a CInterrupted once it was asked to end (Ctrl-C,
    // SIGTERM, SIGHUP): called between the steps.
    void Checkpoint();
    [[noreturn]] void Interrupted(const std::string& what);
    // Whether the run was asked to end, for the user session; says once that
    // the session stops writing.
    bool SessionInterrupted();
    // After an interrupt or a failure: the DTM object of the step released
    // in the FDT order, then the library's unload (unless its release had
    // begun already or a method has not ended).
    void ReleaseAfterFailure(const std::string& why, bool interrupted);
    // Fails the run once a save of the data set failed (a DTM's save request
    // among them): no further scripted step is taken.
    void CheckSaved();
    // Fails the run once a write of the trace failed.
    void CheckTraceWritten();
    std::size_t TracedFrames();
    void ShowLogErrors();
    // The summary's line of the DTM log: this run's error entries, each kind
    // the run expects with the reason, the others marked.
    void ShowRunLogErrors();
    // Fails the run when the DTM's log holds an error entry of this run that
    // the run does not expect.
    void CheckLogErrors();

    // Serves the frame thread's messages until `done` answers true or the
    // time is up; false on timeout.
    bool PumpUntil(const std::function<bool()>& done, unsigned milliseconds);
    void PumpPending();

    TestFrameOptions m_options;
    CConsole& m_console;
    CLogWatcher m_log;
    bool m_comInitialized = false;
    void* m_library = nullptr;   // dlopen handle of the DTM library
    void* m_satellite = nullptr; // dlopen handle of the satellite library
    void* m_controlLibrary = nullptr; // dlopen handle of the control library of the user session
    std::string m_dampingAfterSession; // the data set's damping value after the user session
    CFrameObject* m_frame = nullptr;
    std::shared_ptr<hartsim::SimulatedTransmitter> m_device; // at the far end of the channel
    hartchannel::CHartChannel* m_channel = nullptr;
    std::map<std::u16string, std::string> m_responseTexts; // language texts of response-code keys
    CFieldReport m_report; // what the run found on the device and did with it, for the summary
    // The trace, written on the thread of the wire's exchanges; locked.
    std::mutex m_traceLock;
    COutputFile m_trace;
    bool m_traceOpened = false;
    std::vector<std::string> m_traceBefore; // frames before the file was opened
    std::size_t m_traceLines = 0; // frames on the wire (the file's count: m_trace)
    std::uintmax_t m_logAtStart = 0; // size of the DTM log when the run began
    bool m_logLocated = false; // the DTM log's place was worked out (the run got that far)
    std::string m_logUnknown;  // why the DTM log's place is not known, when it is not
    RunPlan m_plan;          // the run's files, as the checks worked them out
    CWorkFolderLock m_lock;  // held from the second step to the process's end
    CWorkFolderLock m_dataSetLock; // the data set's, held from the second step on
    CWorkFolderLock m_appDataLock; // the application-data folder's, held from the second step on
    int m_stepsBegun = 0;
    Dtm m_first;             // DTM object 1 (a new device instance)
    Dtm m_second;            // DTM object 2 (the data set loaded back)
    Dtm* m_current = nullptr;               // the DTM object the frame is working with
    std::filesystem::path m_dataSetFile;
    std::vector<unsigned char> m_savedDataSet;
    bool m_dataSetSaved = false; // this run wrote the data set's file
    // The DTM's data set holds what this run uploaded (and the user applied
    // since): only from then on does a save replace the data set's file.
    bool m_dataSetHoldsThisRun = false;
    std::string m_saveFailure;   // why a save of the data set failed (empty: none did)
    std::string m_transferFailed; // how the upload or download failed (empty: none did)
    MethodProgress m_method; // the run of the method of --method
    std::u16string m_firstParameters;
    bool m_dtmAlive = false; // a DTM object may still exist (not finally released)
    bool m_interrupted = false; // the run ended on Ctrl-C, SIGTERM or SIGHUP
    bool m_lastStepsBegun = false; // every step is done: DTM object 2's release has begun
    bool m_sessionStopping = false; // the user session noticed the run's end request
    int m_holdPage = 0; // test hook: the method page held until a signal (0: none)
};

} // namespace testframe
