/*
 * Runs device methods on a worker thread while the test's thread plays the operator. SetUp wires
 * two memories, a scripted HART side and a UI manager with two fake controls into an environment,
 * and the runner is built on that. Start launches a method by name; its pages arrive in the online
 * control's notification log, and Page, Answer and AnswerPage read them and send the edited XML
 * back through the runner. The test and the run share the scripted replies and records, guarded by
 * one mutex, and a count of handled pages that separates a new run's pages from older ones.
 */
#include "MethodTestSupport.h"

#include "DeviceModel/Hart/Command.h"
#include "DeviceModel/Hart/HARTResponseCode.h"
#include "Framework/BaseException.h"
#include "Framework/NamespaceManager.h"
#include "Framework/XMLLoaderImpl.h"
#include "support/CallLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace methodtest
{
namespace
{
// The pages (notification 5000) that have reached the control so far.
std::size_t PagesShown(const testsupport::FakeControl& control)
{
    std::size_t shown = 0;
    // Counts over the whole log, so the result is also the 1-based number of the latest page, as
    // Page expects it.
    for (const auto& notification : control.Notifications())
        shown += notification.id == 5000 ? 1 : 0;
    return shown;
}
} // namespace

ScriptedHart::ScriptedHart(ICommonServices* services, IParameters* parameters)
    : m_assembler(this, services, parameters)
{
    auto* command = new CHARTCommand(6);
    command->AddResponseCode(new CHARTResponseCode(7, 3, _bstr_t(u"in_write_protect_mode"), _bstr_t(u"")));
    m_assembler.AddCommand(command, 6);
}

void ScriptedHart::Reply(ULONG command, DataExchangeStatus status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replies queue up per command number. Those for ExecuteCommandRaw go under 1000 plus the
    // number: a raw command 48 is scripted as 1048.
    m_replies[command].push_back(status);
}

void ScriptedHart::Fail(ULONG command)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failing.push_back(command);
}

void ScriptedHart::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies.clear();
    m_failing.clear();
    m_executed.clear();
    m_reads.clear();
    m_readThreads.clear();
}

std::vector<std::string> ScriptedHart::Executed()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returned as a copy made under the lock, so the test can inspect it while a run is still
    // adding entries.
    return m_executed;
}

std::vector<ULONG> ScriptedHart::Reads()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reads;
}

std::vector<std::thread::id> ScriptedHart::ReadThreads()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_readThreads;
}

void ScriptedHart::ReadParameter(ULONG parameterId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Both vectors grow under the same lock, so entry i of one belongs to entry i of the other.
    m_reads.push_back(parameterId);
    m_readThreads.push_back(std::this_thread::get_id());
}

// The caller must already hold m_mutex, which is not recursive.
DataExchangeStatus ScriptedHart::Next(ULONG command)
{
    auto& queue = m_replies[command];
    if (queue.empty())
        return DataExchangeStatus{};
    DataExchangeStatus status = queue.front();
    // The last reply stays in the queue and repeats: with A and B scripted, the calls get A, B, B
    // and so on.
    if (queue.size() > 1)
        queue.pop_front();
    return status;
}

DataExchangeStatus ScriptedHart::ExecuteCommand(const CCommandIdentifier& identifier)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_executed.push_back(std::to_string(identifier.m_commandNumber));
    // Tested after the call is recorded and before Next, so a failing command still shows in
    // Executed but uses up no scripted reply. ExecuteCommandRaw does not consult this list.
    if (std::find(m_failing.begin(), m_failing.end(), identifier.m_commandNumber) != m_failing.end())
        throw CBaseException(_bstr_t(u"ScriptedHart::ExecuteCommand"), 536, _bstr_t(u"no response"));
    return Next(identifier.m_commandNumber);
}

_bstr_t ScriptedHart::ExecuteCommandRaw(const CCommandIdentifier& identifier, DataExchangeStatus& status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_executed.push_back("raw" + std::to_string(identifier.m_commandNumber));
    status = Next(1000 + identifier.m_commandNumber);
    return _bstr_t(u"");
}

MethodTest::MethodTest()
    : m_online(nullptr, &m_services, _bstr_t(u"OnlineParameters"), true),
      m_offline(nullptr, &m_services, _bstr_t(u"OfflineParameters"), false)
{
}

