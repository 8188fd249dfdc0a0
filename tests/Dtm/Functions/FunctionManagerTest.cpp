// The DTM's function list: the entries the DTM registers, their status in
// every DTM state and availability mode with and without an open control,
// the availability and print checks, and the failures of the list.
#include "FunctionsTestSupport.h"

#include "Dtm/Functions/FunctionActiveX.h"
#include "Dtm/Functions/FunctionManagerImpl.h"
#include "Framework/LanguageSupportImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace fntest;

namespace
{
// The same key serves as the label in registrations and as the lookup key for SetText, so a test
// that sets a text for it expects the translated label in the answer.
constexpr const char16_t* kAboutKey = u"DTMCOREIMPL_ABOUTDTM_FUNCTION_LABEL";

// The attribute text goes into the markup verbatim, so the caller supplies the quotes and any
// escaping, as in operationPhase='runtime'. An empty string yields an OperationPhase element
// without attributes.
_bstr_t Phase(const char16_t* attributes)
{
    return _bstr_t(u"<FDT xmlns='x-schema:FDTOperationPhaseSchema.xml'><OperationPhase ") + _bstr_t(attributes) +
           _bstr_t(u"/></FDT>");
}

_bstr_t Engineering()
{
    return ReadText(SourcePath("tests/data/fdt/OperationPhase.xml"));
}

// Looks the entry up by functionId under any element name, because Function and StandardFunction
// entries share one id space, and takes the first match when an id occurs twice. A missing entry
// and a missing attribute give different texts, neither of which equals "0" or "1", so a failed
// comparison tells which of them was absent. The call goes through GetDocument and therefore hands
// the document out, which matters to the tests of lists kept as text.
std::string Attribute(CFunctionManagerImpl& manager, LONG functionId, const char16_t* xpath)
{
    IXMLDOMNodePtr element = manager.GetDocument()->selectSingleNode(_bstr_t(u"//*[@functionId='") +
                                                                     _bstr_t(std::to_string(functionId).c_str()) +
                                                                     _bstr_t(u"']"));
    if (element == nullptr)
        return "<no element>";
    IXMLDOMNodePtr node = element->selectSingleNode(xpath);
    return node == nullptr ? std::string("<none>") : Utf8(node->Gettext());
}

class FunctionList : public CleanGlobals
{
protected:
    // The manager gets the addresses of the fakes, so a test may change m_status.state later and
    // the next list request sees it. Tests that need a manager without a document, or a fresh one,
    // create their own.
    void SetUp() override { m_manager.CreateDocument(&m_status, &m_notification, &m_ui, &m_callback); }

    // What the DTM registers once it knows its device type.
    void RegisterDtmFunctions()
    {
        // The number before the last argument is the availability mode: 2 enables the entry in
        // every state, 0 only in the states the mode test below counts as having communication
        // set. The last argument marks the entry printable, so 2 and 3 can be printed and 10
        // cannot. Later tests depend on these ids, modes and marks.
        m_manager.AddStandardFunction(2, ApplicationId_fdtOfflineParameterize, u"KR70OfflineUI.UICtrl", 2, true);
        m_manager.AddStandardFunction(3, ApplicationId_fdtOnlineParameterize, u"KR70OnlineUI.UICtrl", 0, true);
        m_manager.AddFunction(10, kAboutKey, u"NexaAboutUI.UICtrl", 2, false);
    }

    // The fakes are declared before the manager that points to them, so they are destroyed after
    // it. Keep m_manager last.
    FakeStatus m_status;
    FakeNotification m_notification;
    FakeUIManager m_ui;
    FakeCallback m_callback;
    CFunctionManagerImpl m_manager;
};
} // namespace

TEST_F(FunctionList, DtmFunctionsGiveTheGoldenListWhenConfigured)
{
    GetLanguageSupport()->SetText(kAboutKey, u"About");
    RegisterDtmFunctions();
    m_status.state = DTMState_Configured;

    // The request computes the status for the current state before it returns the text, so the
    // label text and the state have to be set first.
    const _bstr_t text = m_manager.GetXML(Engineering());

    EXPECT_EQ(Canonical(text), Canonical(ReadText(SourcePath("tests/data/fdt/FunctionList.xml"))));
    // One call is expected in total, after CreateDocument, three registrations and a single list
    // request.
    EXPECT_EQ(m_callback.prepareFunctionsCalls, 1);
}

