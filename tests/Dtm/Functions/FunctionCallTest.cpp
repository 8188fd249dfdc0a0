// Function calls: invoking a function from the frame's function-call
// document (executed, run by the DTM object, or refused), the control of a
// user-interface function by ProgID and by class id through the registry,
// the function calls the DTM builds, and a control function's own execution.
#include "FunctionsTestSupport.h"

#include "Dtm/Functions/FunctionActiveX.h"
#include "Dtm/Functions/FunctionManagerImpl.h"
#include "Framework/XMLLoaderImpl.h"
#include "Platform/WinReg.h"

#include "support/TempRegistry.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace fntest;

namespace
{
// Puts the attribute text into the function-call element as it stands, so a test can pass a wrong
// value, other quotes or nothing. An empty text gives a call without a function id.
_bstr_t Call(const std::u16string& functionIdAttribute)
{
    return _bstr_t(u"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml' "
                   u"xmlns:ops='x-schema:FDTOperationPhaseSchema.xml'><FDTFunctionCall ") +
           _bstr_t(functionIdAttribute.c_str()) + _bstr_t(u" ops:operationPhase='engineering'/></FDT>");
}

// Builds a well-formed call for one function: CallOf(20) carries func:functionId='20'.
_bstr_t CallOf(LONG functionId)
{
    return Call(u"func:functionId='" + std::u16string(static_cast<const WCHAR*>(_bstr_t(std::to_string(functionId).c_str()))) + u"'");
}

// The operation phase document that the tests hand to GetXML.
_bstr_t Engineering()
{
    return ReadText(SourcePath("tests/data/fdt/OperationPhase.xml"));
}

// A function that runs itself.
class CommandFunction : public CFunctionBase, public IFunctionCommand
{
public:
    // Execute only records its arguments and reports no end, so an entry in the notification's
    // finished list cannot come from this class.
    explicit CommandFunction(LONG functionId) : CFunctionBase(functionId) {}
    void Execute(_bstr_t invokeId, IDTMNotification* notification) override
    {
        runs.push_back(Utf8(invokeId));
        notifications.push_back(notification);
    }
    std::vector<std::string> runs;
    std::vector<IDTMNotification*> notifications;
};

class FunctionCalls : public CleanGlobals
{
protected:
    // The document is created first, with the fakes it works against, and then filled from the
    // template and by code. This leaves functions with a control (2, 3, 10), one with a command
    // object (30) and two with neither (20, 40).
    void SetUp() override
    {
        m_manager.CreateDocument(&m_status, &m_notification, &m_ui, &m_callback);
        // Entries 30 and 40 of a template: 30 gets a command object, 40 none.
        m_manager.LoadTemplate(_bstr_t(u"<FDT xmlns='x-schema:DTMFunctionsSchema.xml' "
                                       u"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
                                       u"xmlns:appId='x-schema:FDTApplicationIdSchema.xml'><Functions>"
                                       u"<Function functionId='30' printable='0'><Status enabled='0'/></Function>"
                                       u"<Function functionId='40' printable='0'><Status enabled='1'/></Function>"
                                       u"</Functions></FDT>"));
        m_manager.AddStandardFunction(2, ApplicationId_fdtOfflineParameterize, u"KR70OfflineUI.UICtrl", 2, true);
        // Has 0 where function 2 has 2, and is therefore disabled as long as communication is not
        // set; the tests use it as their disabled function.
        m_manager.AddStandardFunction(3, ApplicationId_fdtOnlineParameterize, u"KR70OnlineUI.UICtrl", 0, true);
        m_manager.AddFunction(10, u"ABOUT", u"NexaAboutUI.UICtrl", 2, false);
        // This overload takes no ProgID, so function 20 has no control and falls to the DTM when
        // it is invoked.
        m_manager.AddFunction(20, u"", 2, true);
        m_command = new CommandFunction(30);
        // Attaches the object to template entry 30. The template marks that entry enabled='0', yet
        // the first test expects it to run.
        m_manager.RegisterFunction(m_command);
        m_status.state = DTMState_Configured;
        // The returned document is not needed. The state is set before this call, and a test that
        // changes the open controls calls it again before it uses the functions.
        m_manager.GetXML(Engineering());
    }

    FakeStatus m_status;
    FakeNotification m_notification;
    FakeUIManager m_ui;
    FakeCallback m_callback;
    CFunctionManagerImpl m_manager;
    CommandFunction* m_command = nullptr;
};
} // namespace

