// The UI service over the transmitter's memories: values typed by the user
// with their audit events and refusal texts, control data with its
// description kind, the builder replacement, the pre-edit and post-edit
// actions, and the layout-file variant with a file of ours and without one.
#include "UIServiceDoubles.h"

#include "DeviceModel/Parameters/NumericParameters.h"
#include "DeviceModel/UI/ParameterDescriptionBuilder.h"
#include "DeviceModel/UI/UIService.h"
#include "DtmSpecific/TransmitterModelFixture.h"
#include "Framework/LanguageSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace uitest;

namespace
{
using Strings = std::vector<std::string>;

// A float parameter that refuses every text without saying why.
class SilentRefusal : public CFloatParameter
{
public:
    using CFloatParameter::CFloatParameter;
    // The error text is left as the caller passed it, so the service has to supply a message of
    // its own.
    bool SetFromEngineeringValue(const _bstr_t&, _bstr_t&) override { return false; }
};

class UIService : public transmittertest::TransmitterMemories
{
protected:
    void SetUp() override
    {
        TransmitterMemories::SetUp();
        BuildBoth();
        // Memory 2 is the online one. It stays selected in the registry while many tests ask for
        // kind 1, so those answers show that the kind in the call decides and not the selection.
        m_registry.SelectMemoryById(2);
    }
    // A layout-file service; an empty path names a file that does not exist.
    std::unique_ptr<CUIService> FileService(const std::string& content)
    {
        // With empty content only the path is formed and nothing is written, so loading fails.
        // Otherwise the file is created before the service that reads it.
        const std::string path = content.empty() ? m_folder.File("missing.xml")
                                                 : m_folder.WriteFile("Layout.xml", content).string();
        // The service receives plain pointers to members of the fixture. Tests hold it in a local
        // variable, so it is destroyed before the objects it points to.
        return std::make_unique<CUIService>(&m_registry, &m_services, &m_frame, &m_audit, &m_methods,
                                            Text(path.c_str()));
    }
    static std::string T(const char* key) { return Utf8(GetText(Text(key))); }

    testsupport::TempFolder m_folder;
    RecordingAudit m_audit;
    RecordingNotification m_frame;
    StandInMethods m_methods;
};

// Three elements cover the lookup: two share one ProgID and differ in hide, so it shows which is
// taken, and the third has no progId and serves as the default. A label in braces is a dictionary
// key; the lone "{" is not and must survive as it stands.
const char kLayoutFile[] =
    "<Layouts>"
    "<UILayoutDescription progId='KR70OnlineUI.UICtrl'><NavigationArea hide='0'>"
    "<Entry label='{process_variables}' assignedApplicationViewId='1' tag='RootItem'/></NavigationArea>"
    "<ApplicationArea><GenericView viewId='1' layoutManager='SingleColumnLayout'>"
    "<FdtCaptionControl label='{'/><FdtNumericControl tag='21'/></GenericView></ApplicationArea>"
    "</UILayoutDescription>"
    "<UILayoutDescription progId='KR70OnlineUI.UICtrl'><NavigationArea hide='1'/></UILayoutDescription>"
    "<UILayoutDescription><NavigationArea hide='0'><Entry label='Default' assignedApplicationViewId='2'/>"
    "</NavigationArea></UILayoutDescription>"
    "</Layouts>";
} // namespace