TEST_F(FunctionList, EnabledFollowsStateAvailabilityModeAndOpenControl)
{
    // Mode 7 stands for a value outside 0 to 2. It is expected to behave like mode 2, enabled in
    // every state.
    for (LONG mode : {0, 1, 2, 7})
        for (LONG state = 0; state < DTMStateCount; ++state)
            for (bool controlOpen : {false, true})
            {
                // Each combination gets its own manager, because registering ids 1 and 2 a second
                // time would be refused. The UI fake is declared first so that it outlives the
                // manager using it.
                FakeUIManager ui;
                if (controlOpen)
                    ui.openControls = {"Vendor.Ctrl"};
                CFunctionManagerImpl manager;
                manager.CreateDocument(&m_status, &m_notification, &ui, &m_callback);
                // Entry 1 has no control and must ignore open controls. Entry 2 names the control
                // that may be open, so comparing the two separates the effect of the control from
                // that of state and mode.
                manager.AddFunction(1, u"", mode, false);
                manager.AddFunction(2, u"", u"Vendor.Ctrl", mode, false);
                m_status.state = static_cast<DTMState>(state);
                // The returned text is dropped on purpose. The request is made for its effect on
                // the Status attributes, which the checks below read from the document.
                manager.GetXML(Engineering());

                // Expected values for mode 0 in state 7: communicationSet is true, so plain is
                // true and entry 1 is enabled; with the control open withControl is false, so
                // entry 2 is disabled. Mode 1 in state 7 disables both, and in state 5 it enables
                // entry 1 again.
                const bool communicationSet = state == 6 || state == 7 || state == 8 || state == 10;
                const bool plain = mode == 0 ? communicationSet : mode == 1 ? !communicationSet : true;
                const bool withControl = plain && !controlOpen;
                const std::string where = "mode " + std::to_string(mode) + ", state " + std::to_string(state) +
                                          (controlOpen ? ", control open" : "");
                EXPECT_EQ(Attribute(manager, 1, u"Status/@enabled"), plain ? "1" : "0") << where;
                EXPECT_EQ(Attribute(manager, 2, u"Status/@enabled"), withControl ? "1" : "0") << where;
                // An open control disables its entry but does not mark it as checked.
                EXPECT_EQ(Attribute(manager, 2, u"Status/@checked"), "0") << where;
                // The availability check has to agree with the enabled attribute just written: it
                // passes for "1" and throws error 530 for "0".
                if (withControl)
                {
                    EXPECT_NO_THROW(manager.CheckFunctionAvailable(2, false)) << where;
                }
                else
                {
                    EXPECT_EQ(CatchBaseException([&] { manager.CheckFunctionAvailable(2, false); }).GetErrorCode(), 530)
                        << where;
                }
            }
}