// Walks through the possible ends of ExecuteFunction and checks for each who ran the function and
// who was told about its end.
TEST_F(FunctionCalls, InvokedFunctionIsRefusedRunByItselfOrRunByTheDtm)
{
    struct Case
    {
        LONG id;
        WORD code; // 0: executed
        const char* description;
        std::vector<LONG> runByDtm;
        std::vector<FakeNotification::Finished> finished;
        std::size_t commandRuns;
    };
    // Availability is judged before the kind of function: 3 has a control too, but being disabled
    // it is refused with the bare "3", while 2 and 10 get the user-interface text. The unknown 99
    // reads like a disabled one. For 20 and 40 the manager reports the end itself, and for 30 it
    // leaves that to the command object.
    const Case cases[] = {
        {2, 530, "2 (is user interface!)", {}, {}, 0},
        {10, 530, "10 (is user interface!)", {}, {}, 0},
        {3, 530, "3", {}, {}, 0}, // disabled while communication is not set
        {99, 530, "99", {}, {}, 0},
        {20, 0, "", {20}, {{"inv-1", false}}, 0},
        {40, 0, "", {40}, {{"inv-1", false}}, 0},
        {30, 0, "", {}, {}, 1},
    };
    for (const Case& c : cases)
    {
        // The fakes serve all cases, so each one starts with empty records.
        m_callback.executed.clear();
        m_notification.finished.clear();
        m_command->runs.clear();
        const std::string where = "function " + std::to_string(c.id);
        if (c.code != 0)
        {
            const CBaseException refused = CatchBaseException([&] { m_manager.ExecuteFunction(u"inv-1", CallOf(c.id)); });
            EXPECT_EQ(refused.GetErrorCode(), c.code) << where;
            EXPECT_EQ(Utf8(refused.GetDescription()), c.description) << where;
        }
        else
        {
            EXPECT_NO_THROW(m_manager.ExecuteFunction(u"inv-1", CallOf(c.id))) << where;
        }
        EXPECT_EQ(m_callback.executed, c.runByDtm) << where;
        EXPECT_EQ(m_notification.finished, c.finished) << where;
        EXPECT_EQ(m_command->runs.size(), c.commandRuns) << where;
    }
    // This list is not cleared in the loop, so a size of one means that the command ran once over
    // all cases, and it must have been handed the fixture's own notification interface.
    ASSERT_EQ(m_command->notifications.size(), 1u);
    EXPECT_EQ(m_command->notifications[0], &m_notification);
}

TEST_F(FunctionCalls, FunctionWithOpenControlIsRefusedAsDisabled)
{
    m_ui.openControls = {"KR70OfflineUI.UICtrl"};
    // Lets the manager take in the newly opened control before the function is invoked.
    m_manager.GetXML(Engineering());
    const CBaseException refused = CatchBaseException([&] { m_manager.ExecuteFunction(u"i", CallOf(2)); });
    EXPECT_EQ(refused.GetErrorCode(), 530);
    // The bare id is the refusal of a disabled function. With its control closed the same function
    // is refused with the user-interface text.
    EXPECT_EQ(Utf8(refused.GetDescription()), "2");
    EXPECT_TRUE(m_ui.openRequests.empty());
}