void MethodTest::SetUp()
{
    ParameterTest::SetUp();
    ASSERT_TRUE(m_registry.RegisterMemory(&m_online, 2));
    ASSERT_TRUE(m_registry.RegisterMemory(&m_offline, 1));
    // Memory 2, the online one, is the selected memory when a test begins.
    m_registry.SelectMemoryById(2);
    paramtest::TestDictionary(&m_online, &m_services, nullptr).Initialize();
    paramtest::TestDictionary(&m_offline, &m_services, nullptr).Initialize();
    m_hart = std::make_unique<ScriptedHart>(&m_services, &m_registry);

    m_frame.Run([&] { m_ui.Initialize(nullptr, nullptr); });
    m_control.Run([&] {
        m_ui.RegisterControl(_bstr_t(kOnlineControl), _bstr_t(u"online"), IUnknownPtr(m_control.Unknown()));
    });
    m_other.Run([&] {
        m_ui.RegisterControl(_bstr_t(kOfflineControl), _bstr_t(u"offline"), IUnknownPtr(m_other.Unknown()));
    });
    m_interfaces = std::make_unique<CBaseLibraryInterfaces>(nullptr, &m_ui, _bstr_t(u""), nullptr, nullptr, nullptr);
    // The environment takes raw pointers to the interfaces, registry and HART side, and the runner
    // one to the environment, so they are built in this order. The members are declared in the
    // same order, so destruction runs in reverse.
    m_environment = std::make_unique<CHARTMethodEnvironment>(m_interfaces.get(), &m_registry, m_hart.get(),
                                                             &m_services, nullptr);
    m_operations = std::make_unique<COperations>(m_environment.get());
}

void MethodTest::TearDown()
{
    // The runner goes first, while the environment and UI manager it works with still exist. Close
    // then runs on the frame thread, where Initialize ran.
    m_operations.reset();
    m_frame.Run([&] { m_ui.Close(); });
    ParameterTest::TearDown();
}

ScriptMethod& MethodTest::Add(ULONG id, const char16_t* name, ScriptMethod::Body body, const char16_t* help)
{
    auto* method = new ScriptMethod(m_environment.get(), id, name, help, std::move(body));
    m_operations->GetMethodStore()->AddMethod(id, method);
    return *method;
}

std::future<void> MethodTest::Start(const char16_t* name, const char16_t* caller)
{
    const _bstr_t methodName(name);
    const _bstr_t callerProgId(caller);
    // Counted before the launch, so that even a page the new run shows at once is not taken for an
    // old one. With two pages already shown, the first one EndsAnsweringPages answers is the
    // third.
    m_handledPages = std::max(m_handledPages, PagesShown(m_control));
    // The names are captured by value, so the caller's strings need not outlive this call. A
    // future from std::async blocks in its destructor until the run ends, so the result must be
    // kept while pages are being answered.
    return std::async(std::launch::async,
                      [this, methodName, callerProgId] { m_operations->ExecuteMethodByName(methodName, callerProgId); });
}

bool MethodTest::Ends(std::future<void>& run)
{
    if (run.wait_for(testsupport::kDefaultWait) != std::future_status::ready)
        return false;
    // Rethrows an exception that escaped the run, and leaves the future invalid, so a run can be
    // collected once. After a false return the future can still be waited on.
    run.get();
    return true;
}

bool MethodTest::EndsAnsweringPages(std::future<void>& run, std::vector<std::string>* pages)
{
    const auto deadline = std::chrono::steady_clock::now() + testsupport::kDefaultWait;
    while (std::chrono::steady_clock::now() < deadline)
    {
        // The short wait alternates between watching for the end of the run and looking for new
        // pages.
        if (run.wait_for(std::chrono::milliseconds(2)) == std::future_status::ready)
        {
            run.get();
            return true;
        }
        const std::size_t shown = PagesShown(m_control);
        // AnswerPage advances m_handledPages, which ends this loop: with 2 handled and 4 shown, it
        // answers pages 3 and 4.
        while (m_handledPages < shown)
        {
            const std::string page = AnswerPage(m_handledPages + 1, "ok");
            if (pages != nullptr)
                pages->push_back(page);
        }
    }
    return false;
}

std::string MethodTest::Page(std::size_t n)
{
    auto page = m_control.WaitForNotification(5000, n);
    if (!page)
    {
        // A non-fatal failure, since gtest's fatal assertions cannot be used in a function that
        // returns a value.
        ADD_FAILURE() << "page " << n << " did not arrive";
        return std::string();
    }
    return testsupport::ToUtf8(page->text);
}