TEST_F(FunctionList, AvailabilityAndPrintChecksReadTheListAsTheLastRequestLeftIt)
{
    RegisterDtmFunctions();
    m_status.state = DTMState_Online;

    // Before the first list request every entry is still disabled.
    for (LONG id : {2, 3, 10})
    {
        // The refusal carries the function id as decimal text in its description, for example
        // "10". It applies even to the entries whose mode is 2, since no status has been computed
        // yet.
        const CBaseException refused = CatchBaseException([&] { m_manager.CheckFunctionAvailable(id, false); });
        EXPECT_EQ(refused.GetErrorCode(), 530);
        EXPECT_EQ(Utf8(refused.GetDescription()), std::to_string(id));
    }
    // Printing asks the printable marks only, whatever the enabled state.
    EXPECT_TRUE(m_manager.CheckFunctionAvailable(2, true));
    EXPECT_TRUE(m_manager.CheckFunctionAvailable(3, true));
    // Function 10 was registered as not printable, so the print check refuses it with the same
    // code as a disabled function.
    EXPECT_EQ(CatchBaseException([&] { m_manager.CheckFunctionAvailable(10, true); }).GetErrorCode(), 530);

    // Function 3 has mode 0, so this request in the online state enables it. The request after the
    // change to Configured disables it again, and the check follows only then.
    m_manager.GetXML(Engineering());
    EXPECT_TRUE(m_manager.CheckFunctionAvailable(3, false));
    m_status.state = DTMState_Configured; // not asked again until the next list request
    EXPECT_TRUE(m_manager.CheckFunctionAvailable(3, false));
    m_manager.GetXML(Engineering());
    EXPECT_EQ(CatchBaseException([&] { m_manager.CheckFunctionAvailable(3, false); }).GetErrorCode(), 530);

    // An id that was never registered is refused with the code used for a disabled function, so
    // the code alone does not tell a caller which case occurred.
    const CBaseException unknown = CatchBaseException([&] { m_manager.CheckFunctionAvailable(99, false); });
    EXPECT_EQ(unknown.GetErrorCode(), 530);
    EXPECT_EQ(Utf8(unknown.GetDescription()), "99");
}

TEST_F(FunctionList, OperationPhaseIsReadFromTheFramesDocument)
{
    struct Case
    {
        const char16_t* attributes;
        EOperationPhase phase;
    };
    // The phase names are compared case-sensitively, so 'Runtime' is not a known phase. An unknown
    // value, one with quotes, braces or an escaped bracket, and a missing attribute all give
    // notSupported instead of an error.
    const Case cases[] = {
        {u"operationPhase='engineering'", OperationPhase_engineering},
        {u"operationPhase='commissioning'", OperationPhase_commissioning},
        {u"operationPhase='runtime'", OperationPhase_runtime},
        {u"operationPhase='service'", OperationPhase_service},
        {u"operationPhase='Runtime'", OperationPhase_notSupported},
        {u"operationPhase=\"{x}'&lt;\"", OperationPhase_notSupported},
        {u"", OperationPhase_notSupported},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_manager.GetOperationPhase(Phase(c.attributes)), c.phase) << Utf8(_bstr_t(c.attributes));

    // Without a known phase the status is computed all the same.
    RegisterDtmFunctions();
    m_manager.GetXML(Phase(u""));
    // Function 2 has mode 2, so this result does not depend on the state the status fake happens
    // to hold.
    EXPECT_EQ(Attribute(m_manager, 2, u"Status/@enabled"), "1");
}

TEST_F(FunctionList, BadOperationPhaseDocumentsAndMissingDocumentFailTheListRequest)
{
    struct Case
    {
        const char* name;
        _bstr_t text;
        WORD code;
        const char* description; // "" when not checked
    };
    // All four texts fail with 526. For a document that is well-formed but in a wrong or missing
    // namespace, the description names the namespace that was expected.
    const Case cases[] = {
        {"empty", _bstr_t(u""), 526, ""},
        {"not well-formed", _bstr_t(u"<FDT xmlns='x-schema:FDTOperationPhaseSchema.xml'>"), 526, ""},
        {"other namespace", _bstr_t(u"<FDT xmlns='x-schema:FDTOperation.xml'><OperationPhase operationPhase='runtime'/></FDT>"),
         526, "x-schema:FDTOperationPhaseSchema.xml"},
        {"no namespace", _bstr_t(u"<FDT><OperationPhase operationPhase='runtime'/></FDT>"), 526,
         "x-schema:FDTOperationPhaseSchema.xml"},
    };
    // The same manager receives every bad text, so each case also runs after the failures before
    // it.
    for (const Case& c : cases)
    {
        const CBaseException failure = CatchBaseException([&] { m_manager.GetXML(c.text); });
        EXPECT_EQ(failure.GetErrorCode(), c.code) << c.name;
        if (*c.description != '\0')
        {
            EXPECT_EQ(Utf8(failure.GetDescription()), c.description) << c.name;
        }
        // Whatever step fails, the position has to include the list request, so that the error can
        // be traced to the call the frame made.
        EXPECT_NE(Utf8(failure.GetPosition()).find("CFunctionManagerImpl::GetXML"), std::string::npos) << c.name;
    }

    // The phase document is valid here, so the failure comes from the missing function document
    // alone. It has its own code, 528, with an empty description.
    CFunctionManagerImpl withoutDocument;
    const CBaseException notInitialized = CatchBaseException([&] { withoutDocument.GetXML(Engineering()); });
    EXPECT_EQ(notInitialized.GetErrorCode(), 528);
    EXPECT_EQ(Utf8(notInitialized.GetDescription()), "");
}