// A typed value is no audit event: an offline one is noted as an edit of
// the working copy (audited when a commit changes the data set), an online
// one is stored as it is, no edit of the working copy (its write is audited
// by the DTM, from the device's value).
TEST_F(UIService, AnAcceptedValueIsNotedAsAnEditOfItsOwnMemoryOnly)
{
    auto service = FileService(kLayoutFile);
    // The edit must be open before the value is typed, since the value is meant to land in the
    // working copy.
    m_offline.BeginEdit();
    const std::string before = Utf8(m_offline.GetParameter(21)->GetEngineeringValue());
    EXPECT_EQ("", Utf8(service->SetEngineeringValue(1, 21, _bstr_t(u"2.5"))));
    const std::string after = Utf8(m_offline.GetParameter(21)->GetEngineeringValue());
    // If the parameter already held 2.5, a missing edit would go unnoticed by the later
    // comparisons.
    ASSERT_NE(before, after);
    EXPECT_TRUE(m_audit.events.empty());
    // Taking the edits also empties the list, which is why the second call finds none.
    const EditedValues edits = m_offline.TakeEditedValues();
    ASSERT_EQ(1u, edits.size());
    EXPECT_EQ(21u, edits[0].first);
    EXPECT_TRUE(m_offline.TakeEditedValues().empty());
    // The online memory was not touched.
    EXPECT_NE(after, Utf8(m_online.GetParameter(21)->GetEngineeringValue()));

    // No edit is opened for the online memory; the value is stored at once, and the list taken
    // from the offline memory stays empty.
    EXPECT_EQ("", Utf8(service->SetEngineeringValue(2, 21, _bstr_t(u"4"))));
    EXPECT_NE(Utf8(m_online.GetParameter(21)->GetEngineeringValue()),
              Utf8(m_offline.GetParameter(21)->GetEngineeringValue()));
    // The engineering value is a formatted text, so it is compared as a number.
    EXPECT_EQ(4.0, std::stod(Utf8(m_online.GetParameter(21)->GetEngineeringValue())));
    EXPECT_TRUE(m_offline.TakeEditedValues().empty());
    EXPECT_TRUE(m_audit.events.empty());
}

TEST_F(UIService, RefusedAndUnknownValuesAreAnsweredWithTheirTexts)
{
    auto service = FileService(kLayoutFile);
    m_offline.RegisterParameter(new SilentRefusal(DescribeParameter(900, _bstr_t(u"silent")), &m_offline), 900);
    _bstr_t parameterMessage;
    // Asking the parameter directly gives the refusal text the service is expected to pass on
    // unchanged. The value 250 lies above the maximum of parameter 97.
    m_offline.GetParameter(97)->SetFromEngineeringValue(_bstr_t(u"250"), parameterMessage);
    ASSERT_GT(parameterMessage.length(), 0u);
    struct Case
    {
        const char* what;
        LONG kind;
        LONG id;
        const char* value;
        std::string error;
    };
    // A refusal is an answer, not an exception: the parameter's own text comes first, then a
    // general one if it gave none. An unknown parameter and an unknown memory have different
    // texts, and kind 0 names no memory.
    const std::vector<Case> cases = {
        {"out of range", 1, 97, "250", Utf8(parameterMessage)},
        {"refused without a message", 1, 900, "1", T("UISERVICE_UNKNOWN_FAIL")},
        {"unknown parameter", 2, 4711, "1", T("UISERVICE_NONEXISTENT_PARAM")},
        {"unknown memory", 0, 21, "1", T("UISERVICE_UNKNOWN_ERROR")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.error, Utf8(service->SetEngineeringValue(c.kind, c.id, Text(c.value))));
    }
    EXPECT_TRUE(m_audit.events.empty());
    // The entry may stand anywhere among those already logged, so the whole log is searched.
    bool logged = false;
    for (const transmittertest::LoggedEntry& entry : m_log.Entries())
        logged = logged || entry.details == "ParameterID: 4711";
    EXPECT_TRUE(logged);
    // Unlike setting a value, which answers an unknown memory with a text, asking for view data or
    // a description raises an exception.
    EXPECT_THROW(service->GetViewData(0, _bstr_t(u"<ListOfControls/>")), std::exception);
    EXPECT_THROW(service->GetParameterDescription(3, 21), std::exception);
}

