/*
 * Runs a device method on one thread while the calling thread plays its operator. Run clears the
 * pages of the last run, starts the method through std::async and enters Operate, which polls the
 * control's notification list, parses each page, looks up a scripted reaction and hands back the
 * edited page or cancels the method. Script entries have to be queued before Run; an entry that no
 * page matches stays queued for later runs. The script, the page list and the notification index
 * are used by the calling thread alone, while the operations runner is called from both sides.
 */
#include "TransmitterMethodRoad.h"

#include "Dtm/DeviceModel/IValueWrapper.h"
#include "DtmSpecific/MethodInitializer.h"
#include "Framework/LanguageSupport.h"
#include "Platform/MsXml.h"
#include "Platform/WideText.h"

#include <gtest/gtest.h>

#include <thread>

namespace transmittertest
{

namespace
{
using namespace std::chrono_literals;

// Bounds in real time; generous, never reached by a sound run.
constexpr auto kRunBound = 60s;
constexpr auto kPoll = 2ms;
// How long a shown delay page gets (in real time) to react to one second of
// the manual clock before the clock moves again.
constexpr auto kDelayTick = 20ms;

// Gives an empty string both for a missing node and for an empty attribute; ParsePage relies on
// this to try its next place for the message.
std::string Attribute(IXMLDOMDocument2Ptr& document, const char16_t* path)
{
    IXMLDOMNodePtr node = document->selectSingleNode(_bstr_t(path));
    if (!node)
        return {};
    return WideToUtf8(static_cast<const WCHAR*>(node->Gettext()));
}

// Cuts before the first variable, as its text is known only at run time: "Set %{x} now" becomes
// "Set ". A message that starts with "%{" leaves an empty prefix, which matches the next page
// whatever it says.
std::string Prefix(const std::string& message)
{
    const std::size_t variable = message.find("%{");
    return variable == std::string::npos ? message : message.substr(0, variable);
}

// The message of a delay page without its count-down line.
std::string DelayBase(const std::string& message)
{
    const std::size_t countDown = message.rfind("\nDelay for ");
    return countDown == std::string::npos ? message : message.substr(0, countDown);
}
} // namespace

std::string PageText(const char* key)
{
    return WideToUtf8(static_cast<const WCHAR*>(GetText(_bstr_t(key))));
}

std::string DictionaryText(const char* key)
{
    // The cut counts UTF-16 units, so it is made on the wide text; in UTF-8 a letter such as "ä"
    // would take two of the 60.
    const std::u16string text = Utf8ToWide(PageText(key));
    return WideToUtf8(text.substr(0, 60));
}

// Text that does not parse as XML gives a page with only its xml field set.
MethodPage ParsePage(const std::u16string& xml)
{
    MethodPage page;
    page.xml = WideToUtf8(xml);
    IXMLDOMDocument2Ptr document;
    document.CreateInstance(CLSID_DOMDocument30);
    if (!document->loadXML(_bstr_t(xml.c_str())))
        return page;
    // Message pages carry the message in the description; the input pages
    // in the label of their static text or of their choice list.
    page.message = Attribute(document, u"/MethodPage/ControlData/@label");
    if (page.message.empty())
        page.message = Attribute(document, u"//FdtStaticTextControl/@label");
    if (page.message.empty())
        page.message = Attribute(document, u"//FdtComboBoxControl[@tag='user_selection']/@label");
    page.caption = Attribute(document, u"//FdtCaptionControl/@label");
    page.clicked = Attribute(document, u"/MethodPage/Response/@clicked");
    IXMLDOMNodeListPtr values = document->selectNodes(_bstr_t(u"/MethodPage/Response/Value"));
    for (long i = 0; values && i < values->Getlength(); ++i)
    {
        IXMLDOMElementPtr value = values->Getitem(i);
        const _variant_t tag = value->getAttribute(_bstr_t(u"tag"));
        const _variant_t text = value->getAttribute(_bstr_t(u"value"));
        // A Value element without a tag is skipped, since answers find their element by tag; one
        // without a value attribute is kept with an empty text.
        if (tag.vt == VT_BSTR)
            page.values[WideToUtf8(tag.bstrVal)] = text.vt == VT_BSTR ? WideToUtf8(text.bstrVal) : std::string();
    }
    IXMLDOMNodeListPtr buttons = document->selectNodes(_bstr_t(u"//FdtButtonControl/@tag"));
    for (long i = 0; buttons && i < buttons->Getlength(); ++i)
        page.buttons.push_back(WideToUtf8(static_cast<const WCHAR*>(buttons->Getitem(i)->Gettext())));
    return page;
}

MethodRoad::MethodRoad(const hartsim::TransmitterOptions& options) : road(options)
{
    Kr70SetClock(&clock);
    road.frame.Run([&] { ui.Initialize(nullptr, nullptr); });
    control.Run([&] { ui.RegisterControl(_bstr_t(kOnlineControl), _bstr_t(u"invoke"), IUnknownPtr(control.Unknown())); });
    interfaces = std::make_unique<CHartBaseLibraryInterfaces>(nullptr, &ui, _bstr_t(u""), &road.container,
                                                              &road.notifications, nullptr, &road.access);
    // The environment and the runner are built on raw pointers to the objects made before them, so
    // this order and the member order in the class have to agree: members are destroyed in
    // reverse.
    environment = std::make_unique<CHARTMethodEnvironment>(interfaces.get(), &road.registry, road.service.get(),
                                                           &road.common, &road.identification);
    operations = std::make_unique<COperations>(environment.get());
    CMethodInitializer(environment.get()).Initialize();
    road.service->SetOperations(operations.get());
    road.device->ClearHistory();
}

MethodRoad::~MethodRoad()
{
    // Takes back the raw pointer given in the constructor before the runner it points to is
    // destroyed.
    road.service->SetOperations(nullptr);
    // Closing polls in real time.
    Kr70SetClock(nullptr);
    road.frame.Run([&] { ui.Close(); });
    operations.reset();
}

void MethodRoad::On(const std::string& message, const PageAnswer& answer)
{
    m_script.push_back({Prefix(message), answer, false});
}

void MethodRoad::CancelOn(const std::string& message)
{
    m_script.push_back({Prefix(message), {}, true});
}

std::vector<std::string> MethodRoad::Messages() const
{
    std::vector<std::string> messages;
    for (const MethodPage& page : m_pages)
        messages.push_back(page.IsDelay() ? DelayBase(page.message) : page.message);
    return messages;
}

std::vector<hartsim::RequestFrame> MethodRoad::Requests()
{
    std::vector<hartsim::RequestFrame> requests;
    // A command 0 that a method sends itself is dropped here as well.
    for (const hartsim::RequestFrame& request : road.Requests())
        if (request.command != 0)
            requests.push_back(request);
    return requests;
}

std::vector<int> MethodRoad::Commands()
{
    std::vector<int> commands;
    for (const hartsim::RequestFrame& request : Requests())
        commands.push_back(request.command);
    return commands;
}

float MethodRoad::LoopCurrent()
{
    return road.online.GetParameter(16)->GetValueWrapper()->GetFloat(kWholeValue);
}

bool MethodRoad::Run(const char* methodName)
{
    m_pages.clear();
    // The list still holds the notifications of earlier runs, and an old 5001 would end this run
    // at once. Read before the method starts, so that its first page is not skipped.
    m_seen = control.Notifications().size();
    road.device->ClearHistory();
    const _bstr_t name(methodName);
    // The worker call returns only with the method's result, so it needs a thread of its own while
    // this one answers pages. Without launch::async the start could be deferred, and Operate would
    // wait for pages of a method that never began.
    std::future<bool> run = std::async(std::launch::async, [this, name] {
        return road.worker.Run([&] { return operations->ExecuteMethodByName(name, _bstr_t(kOnlineControl)); });
    });
    return Operate(run);
}

// Blocks the calling thread and answers no page; Pages() keeps what the last Run showed.
bool MethodRoad::RunAction(ULONG methodId)
{
    road.device->ClearHistory();
    return road.worker.Run([&] { return operations->ExecuteMethod(methodId, _bstr_t(u"")); });
}

// The first matching entry is used up, so two entries for one message answer its first and second
// showing in turn. Without a match the default answer clicks "ok".
PageAnswer MethodRoad::AnswerFor(const MethodPage& page, bool& cancel)
{
    cancel = false;
    for (auto it = m_script.begin(); it != m_script.end(); ++it)
    {
        if (page.message.compare(0, it->prefix.size(), it->prefix) != 0)
            continue;
        const Scripted scripted = *it;
        m_script.erase(it);
        cancel = scripted.cancel;
        return scripted.answer;
    }
    return {};
}

void MethodRoad::Answer(const MethodPage& page, const PageAnswer& answer)
{
    IXMLDOMDocument2Ptr document;
    document.CreateInstance(CLSID_DOMDocument30);
    document->loadXML(_bstr_t(page.xml.c_str()));
    IXMLDOMElementPtr response = document->selectSingleNode(_bstr_t(u"/MethodPage/Response"));
    response->setAttribute(_bstr_t(u"clicked"), _variant_t(answer.clicked.c_str()));
    for (const auto& [tag, value] : answer.values)
    {
        // Values that the answer does not name keep their preset, and a tag that the page lacks is
        // ignored.
        const std::u16string path = u"/MethodPage/Response/Value[@tag='" + Utf8ToWide(tag) + u"']";
        IXMLDOMElementPtr element = document->selectSingleNode(_bstr_t(path.c_str()));
        if (element)
            element->setAttribute(_bstr_t(u"value"), _variant_t(value.c_str()));
    }
    operations->MethodResponse(document->Getxml());
}

bool MethodRoad::Operate(std::future<bool>& run)
{
    // Measured on the steady clock, because the manual clock stands still unless this loop moves
    // it.
    const auto deadline = std::chrono::steady_clock::now() + kRunBound;
    bool delayShown = false;
    auto lastChange = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline)
    {
        const std::vector<testsupport::FakeControl::Notification> notifications = control.Notifications();
        if (m_seen < notifications.size())
        {
            const testsupport::FakeControl::Notification notification = notifications[m_seen++];
            lastChange = std::chrono::steady_clock::now();
            // The result is the method's own, so false can also mean that it ended without
            // success. The notification may come before the future is ready, hence the wait.
            if (notification.id == 5001)
                return run.wait_until(deadline) == std::future_status::ready && run.get();
            if (notification.id != 5000)
                continue;
            const MethodPage page = ParsePage(notification.text);
            // "Wait\nDelay for 5" and "Wait\nDelay for 4" both reduce to "Wait", so the second is
            // taken as a refresh and uses up no script entry.
            if (page.IsDelay() && delayShown && !m_pages.empty() &&
                DelayBase(m_pages.back().message) == DelayBase(page.message))
                continue; // the count-down of the shown delay page
            m_pages.push_back(page);
            bool cancel = false;
            const PageAnswer answer = AnswerFor(page, cancel);
            delayShown = false;
            // A delay page is left unanswered on "ok", scripted or default; another button, such
            // as "cancel", is sent at once.
            if (cancel)
                operations->CancelMethod();
            else if (!page.IsDelay() || answer.clicked != "ok")
                Answer(page, answer);
            else
                delayShown = true; // counts down by itself: the clock moves below
            continue;
        }
        // Each notification and each tick restarts the 20 ms, so five seconds of delay take about
        // 100 ms of real time.
        if (delayShown && std::chrono::steady_clock::now() - lastChange >= kDelayTick)
        {
            clock.Advance(1000);
            lastChange = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(kPoll);
    }
    // The run did not end: cancel it, so that its pages end and the worker
    // is free again for the next test.
    ADD_FAILURE() << "the method did not end; pages shown: " << m_pages.size();
    operations->CancelMethod();
    // Allows up to 100 waits of 100 ms, about ten seconds. After that the future's destructor in
    // Run still blocks until the thread ends, so the thread cannot outlive this object.
    for (int i = 0; i < 100 && run.wait_for(100ms) != std::future_status::ready; ++i)
        operations->CancelMethod();
    return false;
}

} // namespace transmittertest