TEST_F(FunctionList, WithoutDocumentNothingCanBeAddedOrUpdated)
{
    // CreateDocument is not called on this manager. The three ways of adding an entry then fail
    // with the COM error E_POINTER, not with a CBaseException.
    CFunctionManagerImpl manager;
    EXPECT_EQ(ComErrorOf([&] { manager.AddFunction(1, u"", 2, false); }), E_POINTER);
    EXPECT_EQ(ComErrorOf([&] { manager.AddFunction(1, u"", u"P", 2, false); }), E_POINTER);
    EXPECT_EQ(ComErrorOf([&] { manager.AddStandardFunction(1, ApplicationId_fdtObserve, u"P", 2, false); }), E_POINTER);
    // A failed addition must not leave a function object behind, otherwise the id would be taken
    // although the list has no entry for it.
    EXPECT_EQ(manager.FindFunction(1), nullptr);
    EXPECT_EQ(manager.GetDocument(), nullptr);
    // With no function registered there is no entry to look up, so the update passes without
    // touching the missing document.
    EXPECT_NO_THROW(manager.UpdateFunctionStatus(OperationPhase_engineering));

    // RegisterFunction stores only the function object and works without a document. From then on
    // the update has an entry to find, and it fails on the missing document.
    manager.RegisterFunction(new CFunctionBase(1));
    EXPECT_EQ(ComErrorOf([&] { manager.UpdateFunctionStatus(OperationPhase_engineering); }), E_POINTER);

    // The failed lookup is logged, then the function counts as not available.
    LogTail log;
    EXPECT_EQ(CatchBaseException([&] { manager.CheckFunctionAvailable(1, false); }).GetErrorCode(), 530);
    const auto entries = log.Entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const LogEntry& entry) {
        return entry.level == 1 && entry.position.find("CFunctionManagerImpl::CheckFunctionAvailable") != std::string::npos;
    })) << log.Text();
}

TEST_F(FunctionList, SecondRegistrationOfAnIdIsRefusedAndLeavesNoTrace)
{
    RegisterDtmFunctions();
    // The snapshot is the whole document text, so the comparison after the refusals also catches a
    // changed attribute or a half-written entry.
    const std::string before = Utf8(m_manager.GetDocument()->Getxml());

    // Error 523 has to come from each of the three ways to register an id: AddFunction,
    // AddStandardFunction and RegisterFunction.
    const CBaseException refused = CatchBaseException(
        [&] { m_manager.AddFunction(2, u"", u"Other.Ctrl", 2, true); });
    EXPECT_EQ(refused.GetErrorCode(), 523);
    EXPECT_EQ(Utf8(refused.GetDescription()), "");
    EXPECT_EQ(CatchBaseException([&] { m_manager.AddStandardFunction(3, ApplicationId_fdtObserve, u"X", 2, true); })
                  .GetErrorCode(),
              523);
    EXPECT_EQ(CatchBaseException([&] { m_manager.RegisterFunction(new CFunctionBase(10)); }).GetErrorCode(), 523);

    EXPECT_EQ(Utf8(m_manager.GetDocument()->Getxml()), before);
    // The first registration must survive with its own type and prog id. The assertion on the cast
    // ends the test before a null pointer would be used.
    auto* first = dynamic_cast<CFunctionActiveX*>(m_manager.FindFunction(2));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Utf8(first->GetProgId()), "KR70OfflineUI.UICtrl");
}