TEST_F(FunctionCalls, DtmRunFunctionReportsItsEndUnlessTheDtmDoesSoItself)
{
    // Braces, quotes and markup characters must come back in the report unchanged.
    const _bstr_t invokeId(u"{inv}'<&\"");
    m_callback.executeResult = true;
    m_manager.ExecuteFunction(invokeId, CallOf(20));
    m_callback.executeHandled = true;
    m_manager.ExecuteFunction(u"second", CallOf(20));
    // Two calls but one report: in the second call executeHandled says that the DTM reports the
    // end itself, so "second" must not appear.
    EXPECT_EQ(m_notification.finished, (std::vector<FakeNotification::Finished>{{"{inv}'<&\"", true}}));

    // A failing DTM still ends the function (false), then the failure passes on.
    struct Case
    {
        const char* name;
        std::function<void()> failure;
        WORD code;
    };
    // A framework exception keeps its own code, 560. The others get a code by their type: 550 for
    // a standard exception, 549 for a COM error, 512 for a thrown text and 516 for the rest.
    const Case cases[] = {
        {"framework exception", [] { throw CBaseException(u"hook", 560, u"refused"); }, 560},
        {"standard exception", [] { throw std::runtime_error("broken"); }, 550},
        {"COM error", [] { _com_issue_error(E_FAIL); }, 549},
        {"thrown text", [] { throw _bstr_t(u"text"); }, 512},
        {"anything else", [] { throw 42; }, 516},
    };
    // The DTM's result is set to true, so the false expected in the report can come only from the
    // exception.
    m_callback.executeHandled = false;
    m_callback.executeResult = true;
    for (const Case& c : cases)
    {
        m_notification.finished.clear();
        m_callback.executeThrow = c.failure;
        const CBaseException failure = CatchBaseException([&] { m_manager.ExecuteFunction(u"i", CallOf(20)); });
        EXPECT_EQ(failure.GetErrorCode(), c.code) << c.name;
        // The failure that reaches the caller must name ExecuteFunction in its position, whatever
        // was thrown inside.
        EXPECT_NE(Utf8(failure.GetPosition()).find("CFunctionManagerImpl::ExecuteFunction"), std::string::npos)
            << c.name;
        EXPECT_EQ(m_notification.finished, (std::vector<FakeNotification::Finished>{{"i", false}})) << c.name;
    }
}

TEST_F(FunctionCalls, FunctionCallDocumentsOfTheFrameAreCheckedBeforeAnythingRuns)
{
    struct Case
    {
        const char* name;
        _bstr_t call;
        WORD code;
        const char* description; // "" when not checked
    };
    // A missing id reads as 0, and since there is no function 0 the call is refused with 530. The
    // same happens when the prefix is bound to another namespace. An id that is no number gives
    // 549, even where it contains a valid one, as in "{20}". A document that cannot be read or has
    // the wrong default namespace gives 526.
    const Case cases[] = {
        {"no function id names function 0", Call(u""), 530, "0"},
        {"not a number", Call(u"func:functionId='abc'"), 549, ""},
        {"quotes in the id", Call(u"func:functionId=\"2' or '1'='1\""), 549, ""},
        {"braces in the id", Call(u"func:functionId='{20}'"), 549, ""},
        {"not well-formed", _bstr_t(u"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml'><FDTFunctionCall>"), 526, ""},
        {"other namespace",
         _bstr_t(u"<FDT xmlns='x-schema:DTMFunctionsSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
                 u"<FDTFunctionCall func:functionId='20'/></FDT>"),
         526, "x-schema:DTMFunctionCallSchema.xml"},
        {"function id without its namespace",
         _bstr_t(u"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='urn:other'>"
                 u"<FDTFunctionCall func:functionId='20'/></FDT>"),
         530, "0"},
    };
    for (const Case& c : cases)
    {
        const CBaseException refused = CatchBaseException([&] { m_manager.ExecuteFunction(u"i", c.call); });
        EXPECT_EQ(refused.GetErrorCode(), c.code) << c.name;
        if (*c.description != '\0')
        {
            EXPECT_EQ(Utf8(refused.GetDescription()), c.description) << c.name;
        }
        // Looking up the control reads the call in the same way and must fail with the same code.
        EXPECT_EQ(CatchBaseException([&] { m_manager.FindActiveXProgId(c.call); }).GetErrorCode(), c.code) << c.name;
    }
    // None of the refused calls may have reached the DTM or been reported as finished.
    EXPECT_TRUE(m_callback.executed.empty());
    EXPECT_TRUE(m_notification.finished.empty());

    // Another prefix for the function namespace is the frame's choice.
    EXPECT_EQ(m_manager.GetFunctionId(_bstr_t(u"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' "
                                              u"xmlns:f='x-schema:DTMFunctionsSchema.xml'><FDTFunctionCall "
                                              u"f:functionId='20'/></FDT>")),
              20);
}

TEST_F(FunctionCalls, FunctionCallsAreValidatedOnceTheFramesSchemasAreLoaded)
{
    UseSchemaSet("FDT1.2.1");
    // The frame's sample document names function 3 and passes validation.
    EXPECT_EQ(m_manager.GetFunctionId(ReadText(SourcePath("tests/data/fdt/FunctionCall.xml"))), 3);
    // Without schemas this very call counted as function 0 and gave 530; now validation stops it
    // first with 526.
    EXPECT_EQ(CatchBaseException([&] { m_manager.GetFunctionId(Call(u"")); }).GetErrorCode(), 526);
    EXPECT_EQ(CatchBaseException([&] { m_manager.ExecuteFunction(u"i", Call(u"")); }).GetErrorCode(), 526);
}