TEST_F(UIService, DescriptionsCarryTheirKindAndSurviveAReplacedBuilder)
{
    auto service = FileService(kLayoutFile);
    LONG kind = -1;
    EXPECT_EQ("21", Attribute(service->GetParameterDescription(1, 21, &kind), "/ControlData", "tag"));
    EXPECT_EQ(0, kind);
    // A null pointer does not mean that the kind is unwanted: this overload then answers with the
    // empty element. Callers without interest in the kind use the two-argument call below.
    EXPECT_EQ("<ControlData />", Utf8(service->GetParameterDescription(1, 21, nullptr)));
    EXPECT_EQ("14", Attribute(service->GetParameterDescription(2, 14), "/ControlData", "tag"));

    // A builder without the kind-returning operation.
    class Plain : public IParameterDescriptionBuilder
    {
    public:
        // The fixed tag makes it visible which answers come from this builder.
        _bstr_t GetParameterDescription(ULONG, bool) override { return _bstr_t(u"<ControlData tag='plain'/>"); }
        void SetMemory(IVirtualMemory*) override {}
        void SetCyclicInterval(LONG) override {}
    };
    // The service takes ownership of the new builder, and the test never deletes it. The view
    // builder must switch to it too, or the view data below would still use the old one.
    service->SetParameterDescriptionBuilder(new Plain);
    // Resetting the variable makes sure that the 5 comes from this call and is not left over from
    // an earlier one.
    kind = -1;
    // The kind-returning call cannot be served by this builder and yields kind 5 with the empty
    // element, while the view data still works through the plain operation.
    EXPECT_EQ("<ControlData />", Utf8(service->GetParameterDescription(1, 21, &kind)));
    EXPECT_EQ(5, kind);
    EXPECT_EQ((Strings{"plain"}), Values(service->GetViewData(1, _bstr_t(u"<ListOfControls><Control tag='21'/>"
                                                                          u"</ListOfControls>")),
                                         "/ViewData/ControlData", "tag"));

    // Without a builder the view builder keeps no pointer to the destroyed one.
    service->SetParameterDescriptionBuilder(nullptr);
    EXPECT_EQ("<ControlData />", Utf8(service->GetParameterDescription(1, 21)));
    // The listed control still gets its one ControlData element, even with no builder to fill it.
    EXPECT_EQ(1, Count(service->GetViewData(1, _bstr_t(u"<ListOfControls><Control tag='21'/></ListOfControls>")),
                       "/ViewData/ControlData"));
}