TEST_F(FunctionList, LoadedTemplateEntriesGetOnlyTheStatusAttributesTheyHave)
{
    GetLanguageSupport()->SetText(u"GROUP", u"Group");
    GetLanguageSupport()->SetText(u"LBL", u"Label");
    // The entries differ in the Status attributes they have: the first 7 has three, the second 7
    // only enabled, 8 only checked. Id 9 gets no function object below. The label {GROUP} in
    // braces is replaced by the text stored under GROUP.
    m_manager.LoadTemplate(_bstr_t(
        u"<FDT xmlns='x-schema:DTMFunctionsSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
        u"<Functions label='{GROUP}'>"
        u"<Function functionId='7' label='old'><Status enabled='0' visible='0' checked='1'/></Function>"
        u"<Function functionId='7' label='old too'><Status enabled='0'/></Function>"
        u"<Function functionId='8' label='kept'><Status checked='1'/></Function>"
        u"<Function functionId='9'><Status enabled='1'/></Function>"
        u"</Functions></FDT>"));
    auto* labelled = new CFunctionBase(7);
    m_manager.RegisterFunction(labelled);
    // The label is set after registration and still reaches the list, because labels are written
    // when the list is requested. Function 8 gets no label, so its entry keeps the one from the
    // template.
    labelled->SetLabel(u"LBL");
    m_manager.RegisterFunction(new CFunctionBase(8));
    // No text is stored for this key, so the key itself is expected as the label.
    m_manager.AddFunction(11, u"UNTRANSLATED_KEY", 2, false);

    m_manager.GetXML(Engineering());

    // Both entries with id 7 are updated, not just the first. Existing attributes are overwritten,
    // such as checked from 1 to 0 and visible from 0 to 1, and none is added, so the second entry
    // still has only enabled.
    IXMLDOMNodeListPtr seven = m_manager.GetDocument()->selectNodes(u"//*[@functionId='7']");
    ASSERT_EQ(seven->Getlength(), 2);
    EXPECT_EQ(Canonical(seven->Getitem(0)),
              "<Function functionId=\"7\" label=\"Label\"><Status checked=\"0\" enabled=\"1\" visible=\"1\"></Status>\n"
              "</Function>\n");
    EXPECT_EQ(Canonical(seven->Getitem(1)),
              "<Function functionId=\"7\" label=\"Label\"><Status enabled=\"1\"></Status>\n</Function>\n");
    EXPECT_EQ(Attribute(m_manager, 8, u"Status/@checked"), "0");
    EXPECT_EQ(Attribute(m_manager, 8, u"Status/@enabled"), "<none>");
    EXPECT_EQ(Attribute(m_manager, 8, u"@label"), "kept");
    EXPECT_EQ(Attribute(m_manager, 9, u"Status/@enabled"), "1"); // no function object: kept
    EXPECT_EQ(Attribute(m_manager, 11, u"@label"), "UNTRANSLATED_KEY");
    EXPECT_EQ(Utf8(m_manager.GetDocument()->selectSingleNode(u"//Functions/@label")->Gettext()), "Group");

    EXPECT_TRUE(m_manager.CheckFunctionAvailable(7, false));
    // Entry 8 has no enabled attribute, and an entry without it counts as not available.
    EXPECT_EQ(CatchBaseException([&] { m_manager.CheckFunctionAvailable(8, false); }).GetErrorCode(), 530);
}

TEST_F(FunctionList, PrintChecksOnAWorkerThreadWhileTheFrameRereadsTheList)
{
    RegisterDtmFunctions();
    // The state is set before the worker starts and stays unchanged while it runs, so every list
    // request computes the same status and the final check has one possible result.
    m_status.state = DTMState_Online;
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i)
        {
            EXPECT_TRUE(m_manager.CheckFunctionAvailable(2, true));
            // The macro catches an exception on the worker thread itself. One that left the thread
            // function would end the whole process.
            EXPECT_NO_THROW(m_manager.CreatePrintFunctionCall(3, true, OperationPhase_notSupported, EApplicationId{}));
        }
    });
    for (int i = 0; i < 200; ++i)
        EXPECT_NO_THROW(m_manager.GetXML(Engineering()));
    // Join before the document is read and before the fixture goes away: the worker uses
    // m_manager, and destroying a thread that is still joinable terminates the program.
    worker.join();
    EXPECT_EQ(Attribute(m_manager, 3, u"Status/@enabled"), "1");
}