TEST_F(FunctionCalls, ControlProgIdIsFoundAlsoWhileTheFunctionIsDisabled)
{
    EXPECT_EQ(Utf8(m_manager.FindActiveXProgId(CallOf(2))), "KR70OfflineUI.UICtrl");
    // The ProgID is found although ExecuteFunction refuses this function as disabled.
    EXPECT_EQ(Utf8(m_manager.FindActiveXProgId(CallOf(3))), "KR70OnlineUI.UICtrl"); // disabled
    m_ui.openControls = {"NexaAboutUI.UICtrl"};
    m_manager.GetXML(Engineering());
    EXPECT_EQ(Utf8(m_manager.FindActiveXProgId(CallOf(10))), "NexaAboutUI.UICtrl"); // open

    // Three functions without a control and one that does not exist. The description is the whole
    // call document here, not just the id as in ExecuteFunction.
    for (LONG id : {20, 30, 40, 99})
    {
        const _bstr_t call = CallOf(id);
        const CBaseException refused = CatchBaseException([&] { m_manager.FindActiveXProgId(call); });
        EXPECT_EQ(refused.GetErrorCode(), 530) << id;
        EXPECT_EQ(Utf8(refused.GetDescription()), Utf8(call)) << id;
        EXPECT_EQ(CatchBaseException([&] { m_manager.FindActiveXClassId(call); }).GetErrorCode(), 530) << id;
    }
}

TEST_F(FunctionCalls, ControlClassIdIsLookedUpInTheRegistryByProgId)
{
    testsupport::TempRegistry registry;
    // Checked first, because the lines below write to HKEY_CLASSES_ROOT and count on the temporary
    // registry being in place.
    ASSERT_EQ(registry.SetUpResult(), S_OK);
    const auto registerProgId = [](const char16_t* progId, const std::u16string& classId) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (std::u16string(progId) + u"\\CLSID").c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // A null name sets the key's default value, where the class id of a ProgID is kept. The
        // size is in bytes and includes the terminator: 38 characters with braces make (38 + 1) *
        // 2 = 78.
        ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(classId.c_str()),
                                 static_cast<DWORD>((classId.size() + 1) * sizeof(char16_t))),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    };
    registerProgId(u"KR70OnlineUI.UICtrl", u"{5a1d0c2e-3b4f-4d6a-8e9f-0a1b2c3d4e5f}");
    // NexaAboutUI.UICtrl is left unregistered, so function 10 has no class id to find.
    registerProgId(u"KR70OfflineUI.UICtrl", u"not a class id");

    const _bstr_t classId = m_manager.FindActiveXClassId(CallOf(3));
    // The result drops the braces and is in upper case, so the 38 registered characters become 36.
    EXPECT_EQ(Utf8(classId), "5A1D0C2E-3B4F-4D6A-8E9F-0A1B2C3D4E5F");
    EXPECT_EQ(classId.length(), 36u);

    for (LONG id : {2, 10}) // a malformed registration, no registration
    {
        const CBaseException refused = CatchBaseException([&] { m_manager.FindActiveXClassId(CallOf(id)); });
        // A malformed entry and a missing one fail alike, with the ProgID as the description.
        EXPECT_EQ(refused.GetErrorCode(), 535) << id;
        EXPECT_EQ(Utf8(refused.GetDescription()), Utf8(m_manager.FindActiveXProgId(CallOf(id)))) << id;
    }
}