void MethodTest::Answer(const std::string& page, const std::string& clicked, const std::string& tag,
                        const std::string& value)
{
    IXMLDOMDocument2Ptr document =
        GetXMLLoader()->LoadFromString(_bstr_t(page.c_str()), false, GetNullNamespaceManager());
    IXMLDOMElementPtr response = document->selectSingleNode(_bstr_t(u"//Response"));
    response->setAttribute(_bstr_t(u"clicked"), _variant_t(_bstr_t(clicked.c_str())));
    if (!tag.empty())
    {
        // The tag is pasted into a quoted XPath literal, so it must not contain a single quote.
        // For "*" the path matches all Value elements and selectSingleNode takes the first.
        const std::string path = tag == "*" ? "//Value" : "//Value[@tag='" + tag + "']";
        IXMLDOMElementPtr element = document->selectSingleNode(_bstr_t(path.c_str()));
        if (element)
            element->setAttribute(_bstr_t(u"value"), _variant_t(_bstr_t(value.c_str())));
        else
            ADD_FAILURE() << "no Value " << tag;
    }
    // Sent even when the Value was not found, so the run still gets its answer while the test is
    // marked as failed.
    m_operations->MethodResponse(document->Getxml());
}

std::string MethodTest::AnswerPage(std::size_t n, const std::string& clicked, const std::string& tag,
                                   const std::string& value)
{
    std::string page = Page(n);
    Answer(page, clicked, tag, value);
    // The maximum keeps the count from moving back when an earlier page is answered after a later
    // one.
    m_handledPages = std::max(m_handledPages, n);
    return page;
}

std::vector<LONG> MethodTest::Received(testsupport::FakeControl& control)
{
    // The marker is queued behind earlier notifications, so once it has arrived they have too. The
    // logs keep old markers, so the second call must wait for the second 999. Both controls are
    // awaited because NotifyAll addresses both, and the markers are left out of the result.
    m_frame.Run([&] { m_ui.NotifyAll(999, _bstr_t(u"marker")); });
    ++m_markers;
    EXPECT_TRUE(m_control.WaitForNotification(999, m_markers).has_value());
    EXPECT_TRUE(m_other.WaitForNotification(999, m_markers).has_value());
    std::vector<LONG> received;
    for (const auto& notification : control.Notifications())
        if (notification.id != 999)
            received.push_back(notification.id);
    return received;
}

std::size_t MethodTest::Count(testsupport::FakeControl& control, LONG id)
{
    const std::vector<LONG> received = Received(control);
    return static_cast<std::size_t>(std::count(received.begin(), received.end(), id));
}

void MethodTest::SetValue(IVirtualMemory& memory, ULONG id, const char16_t* text)
{
    _bstr_t error;
    IParameter* parameter = memory.GetParameter(id);
    // Leaves only this function on failure; the calling test carries on.
    ASSERT_NE(nullptr, parameter);
    EXPECT_TRUE(parameter->SetFromEngineeringValue(_bstr_t(text), error)) << paramtest::Utf8(error);
}

std::string MethodTest::At(const std::string& page, const char16_t* path)
{
    IXMLDOMDocument2Ptr document =
        GetXMLLoader()->LoadFromString(_bstr_t(page.c_str()), false, GetNullNamespaceManager());
    IXMLDOMNodePtr node = document->selectSingleNode(_bstr_t(path));
    // An attribute that is present but empty gives the same result as a missing one.
    return node ? paramtest::Utf8(node->Gettext()) : std::string();
}

std::vector<std::string> MethodTest::Controls(const std::string& page)
{
    IXMLDOMDocument2Ptr document =
        GetXMLLoader()->LoadFromString(_bstr_t(page.c_str()), false, GetNullNamespaceManager());
    std::vector<std::string> names;
    // Selects direct child elements only, so elements nested deeper and text nodes are not listed.
    IXMLDOMNodeListPtr nodes = document->selectNodes(_bstr_t(u"//GenericView/*"));
    for (LONG i = 0; i < nodes->Getlength(); ++i)
        names.push_back(paramtest::Utf8(nodes->Getitem(i)->GetnodeName()));
    return names;
}

} // namespace methodtest