TEST_F(FunctionList, AListKeptAsTextAnswersAsTheParsedOneAndKeepsWhatTheLastAnswerLeft)
{
    // Two lists registered alike; one is kept as text after its
    // registrations and after each answer, the other stays parsed (its
    // document handed out). Both answer the same in every state, and the
    // checks read what the last answer left.
    GetLanguageSupport()->SetText(kAboutKey, u"About");
    RegisterDtmFunctions();
    m_manager.Compact();
    // The second list has a status fake of its own, so both states must be set together in the
    // loop.
    FakeStatus status;
    CFunctionManagerImpl parsed;
    parsed.CreateDocument(&status, &m_notification, &m_ui, &m_callback);
    // This call is more than a null check: handing the document out before any registration is
    // what keeps this list parsed.
    ASSERT_NE(parsed.GetDocument(), nullptr);
    parsed.AddStandardFunction(2, ApplicationId_fdtOfflineParameterize, u"KR70OfflineUI.UICtrl", 2, true);
    parsed.AddStandardFunction(3, ApplicationId_fdtOnlineParameterize, u"KR70OnlineUI.UICtrl", 0, true);
    parsed.AddFunction(10, kAboutKey, u"NexaAboutUI.UICtrl", 2, false);

    // Configured comes back after Online, so function 3 goes from disabled to enabled to disabled.
    // A status left over from an earlier answer would show in the second or third round.
    const struct
    {
        DTMState state;
        bool onlineAvailable;
    } cases[] = {{DTMState_Configured, false}, {DTMState_Online, true}, {DTMState_Configured, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.state));
        m_status.state = status.state = c.state;
        // In this test m_manager is read only through GetXML and the availability check. Reading
        // it with Attribute would hand out its document and end the case being tested.
        const std::string answer = Utf8(m_manager.GetXML(Engineering()));
        EXPECT_EQ(answer, Utf8(parsed.GetXML(Engineering())));
        EXPECT_EQ(Utf8(m_manager.GetXML(Engineering())), answer); // answered again from the text
        EXPECT_TRUE(m_manager.CheckFunctionAvailable(2, false));
        EXPECT_TRUE(m_manager.CheckFunctionAvailable(2, true));
        if (c.onlineAvailable)
            EXPECT_TRUE(m_manager.CheckFunctionAvailable(3, false));
        else
            EXPECT_EQ(CatchBaseException([&] { m_manager.CheckFunctionAvailable(3, false); }).GetErrorCode(), 530);
    }

    // A function added to the list kept as text is in the next answer.
    m_manager.AddFunction(11, u"", 2, false);
    EXPECT_NE(Utf8(m_manager.GetXML(Engineering())).find("functionId=\"11\""), std::string::npos);
}

TEST_F(FunctionList, WhatTheHolderOfTheHandedOutDocumentChangesIsNeverLost)
{
    RegisterDtmFunctions();
    m_status.state = DTMState_Configured;
    // The pointer is held to the end of the test, so the manager's document has an outside holder
    // across both requests and the call to Compact.
    IXMLDOMDocument2Ptr document = m_manager.GetDocument();
    ASSERT_NE(document, nullptr);
    const auto setGroupLabel = [&](const char16_t* label) {
        document->selectSingleNode(u"//Functions/@label")->PutnodeValue(_variant_t(label));
    };
    setGroupLabel(u"First");
    EXPECT_NE(Utf8(m_manager.GetXML(Engineering())).find("label=\"First\""), std::string::npos);
    // Compact must not cut the holder off from the list. If the manager went on from a text made
    // here, the label set afterwards would be missing from the next answer.
    m_manager.Compact();
    setGroupLabel(u"Second");
    EXPECT_NE(Utf8(m_manager.GetXML(Engineering())).find("label=\"Second\""), std::string::npos);
}