TEST_F(FunctionCalls, BuiltFunctionCallsMatchTheFramesDocumentsAndNameTheirFunction)
{
    // Values outside the tables: "notSupported" and an empty application id.
    const _bstr_t odd =
        m_manager.CreateFunctionCall(-5, false, static_cast<EOperationPhase>(9), static_cast<EApplicationId>(77));
    // With the check switched off even an id that no function has is written, and it reads back
    // unchanged.
    EXPECT_EQ(m_manager.GetFunctionId(odd), -5);
    EXPECT_NE(Canonical(odd).find("ops:operationPhase=\"notSupported\""), std::string::npos) << Utf8(odd);
    EXPECT_NE(Canonical(odd).find("<appId:ApplicationId applicationId=\"\">"), std::string::npos) << Utf8(odd);

    // From here on reading a call validates it, so the odd document above is read before the
    // schemas are loaded.
    UseSchemaSet("FDT1.2.1");
    const _bstr_t open =
        m_manager.CreateFunctionCall(3, false, OperationPhase_engineering, ApplicationId_fdtOnlineParameterize);
    // Both sides go through Canonical, so the comparison does not hang on how each document
    // happens to be written.
    EXPECT_EQ(Canonical(open), Canonical(ReadText(SourcePath("tests/data/fdt/FunctionCall.xml"))));
    const _bstr_t print = m_manager.CreatePrintFunctionCall(2, true, OperationPhase_notSupported, EApplicationId{});
    EXPECT_EQ(Canonical(print), Canonical(ReadText(SourcePath("tests/data/fdt/PrintFunctionCall.xml"))));
    // Matching the samples is not the only demand: both built documents must also pass the loaded
    // schemas.
    EXPECT_NO_THROW(GetXMLLoader()->Validate(u"test", open, true));
    EXPECT_NO_THROW(GetXMLLoader()->Validate(u"test", print, true));
    EXPECT_EQ(m_manager.GetFunctionId(open), 3);
}

TEST_F(FunctionCalls, CheckedFunctionCallsNeedAnAvailableOrPrintableFunction)
{
    // Function 3 is disabled while communication is not set, but printable.
    const CBaseException disabled = CatchBaseException(
        [&] { m_manager.CreateFunctionCall(3, true, OperationPhase_runtime, EApplicationId{}); });
    EXPECT_EQ(disabled.GetErrorCode(), 530);
    EXPECT_EQ(Utf8(disabled.GetDescription()), "3");
    // The print check asks whether the function is printable, not whether it is available, so the
    // disabled function 3 passes.
    EXPECT_NO_THROW(m_manager.CreatePrintFunctionCall(3, true, OperationPhase_runtime, EApplicationId{}));
    // Passing false skips the check that has just refused the same function.
    EXPECT_NO_THROW(m_manager.CreateFunctionCall(3, false, OperationPhase_runtime, EApplicationId{}));
    // The opposite of function 3: 10 can be used but was added as not printable.
    const CBaseException notPrintable = CatchBaseException(
        [&] { m_manager.CreatePrintFunctionCall(10, true, OperationPhase_runtime, EApplicationId{}); });
    EXPECT_EQ(notPrintable.GetErrorCode(), 530);
    EXPECT_EQ(Utf8(notPrintable.GetDescription()), "10");
    EXPECT_NO_THROW(m_manager.CreatePrintFunctionCall(20, true, OperationPhase_runtime, EApplicationId{}));
}

TEST(FunctionActiveX, ExecuteAsksTheUIManagerAndReportsOnlyWithANotificationInterface)
{
    FakeUIManager ui;
    FakeNotification notification;
    CFunctionActiveX function(2, u"KR70OfflineUI.UICtrl", &ui);

    // Without a notification interface the control is still requested, but there is nobody to
    // report to.
    function.Execute(u"a", nullptr);
    // The UI manager now turns requests down, which has to reach the notification as false.
    ui.acceptRequests = false;
    function.Execute(u"b", &notification);
    ui.acceptRequests = true;
    function.Execute(u"c", &notification);

    // Three requests but two reports, since "a" had no notification interface.
    EXPECT_EQ(ui.openRequests, (std::vector<LONG>{2, 2, 2}));
    EXPECT_EQ(notification.finished, (std::vector<FakeNotification::Finished>{{"b", false}, {"c", true}}));

    // Without a state source a mode that needs the state reads "not set".
    function.SetAvailability(FunctionAvailability_communicationNotSet);
    EXPECT_TRUE(function.IsAvailable(OperationPhase_service));
    // The function asks for open controls each time it is queried: the same question gave true
    // just before, with no refresh in between.
    ui.openControls = {"KR70OfflineUI.UICtrl"};
    EXPECT_FALSE(function.IsAvailable(OperationPhase_service));
    // An open control makes the function unavailable but does not hide it.
    EXPECT_TRUE(function.IsVisible(OperationPhase_service));
    EXPECT_FALSE(function.IsChecked(OperationPhase_service));
    EXPECT_FALSE(function.HasDynamicLabel());
}
