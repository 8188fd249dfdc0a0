// The test frame's device methods: one method run as the online control
// runs it (CMethodRunner), its pages shown as text and answered as scripted.
// The frame's listing of the methods a user can start is CTestFrame's
// (MethodRunner.cpp).
#pragma once

#include "Console.h"
#include "MethodRunState.h"

#include "tools/HartSimulator/SimulatedTransmitter.h"

#include "Platform/ComDef.h"
#include "Platform/Fdt.h"
#include "Contracts/FrameworkInterfaces.h"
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

class CMethodControl;

// Runs one device method as the online control does: the frame registers
// the control, starts the method, shows each page as text and answers it
// with the next scripted answer. Ctrl-C, or an answer the page cannot take,
// cancels the method; the run fails once the method (with its abort
// methods) has ended.
//
// A session of its own: the run waits for news (a notification of the
// method, or the run's end request), then hands each notification to the
// handler of its kind: the method's end, a page that counts down by itself,
// a page that waits for the frame's answer. How a page is answered follows
// the state of the run (CMethodRunState): answering (the next scripted
// answer), cancel pending (the page takes the cancel), cancelled (an abort
// method's page gets "ok").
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
    ~CMethodRunner();
    CMethodRunner(const CMethodRunner&) = delete;
    CMethodRunner& operator=(const CMethodRunner&) = delete;

    // The whole run of the method, to its end; throws CStepFailure (and
    // CInterrupted) as the frame's steps do.
    void Run();

private:
    // A method page as it came, read once.
    struct Page
    {
        std::u16string text; // the page's document as the DTM sent it
        IXMLDOMDocument2Ptr document;
        std::string message;
        std::string caption;
        bool delay = false; // its preset answer is "cancel": it counts down by itself
        std::vector<std::string> buttons;
        int number = 0; // as the run shows it (from 1)
        bool Has(const std::string& button) const;
    };
    // The answer a page gets: "button[:tag=value,...]", and whether it is a
    // scripted one (a scripted answer the page cannot take cancels the
    // method; any other fails the run).
    struct Answer
    {
        std::string text;
        bool scripted = false;
    };

    // The run's course.
    void Start();
    // Until a notification came that was not handled yet, or the run's end
    // request; fails the run after 120 s without either.
    void WaitForNews();
    // Acts once on the run's end request: true when it came since the last look.
    bool NoticeInterrupt();
    void Finish();

    // The handlers, by kind of notification and page.
    void OnNotification(LONG id, const std::u16string& text);
    Page ReadPage(const std::u16string& text);
    void ShowPage(Page& page);
    void OnCountdownPage(const Page& page);
    void OnAnswerPage(Page& page);
    Answer NextAnswer(const Page& page, bool shownBefore);
    // Hands the answer on, or cancels the method when the page cannot take it.
    void Respond(Page& page, const Answer& answer);
    // Sets the values of "tag=value,..." on the page's response; the tag of
    // the first value the page does not have (empty: every one was set).
    std::string FillValues(Page& page, std::string pairs);
    // The tags of the values the page's response carries, for a refusal.
    std::string ValueTags(const Page& page);
    void RefuseAnswer(Page& page, const std::string& refusal);
    void CancelAt(Page& page);
    void CancelCountdown();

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
    _com_ptr_t<IMethodInteraction> m_methods;
    IDTMBaseServices* m_services;
    std::string m_method;
    std::u16string m_name; // the method's name for the DTM
    std::vector<std::string> m_answers;
    int m_holdPage;
    MethodProgress& m_progress;
    // The online control as the frame plays it: it keeps the method's pages.
    CMethodControl* m_pages;
    _com_ptr_t<IUpdateUI> m_control;

    CMethodRunState m_run;
    std::size_t m_seen = 0;         // the notifications handled so far
    std::size_t m_nextAnswer = 0;   // the next scripted answer
    int m_pageNumber = 0;           // the pages shown so far
    std::string m_countingDown;     // the message of the delay page being counted down
    std::set<std::string> m_shownLayouts; // pages shown so far, by their layout and message
    _bstr_t m_countdownPage;        // the delay page being counted down, as it came
    // The DTM's own words when an abort method could not release the output.
    std::string m_notLeftText;
};

} // namespace testframe