TEST_F(FunctionList, ListsKeptAsTextGrowAsAParsedListWhateverIsRegistered)
{
    // Registration sequences, each made by two managers whose lists are kept
    // as text (the first to make a step's text and one that finds it made)
    // and by one whose list stays parsed (its document handed out before any
    // registration): all three answer the same list in the end, also after
    // refused registrations and answers on the way.
    using Step = std::function<void(CFunctionManagerImpl&)>;
    const Step offline = [](CFunctionManagerImpl& m) {
        m.AddStandardFunction(2, ApplicationId_fdtOfflineParameterize, u"KR70OfflineUI.UICtrl", 2, true);
    };
    // Differs from the offline step only in the id. A text reused without regard to the id would
    // answer with functionId 2 instead of 5.
    const Step offlineAs5 = [](CFunctionManagerImpl& m) {
        m.AddStandardFunction(5, ApplicationId_fdtOfflineParameterize, u"KR70OfflineUI.UICtrl", 2, true);
    };
    const Step online = [](CFunctionManagerImpl& m) {
        m.AddStandardFunction(3, ApplicationId_fdtOnlineParameterize, u"KR70OnlineUI.UICtrl", 0, false);
    };
    const Step about = [](CFunctionManagerImpl& m) { m.AddFunction(10, kAboutKey, u"NexaAboutUI.UICtrl", 2, false); };
    const Step plain = [](CFunctionManagerImpl& m) { m.AddFunction(11, u"", 2, true); };
    // Differs from the plain step only in the printable mark, so the two must not share a text
    // either.
    const Step plainNotPrintable = [](CFunctionManagerImpl& m) { m.AddFunction(11, u"", 2, false); };
    // Expects the refusal, so a sequence may use this step only after one that registers id 2.
    const Step secondTwo = [](CFunctionManagerImpl& m) {
        EXPECT_EQ(CatchBaseException([&] { m.AddFunction(2, u"", 2, false); }).GetErrorCode(), 523);
    };
    const Step answer = [](CFunctionManagerImpl& m) { m.GetXML(Engineering()); };
    const Step compact = [](CFunctionManagerImpl& m) { m.Compact(); };
    const std::vector<std::vector<Step>> sequences = {
        {offline},
        {offline, online, about},
        {about, online, offline},
        {offlineAs5, online, about},
        {offline, secondTwo},
        {offline, secondTwo, online, about},
        {plain, compact, about},
        {plainNotPrintable, about},
        {offline, answer, plain, secondTwo, answer, about},
    };

    GetLanguageSupport()->SetText(kAboutKey, u"About");
    // In this state the online entry with mode 0 is disabled and the mode 2 entries are enabled,
    // so the final comparison covers both values.
    m_status.state = DTMState_Configured;
    for (std::size_t index = 0; index < sequences.size(); ++index)
    {
        SCOPED_TRACE("sequence " + std::to_string(index));
        std::vector<std::unique_ptr<CFunctionManagerImpl>> managers;
        for (int i = 0; i < 3; ++i)
        {
            managers.push_back(std::make_unique<CFunctionManagerImpl>());
            managers.back()->CreateDocument(&m_status, &m_notification, &m_ui, &m_callback);
        }
        CFunctionManagerImpl& parsed = *managers[2];
        ASSERT_NE(parsed.GetDocument(), nullptr);

        // Each step runs on all managers before the next step starts. That order makes manager 0
        // the first to make a step's text and manager 1 the one that finds it made.
        for (const Step& step : sequences[index])
            for (const auto& manager : managers)
                step(*manager);
        const std::string expected = Utf8(parsed.GetXML(Engineering()));
        EXPECT_NE(expected.find("<Functions"), std::string::npos) << expected;
        // Compare the answers before the loop below, because Attribute hands out the document of
        // manager 0.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(Utf8(managers[i]->GetXML(Engineering())), expected) << "manager " << i;
        // Ids that a sequence does not register are compared too: after the first sequence, 3, 5,
        // 10 and 11 give "<no element>" on both sides, which shows that no stray entry exists.
        for (LONG id : {2, 3, 5, 10, 11})
            EXPECT_EQ(Attribute(*managers[0], id, u"Status/@enabled"), Attribute(parsed, id, u"Status/@enabled"));
    }
}