TEST_F(UIService, PreEditActionsRunForTheParametersOfTheViewOrList)
{
    auto service = FileService(kLayoutFile);
    RecordingRunner runner;
    // Each action id ends in the id of its parameter, so the recorded list shows directly whose
    // action ran and in what order.
    m_offline.GetPrimitiveParameter(20)->SetPreEditAction(20020, &runner);
    m_offline.GetPrimitiveParameter(21)->SetPreEditAction(20021, &runner);
    m_offline.GetPrimitiveParameter(22)->SetPreEditAction(20022, &runner);
    // View 7 mixes two parameters with a button whose tag is no number, and parameter 22 sits in
    // view 8.
    const _bstr_t layout = Text("<UILayoutDescription><ApplicationArea><GenericView viewId='7'>"
                                "<FdtNumericControl tag='20'/><FdtButtonControl tag='cancel'/>"
                                "<FdtNumericControl tag='21'/></GenericView><GenericView viewId='8'>"
                                "<FdtNumericControl tag='22'/></GenericView></ApplicationArea></UILayoutDescription>");
    // Only view 7 is walked, in document order: 20, then 21. The "cancel" tag is passed over and
    // 22 is left alone.
    service->ExecutePreEditActions(1, layout, 7);
    EXPECT_EQ((std::vector<ULONG>{20020, 20021}), runner.methods);

    runner.methods.clear();
    const size_t entries = m_log.Entries().size();
    // A view id that the layout lacks is no error, so nothing runs and the log does not grow.
    service->ExecutePreEditActions(1, layout, 9);
    EXPECT_TRUE(runner.methods.empty());
    EXPECT_EQ(entries, m_log.Entries().size());

    // The list form has no view id. A tag that is not a number and a missing tag are skipped, and
    // the rest run in list order, 22 before 20.
    service->ExecutePreEditActions(
        1, Text("<ListOfControls><Control tag='22'/><Control tag='x'/><Control/><Control tag='20'/></ListOfControls>"));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<ULONG>{20022, 20020}), runner.methods);

    // Text that is no XML is logged, not raised.
    service->ExecutePreEditActions(1, _bstr_t(u"<ListOfControls"));
    service->ExecutePreEditActions(1, _bstr_t(u"<UILayoutDescription"), 7);
    // The recorder was not cleared since the previous check, so an unchanged list proves that
    // neither broken text ran an action.
    EXPECT_EQ((std::vector<ULONG>{20022, 20020}), runner.methods);

    runner.methods.clear();
    // Parameter 21 still has its pre-edit action 20021, so a mix-up of the two actions would be
    // recorded as the wrong id.
    m_offline.GetPrimitiveParameter(21)->SetPostEditAction(20031, &runner);
    service->ExecutePostEditAction(1, 21);
    // An unknown parameter is passed over quietly, whereas the unknown memory 5 below raises an
    // exception.
    service->ExecutePostEditAction(1, 4711);
    EXPECT_EQ((std::vector<ULONG>{20031}), runner.methods);
    EXPECT_THROW(service->ExecutePostEditAction(5, 21), std::exception);
}

TEST_F(UIService, ALayoutFileServesEachControlItsElement)
{
    auto service = FileService(kLayoutFile);
    EXPECT_TRUE(m_frame.errors.empty());
    CUserInfo user;
    struct Case
    {
        const char* progId;
        const char* hide;
        const char* firstLabel;
    };
    // The ProgID must match an element exactly; otherwise the element without a progId answers.
    // For two matching elements the first wins, so hide is "0" and not "1".
    const std::vector<Case> cases = {
        {"KR70OnlineUI.UICtrl", "0", ""},  // the first of two elements for the control
        {"KR70OfflineUI.UICtrl", "0", "Default"},
        {"kr70onlineui.uictrl", "0", "Default"}, // letter case counts
        {"x' or '1'='1", "0", "Default"},        // a ProgID is compared, never queried
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.progId);
        const _bstr_t layout = service->GetLayoutDescription(&user, Text(c.progId), 1);
        EXPECT_EQ(c.hide, Attribute(layout, "/UILayoutDescription/NavigationArea", "hide"));
        // An empty label in the table skips this check. The online layout's label is translated
        // and is compared after the loop.
        if (*c.firstLabel != 0)
        {
            EXPECT_EQ(c.firstLabel, Attribute(layout, "//Entry", "label"));
        }
    }
    const _bstr_t online = service->GetLayoutDescription(&user, _bstr_t(u"KR70OnlineUI.UICtrl"), 2);
    EXPECT_EQ("KR70OnlineUI.UICtrl", Attribute(online, "/UILayoutDescription", "progId"));
    // The braces are gone and the key is replaced by the text of the current language.
    EXPECT_EQ(T("process_variables"), Attribute(online, "//Entry", "label"));
    EXPECT_EQ("{", Attribute(online, "//FdtCaptionControl", "label"));
    // One-view layouts are empty, and so is the view data by view id.
    EXPECT_EQ("<UILayoutDescription />", Utf8(service->GetLayoutDescription(&user, _bstr_t(u"KR70OnlineUI.UICtrl"), 2, 1)));
    // The root element is still there, but it has no children.
    EXPECT_EQ(0, Count(service->GetViewData(&user, _bstr_t(u"KR70OnlineUI.UICtrl"), 2, 1), "/ViewData/*"));

    // This file is well formed but offers no default element either, so the lookup ends at the
    // empty layout.
    auto empty = FileService("<Layouts/>");
    EXPECT_EQ("<UILayoutDescription />", Utf8(empty->GetLayoutDescription(&user, _bstr_t(u"KR70OnlineUI.UICtrl"), 2)));
}

