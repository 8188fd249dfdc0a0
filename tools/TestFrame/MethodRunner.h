// The test frame's device methods: one method run as the online control
// runs it (CMethodRunner), its pages shown as text and answered as scripted.
// The frame's listing of the methods a user can start is CTestFrame's
// (MethodRunner.cpp).
#pragma once

#include "Console.h"
#include "MethodRunState.h"

#include "tools/HartSimulator/SimulatedTransmitter.h"

#include "Platform/Fdt.h"
#include "Platform/FrameworkInterfaces.h"
#include "Platform/MsXml.h"
#include "Platform/OleAuto.h"

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace testframe
{

// Why a scripted answer does not have the form "button[:tag=value,...]" with
// a button of the DTM's method pages; empty when it has.
std::string CheckAnswerForm(const std::string& answer);

// How the method's run stands, as the frame reads it after a failure and in
// its summary; the runner keeps it up to date.
struct MethodProgress
{
    bool running = false;          // the method was started and has not ended
    bool ended = false;            // the method has ended (its end notification came)
    bool outputMayBeFixed = false; // an abort method said that it could not release the output
};

// What the runner uses of the frame around it.
struct MethodFrame
{
    CConsole& console;
    // A call whose VARIANT_BOOL answer must be TRUE: shown with its answer
    // and the DTM's state; the run fails otherwise.
    std::function<void(const std::string& call, const std::function<HRESULT(VARIANT_BOOL*)>& method)> callTrue;
    // Serves the frame thread's messages until `done` answers true or the
    // time is up; false on timeout.
    std::function<bool(const std::function<bool()>& done, unsigned milliseconds)> pumpUntil;
    // The simulated transmitter at the far end of the channel.
    hartsim::SimulatedTransmitter& device;
};

// Runs one device method as the online control does: the frame registers
// the control, starts the method, shows each page as text and answers it
// with the next scripted answer. Ctrl-C, or an answer the page cannot take,
// cancels the method; the run fails once the method (with its abort
// methods) has ended.
//
// Lives on: the frame thread; one object per method run.
class CMethodRunner
{
public:
    // `answers`: button tags, each optionally followed by ':' and tag=value
    // pairs separated by ','. `holdPage`: test hook, the page held before its
    // answer goes until the run is asked to end (0: none).
    CMethodRunner(const MethodFrame& frame, IDtm* dtm, IDTMBaseServices* services, std::string method,
                  std::vector<std::string> answers, int holdPage, MethodProgress& progress);
    CMethodRunner(const CMethodRunner&) = delete;
    CMethodRunner& operator=(const CMethodRunner&) = delete;

    // The whole run of the method, to its end; throws CStepFailure (and
    // CInterrupted) as the frame's steps do.
    void Run();

private:
    void CallTrue(const std::string& call, const std::function<HRESULT(VARIANT_BOOL*)>& method);
    bool PumpUntil(const std::function<bool()>& done, unsigned milliseconds);
    [[noreturn]] void Fail(const std::string& what);
    [[noreturn]] void Interrupted(const std::string& what);
    // The choices and values of a method page, by label and unit.
    void ShowPageContent(IXMLDOMDocument2Ptr& page);
    // The DTM's text of a language key ("" when it has none).
    std::string DtmText(const char16_t* key);
    // Test hook: holds the method page of that number before its answer
    // goes, until the run is asked to end (KR70_TESTFRAME_TEST_HOLD_PAGE).
    void HoldPageForTest(int page);
    // Whether the simulated transmitter's output is left at a fixed current.
    void ShowLoopCurrent();

    MethodFrame m_frame;
    CConsole& m_console;
    IDtm* m_dtm;
    IDTMBaseServices* m_services;
    std::string m_method;
    std::vector<std::string> m_answers;
    int m_holdPage;
    MethodProgress& m_progress;
};

} // namespace testframe
