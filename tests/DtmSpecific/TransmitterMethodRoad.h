// The transmitter's device methods on the HART road: the method environment
// and the operations runner over the road of TransmitterRoad.h (the simulated
// KR70 behind the frame's HART channel), with the methods registered by the
// real initializer, a UI manager with one registered online control, and a
// scripted operator that answers the method pages as the online control does:
// it sets the clicked button and the entered values in the page document and
// hands it back through the runner's MethodResponse, from the test's thread
// while the method runs on the DTM worker.
//
// Time: the platform runs on a manual clock while the road lives; the
// operator moves it one second at a time through a delay page, so no test
// waits for the seconds a page counts down.
#pragma once

#include "DeviceModel/Methods/HARTMethodEnvironment.h"
#include "DeviceModel/Methods/Operations.h"
#include "Dtm/UIManager/UIManager.h"
#include "Platform/Clock.h"
#include "TransmitterRoad.h"
#include "support/FakeControl.h"

#include <chrono>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace transmittertest
{

inline const char16_t* const kOnlineControl = u"KR70OnlineUI.UICtrl";

// One method page as the control receives it.
struct MethodPage
{
    std::string message;  // the ControlData label
    std::string caption;  // the FdtCaptionControl label
    std::string clicked;  // the preset answer
    // Value elements of the Response, tag -> value.
    std::map<std::string, std::string> values;
    std::vector<std::string> buttons; // button tags in order
    std::string xml;
    bool IsDelay() const { return clicked == "cancel"; }
};

// How the operator answers a page.
struct PageAnswer
{
    std::string clicked = "ok";
    std::map<std::string, std::string> values;
};

// The text of a key as a page shows it, and cut to 60 characters as a
// dictionary text.
std::string PageText(const char* key);
std::string DictionaryText(const char* key);

class MethodRoad
{
public:
    explicit MethodRoad(const hartsim::TransmitterOptions& options = {});
    ~MethodRoad();
    MethodRoad(const MethodRoad&) = delete;
    MethodRoad& operator=(const MethodRoad&) = delete;

    // Answers the next pages whose message starts with `message` (up to its
    // first "%{") with the answers in order; other pages get "ok" with their
    // values unchanged.
    void On(const std::string& message, const PageAnswer& answer);
    // Cancels the method from the frame's side (CancelMethod) when a page
    // with that message is shown, instead of answering it.
    void CancelOn(const std::string& message);

    // Starts the method by name for the online control on the DTM worker and
    // answers its pages until the run has ended (notification 5001). False
    // when it did not end within the generous bound.
    bool Run(const char* methodName);
    // Runs the method by id without a caller (a parameter action): no pages.
    bool RunAction(ULONG methodId);

    // The pages shown during the last Run, refreshes of a delay page left out.
    const std::vector<MethodPage>& Pages() const { return m_pages; }
    std::vector<std::string> Messages() const;
    // Commands that reached the device since the last Run started, with
    // data; without the channel's command 0 that finds the device when it
    // connects.
    std::vector<hartsim::RequestFrame> Requests();
    std::vector<int> Commands();
    float LoopCurrent();

    TransmitterRoad road;
    Kr70ManualClock clock;
    testsupport::FakeControl control{"online control"};
    CUIManager ui;
    std::unique_ptr<CHartBaseLibraryInterfaces> interfaces;
    std::unique_ptr<CHARTMethodEnvironment> environment;
    std::unique_ptr<COperations> operations;

private:
    bool Operate(std::future<bool>& run);
    PageAnswer AnswerFor(const MethodPage& page, bool& cancel);
    void Answer(const MethodPage& page, const PageAnswer& answer);

    struct Scripted
    {
        std::string prefix;
        PageAnswer answer;
        bool cancel = false;
    };
    std::deque<Scripted> m_script;
    std::vector<MethodPage> m_pages;
    std::size_t m_seen = 0; // notifications of the control handled so far
};

MethodPage ParsePage(const std::u16string& xml);

} // namespace transmittertest