TEST_F(UIService, AMissingLayoutFileIsReportedOnceAndLeavesEveryAnswerEmpty)
{
    auto service = FileService("");
    // No call has been made yet, so the error was signalled while the service was being
    // constructed.
    ASSERT_EQ(1u, m_frame.errors.size());
    EXPECT_EQ("Error Loading UI Description! DTM's User Interfaces won't work!", m_frame.errors[0]);
    CUserInfo user;
    for (const char* progId : {"KR70OnlineUI.UICtrl", "KR70OfflineUI.UICtrl"})
        EXPECT_EQ("<UILayoutDescription />", Utf8(service->GetLayoutDescription(&user, Text(progId), 2)));
    EXPECT_EQ("<ViewData />", Utf8(service->GetViewData(2, _bstr_t(u"<ListOfControls><Control tag='21'/>"
                                                                     u"</ListOfControls>"))));
    EXPECT_EQ("<ViewData />", Utf8(service->GetViewData(&user, _bstr_t(u"KR70OnlineUI.UICtrl"), 2, 1)));
    // Starting from -1 shows that the kind is written even without a layout: 5, the same as for a
    // builder that cannot return kinds.
    LONG kind = -1;
    EXPECT_EQ("<ControlData />", Utf8(service->GetParameterDescription(2, 21, &kind)));
    EXPECT_EQ(5, kind);
    EXPECT_EQ("<ControlData />", Utf8(service->GetParameterDescription(2, 21)));
    // The setter must cope with the state after the failed load.
    service->SetCyclicInterval(10);
    // None of the requests above signalled the failure a second time.
    EXPECT_EQ(1u, m_frame.errors.size());
    // Values are still set.
    EXPECT_EQ("", Utf8(service->SetEngineeringValue(2, 21, _bstr_t(u"3"))));
}

TEST_F(UIService, TheFramesThreadAndTheWorkerEachGetTheirOwnMemorysData)
{
    // The controls ask on the frame's thread while the DTM worker asks for
    // the pre-edit page's view data: neither answer may come from the other's memory.
    auto service = FileService(kLayoutFile);
    _bstr_t error;
    // Both memories get their values before the thread starts, and they differ, so an answer from
    // the wrong memory is recognised by its number.
    ASSERT_TRUE(m_online.GetParameter(21)->SetFromEngineeringValue(_bstr_t(u"7.5"), error));
    ASSERT_TRUE(m_offline.GetParameter(21)->SetFromEngineeringValue(_bstr_t(u"2.5"), error));
    const _bstr_t list(u"<ListOfControls><Control tag='21'/><Control tag='34'/></ListOfControls>");
    // Both threads add to this counter, so it has to be atomic.
    std::atomic<int> wrong{0};
    auto ask = [&](LONG kind, double expected) {
        for (int n = 0; n < 40; ++n)
        {
            const std::string value = Attribute(service->GetViewData(kind, list), "//ControlData[@tag='21']", "value");
            if (value == "<none>" || std::stod(value) != expected)
                ++wrong;
            const std::string single = Attribute(service->GetParameterDescription(kind, 21), "/ControlData", "value");
            if (single == "<none>" || std::stod(single) != expected)
                ++wrong;
        }
    };
    // The worker asks for the offline memory, kind 1, while the test's own thread asks for the
    // online one at the same time.
    std::thread worker(ask, 1, 2.5);
    ask(2, 7.5);
    // The lambda holds the service, the list and the counter by reference, so the worker must
    // finish before the count is read and these locals go away.
    worker.join();
    EXPECT_EQ(0, wrong.load());
}
