// Fixtures of the device-method tests: the online and offline memories with
// the small test dictionary, a UI manager with two fake controls (the online
// control answers the method pages), a scripted HART communication service,
// the method environment and the operations runner, and test methods whose
// bodies are lambdas.
//
// A run goes on a worker thread of its own (as on the DTM worker); the test's
// thread plays the operator: it waits for a page (notification 5000) and
// answers it through the runner, as the online control does through the DTM.
#pragma once

#include "DeviceModel/Methods/BuiltInExceptions.h"
#include "DeviceModel/Hart/CommandAssembler.h"
#include "DeviceModel/Methods/HARTMethodBase.h"
#include "DeviceModel/Methods/HARTMethodEnvironment.h"
#include "DeviceModel/Hart/ICommandBasedCommunication.h"
#include "DeviceModel/Hart/IHARTCommunication.h"
#include "DeviceModel/Methods/MethodStore.h"
#include "DeviceModel/Parameters/MethodVariableVM.h"
#include "DeviceModel/Methods/Operations.h"
#include "DeviceModel/Parameters/Parameters.h"
#include "DeviceModel/Parameters/VirtualMemory.h"
#include "DeviceModel/Hart/BaseLibraryInterfaces.h"
#include "Dtm/DeviceModel/ICommunication.h"
#include "Dtm/UIManager/UIManager.h"
#include "../Parameters/ParameterTestSupport.h"
#include "support/ApartmentThread.h"
#include "support/FakeControl.h"

#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace methodtest
{

constexpr char16_t kOnlineControl[] = u"KR70OnlineUI.UICtrl";
constexpr char16_t kOfflineControl[] = u"KR70OfflineUI.UICtrl";

// The HART side as the built-ins see it. Replies are scripted per command
// (default: response code 0, device status 0); a command listed as failing
// throws the framework exception 536 as a failed exchange does. Command 6
// knows response code 7 ("in_write_protect_mode").
class ScriptedHart : public ICommunication, public IHARTCommunication, public ICommandBasedCommunication
{
public:
    ScriptedHart(ICommonServices* services, IParameters* parameters);

    void Reply(ULONG command, DataExchangeStatus status);
    void Fail(ULONG command);
    // Forgets the scripted replies, failures and records.
    void Reset();
    // "cmd" per ExecuteCommand, "raw48" per ExecuteCommandRaw, in order.
    std::vector<std::string> Executed();
    // Parameter ids read, and the threads they were read on.
    std::vector<ULONG> Reads();
    std::vector<std::thread::id> ReadThreads();

    // ICommunication
    void ReadParameter(ULONG parameterId) override;
    void WriteParameter(ULONG, bool) override {}
    void HandleCommunicationRequest(const CommunicationRequest&) override {}
    ICommunicationOptimizer* GetCommunicationOptimizer() override { return nullptr; }
    void SetOperations(IOperations*) override {}
    // IHARTCommunication
    DataExchangeStatus ExecuteCommand(const CCommandIdentifier& identifier) override;
    void SetSkipResponseAnalysis(bool) override {}
    _bstr_t ExecuteCommandRaw(const CCommandIdentifier& identifier, DataExchangeStatus& status) override;
    // ICommandBasedCommunication
    CCommandAssembler* GetCommandAssembler() override { return &m_assembler; }
    CCommandSelector* GetCommandSelector() override { return nullptr; }
    void ExecuteReadCommand(const CCommandIdentifier&) override {}
    BYTE ExecuteWriteCommand(const CCommandIdentifier&, const WrittenValue*) override { return 0; }

private:
    DataExchangeStatus Next(ULONG command);

    std::mutex m_mutex;
    std::map<ULONG, std::deque<DataExchangeStatus>> m_replies;
    std::vector<ULONG> m_failing;
    std::vector<std::string> m_executed;
    std::vector<ULONG> m_reads;
    std::vector<std::thread::id> m_readThreads;
    CCommandAssembler m_assembler;
};

// A HART method whose body is a lambda.
class ScriptMethod : public CHARTMethodBase
{
public:
    using Body = std::function<void(ScriptMethod&)>;
    ScriptMethod(CHARTMethodEnvironment* environment, ULONG id, const char16_t* name, const char16_t* help, Body body)
        : CHARTMethodBase(environment, id, _bstr_t(name), _bstr_t(u""), _bstr_t(help), false), m_body(std::move(body))
    {
    }
    _bstr_t DoExecute(IMethod*) override
    {
        ++runs;
        if (m_body)
            m_body(*this);
        return _bstr_t(u"");
    }
    CHARTBuiltInLibrary& Library() { return *GetHARTBuiltInLibrary(); }

    int runs = 0;

private:
    Body m_body;
};

class MethodTest : public paramtest::ParameterTest
{
protected:
    MethodTest();
    void SetUp() override;
    void TearDown() override;

    // Adds a method to the store (owned by it) and returns it.
    ScriptMethod& Add(ULONG id, const char16_t* name, ScriptMethod::Body body, const char16_t* help = u"");

    // Starts the method by name on a worker thread of its own.
    std::future<void> Start(const char16_t* name, const char16_t* caller = kOnlineControl);
    // Waits (bounded) for the run to end; false when it did not end in time.
    static bool Ends(std::future<void>& run);
    // The same, answering "ok" to every page of the online control that the
    // run shows and the test has not answered itself (every page after those
    // that had arrived when the run started and those given to AnswerPage),
    // however early it arrives; the answered pages go to `pages` when given.
    bool EndsAnsweringPages(std::future<void>& run, std::vector<std::string>* pages = nullptr);

    // The n-th page that reached the online control (1-based), as text.
    std::string Page(std::size_t n);
    // Answers a page: its clicked attribute, and the value of the Value with
    // the tag when a tag is given (the value of the first Value for "*").
    void Answer(const std::string& page, const std::string& clicked, const std::string& tag = "",
                const std::string& value = "");
    // The n-th page, answered.
    std::string AnswerPage(std::size_t n, const std::string& clicked, const std::string& tag = "",
                           const std::string& value = "");
    // The notifications the control received so far, "id" each, after the
    // queue was drained.
    std::vector<LONG> Received(testsupport::FakeControl& control);
    std::size_t Count(testsupport::FakeControl& control, LONG id);

    // Sets a parameter's engineering value; the test fails when it is refused.
    static void SetValue(IVirtualMemory& memory, ULONG id, const char16_t* text);
    // One value of the page: the attribute at the path, "" when missing.
    static std::string At(const std::string& page, const char16_t* path);
    // The names of the elements under the page's GenericView, in order.
    static std::vector<std::string> Controls(const std::string& page);

    CVirtualMemory m_online;
    CVirtualMemory m_offline;
    CParameters m_registry;
    std::unique_ptr<ScriptedHart> m_hart;
    testsupport::ApartmentThread m_frame{"frame"};
    testsupport::FakeControl m_control{"online control"};
    testsupport::FakeControl m_other{"offline control"};
    CUIManager m_ui;
    std::unique_ptr<CBaseLibraryInterfaces> m_interfaces;
    std::unique_ptr<CHARTMethodEnvironment> m_environment;
    std::unique_ptr<COperations> m_operations;
    std::size_t m_markers = 0;
    // The pages of the online control that are answered or were there before the
    // latest run started: EndsAnsweringPages answers the ones after them.
    std::size_t m_handledPages = 0;
};

} // namespace methodtest
