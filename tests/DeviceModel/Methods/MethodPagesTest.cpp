// The method-page protocol and the page built-ins: answer codes, message
// expansion, the message pages (acknowledge, put_message, delay,
// display_dynamics), get_dictionary_string and the input pages
// (get_dev_var_value, get_local_var_value, select_from_list).
#include "MethodTestSupport.h"

#include "DeviceModel/Methods/BuiltInEmbedVarBase.h"
#include "DeviceModel/Methods/BuiltInMessagePages.h"
#include "DeviceModel/Parameters/MethodVariableVM.h"
#include "DeviceModel/Parameters/ParameterFactory.h"
#include "DeviceModel/Parameters/PrimitiveParameter.h"
#include "Platform/Clock.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace methodtest;
using paramtest::Text;

namespace
{

// Drives the page built-ins through the operations runner and plays the control that answers their
// pages. SetUp registers one action whose code is whatever m_body holds when a run starts, so a
// test swaps the body and starts the same action again. RunOnePage does this for a body that shows
// one page: it starts the run, answers the page, waits for the end and returns the page's XML.
// What the body threw is left in m_failure, and pages are addressed by a number that keeps
// counting across all runs of a test.
class MethodPagesTest : public MethodTest
{
protected:
    void TearDown() override
    {
        // Some tests shorten the tick to 1; the period is not part of the fixture object, so it is
        // put back here for the tests that follow.
        SetBuiltInTickPeriod(1000);
        MethodTest::TearDown();
    }
    // Runs the body as an action (no start screen) and answers its first page.
    std::string RunOnePage(std::function<void(ScriptMethod&)> body, const std::string& clicked,
                           const std::string& tag = "", const std::string& value = "")
    {
        // The body has to be in place before Start, because the registered action reads m_body on
        // the run's thread.
        m_body = std::move(body);
        auto run = Start(u"action", u"");
        // The counter goes up by one for each call, so a body that shows no page, or more than
        // one, would put the later numbers out of step.
        const std::string page = AnswerPage(++m_pages, clicked, tag, value);
        // The run is waited for before returning, so the caller can read m_failure and the
        // variables its body captured by reference.
        EXPECT_TRUE(Ends(run));
        return page;
    }
    void SetUp() override
    {
        MethodTest::SetUp();
        Add(20100, u"action", [this](ScriptMethod& m) {
            // Cleared at the start of each run, so an empty text afterwards means that this run's
            // body ended without an exception.
            m_failure.clear();
            try
            {
                m_body(m);
            }
            catch (const cancel_exception&)
            {
                // A fixed word, so that a cancelled page can be told from an error, which leaves
                // its own text. As both are caught here, the runner sees a body that ended
                // normally.
                m_failure = "cancel";
            }
            catch (const std::exception& error)
            {
                m_failure = error.what();
            }
        });
    }
    static std::string Value(IVirtualMemory& memory, ULONG id)
    {
        return paramtest::Utf8(memory.GetParameter(id)->GetEngineeringValue());
    }

    std::function<void(ScriptMethod&)> m_body;
    std::string m_failure;
    std::size_t m_pages = 0;
};

// Expansion without an environment for the index references that need none.
class Expander : public CBuiltInEmbedVarBase
{
public:
    using CBuiltInEmbedVarBase::CBuiltInEmbedVarBase;
};

} // namespace

TEST_F(MethodPagesTest, AnAnswerEndsThePageAsItsClickedAttributeSays)
{
    struct Row
    {
        const char* clicked;
        bool cancels;
    };
    // The comparison is exact: only the lower-case word cancels, while "Cancel" and an empty
    // attribute end the page like ok does.
    const Row rows[] = {{"cancel", true}, {"ok", false}, {"yes", false}, {"No", false},
                        {"Cancel", false}, {"", false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.clicked);
        RunOnePage([](ScriptMethod& m) { m.Library().acknowledge(_bstr_t(u"go on?")); }, row.clicked);
        EXPECT_EQ(row.cancels ? "cancel" : "", m_failure);
    }
}

TEST_F(MethodPagesTest, AnAnswerThatDoesNotLoadIsRefusedAndThePageKeepsWaiting)
{
    m_body = [](ScriptMethod& m) { m.Library().acknowledge(_bstr_t(u"go on?")); };
    auto run = Start(u"action", u"");
    Page(1);
    // The closing tag of MethodPage is missing, so the text is not well-formed XML. Its clicked
    // value of cancel must have no effect, which the next check proves by finding the run still
    // active.
    EXPECT_THROW(m_operations->MethodResponse(_bstr_t(u"<MethodPage><Response clicked='cancel'>")), CBaseException);
    EXPECT_TRUE(m_operations->IsMethodRunning());
    // Still page 1: the refused answer neither ended the page nor caused a new one to be sent.
    AnswerPage(1, "cancel");
    ASSERT_TRUE(Ends(run));
    EXPECT_EQ("cancel", m_failure);
}

TEST_F(MethodPagesTest, TheMessageExpandsIndexAndLocalReferencesAndKeepsEverythingElse)
{
    SetValue(m_online, 1, u"42");
    CMethodVariableVM locals(nullptr, &m_services, _bstr_t(u"MethodLocalVariables"));
    CParameterFactory factory(&locals, nullptr);
    // The local variable is found by its name, unit_text, while the id 500 serves only to set its
    // value below.
    factory.CreateStringParameter(500, _bstr_t(u"unit_text"), 81, 3);
    SetValue(locals, 500, u"kPa");
    struct Row
    {
        const char16_t* message;
        VariableIds ids;
        const char* expanded; // nullptr: "Input message is invalid!"
    };
    // A number in braces is a zero-based index into ids, and the entry there is the parameter's
    // id: with {1}, %{0} leads to parameter 1 and its value 42. A name after a bracketed part is
    // looked up among the local variables, giving kPa. Text that is not a complete reference stays
    // as it is, such as {0} without the percent sign, %{1 without the closing brace, or a doubled
    // percent sign. A complete reference that leads nowhere makes the whole message invalid.
    const Row rows[] = {
        {u"no references", {}, "no references"},
        {u"PV = %{0} %[unit]{unit_text}", {1}, "PV = 42 kPa"},
        {u"%[x]{0}", {1}, "42"},
        {u"50%% done", {}, "50%% done"},
        {u"50% of %{0}", {1}, "50% of 42"},
        {u"{0} and %{1", {1}, "{0} and %{1"},
        {u"%{-1}", {1}, nullptr},
        {u"%{1x}", {1}, nullptr},
        {u"%{}", {1}, nullptr},
        {u"%{abc}", {1}, nullptr},
        {u"%{1}", {1}, nullptr}, // beyond the list
        {u"%{0}", {}, nullptr},  // no list
        {u"%{0}", {4242}, nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(paramtest::Utf8(_bstr_t(row.message)));
        Expander expander(m_environment.get(), &locals, row.ids);
        if (row.expanded == nullptr)
        {
            EXPECT_THROW(expander.ExpandMessage(_bstr_t(row.message)), invalid_message_exception);
            continue;
        }
        EXPECT_EQ(row.expanded, paramtest::Utf8(expander.ExpandMessage(_bstr_t(row.message))));
    }
    // The index and the id are good here, but without an environment there is no device parameter
    // to read, so the expansion has to throw instead of leaving the reference in the text.
    Expander withoutEnvironment(nullptr, &locals, {1});
    EXPECT_THROW(withoutEnvironment.ExpandMessage(_bstr_t(u"%{0}")), CBaseException);
}

TEST_F(MethodPagesTest, MessagePagesCarryCaptionTextButtonsAndPresetAnswer)
{
    struct Row
    {
        const char* name;
        std::function<void(ScriptMethod&)> body;
        const char* clicked; // to end the page
        std::vector<std::string> controls;
        const char* height;
        const char* text;
        const char* preset;
    };
    // One leading line break is dropped and no more: "\nSet\nthe loop" starts at Set, while
    // "\n\nDone" keeps its second break. The heights of display_dynamics and delay fit 20 for each
    // line, 3 lines giving 60 and 2 lines giving 40; acknowledge and put_message have 100 with two
    // lines. The delay is cancelled because waiting for its ten ticks would hold up the test.
    const Row rows[] = {
        {"acknowledge", [](ScriptMethod& m) { m.Library().acknowledge(_bstr_t(u"\nSet\nthe loop")); }, "ok",
         {"FdtCaptionControl", "FdtStaticTextControl", "FdtButtonControl", "FdtButtonControl"}, "100",
         "Set\nthe loop", "ok"},
        {"put_message", [](ScriptMethod& m) { m.Library().put_message(_bstr_t(u"\n\nDone")); }, "ok",
         {"FdtCaptionControl", "FdtStaticTextControl", "FdtButtonControl"}, "100", "\nDone", "ok"},
        {"display_dynamics", [](ScriptMethod& m) { m.Library().display_dynamics(_bstr_t(u"a\nb\nc")); }, "ok",
         {"FdtCaptionControl", "FdtStaticTextControl", "FdtButtonControl"}, "60", "a\nb\nc", "ok"},
        {"delay", [](ScriptMethod& m) { m.Library().delay(10, _bstr_t(u"Wait")); }, "cancel",
         {"FdtCaptionControl", "FdtStaticTextControl", "FdtButtonControl"}, "40", "Wait\nDelay for 10 s", "cancel"},
    };
    // The label is a dictionary key, and the caption is expected to carry its translation, not the
    // key.
    m_operations->GetMethod(20100)->SetLabel(_bstr_t(u"reset_device_Label"));
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string page = RunOnePage(row.body, row.clicked);
        EXPECT_EQ(row.controls, Controls(page));
        EXPECT_EQ(Text(u"reset_device_Label"), At(page, u"//FdtCaptionControl/@label"));
        EXPECT_EQ("SingleColumnLayout", At(page, u"//GenericView/@layoutManager"));
        EXPECT_EQ(row.height, At(page, u"//OverwriteSize/@controlHeight"));
        EXPECT_EQ("static_control", At(page, u"//ControlData/@tag"));
        EXPECT_EQ(row.text, At(page, u"//ControlData/@label"));
        // The page is sent with an answer already filled in; it is cancel for delay and ok for the
        // others.
        EXPECT_EQ(row.preset, At(page, u"//Response/@clicked"));
        EXPECT_EQ("1", At(page, u"//FdtButtonControl/@groupType"));
        EXPECT_EQ(std::string(row.clicked) == "cancel" ? "cancel" : "", m_failure);
    }
}

TEST_F(MethodPagesTest, DelayCountsDownOncePerTickAndReturnsAfterTheLast)
{
    // Shortens the wait between two pages; the text shown goes on counting in seconds.
    SetBuiltInTickPeriod(1);
    bool returned = false;
    m_body = [&](ScriptMethod& m) {
        m.Library().delay(3, _bstr_t(u"Wait"));
        returned = true;
    };
    auto run = Start(u"action", u"");
    // No page is answered: a delay ends by itself, and its pages can still be fetched by number
    // afterwards.
    ASSERT_TRUE(Ends(run));
    EXPECT_TRUE(returned);
    std::vector<std::string> shown;
    for (std::size_t n = 1; n <= 3; ++n)
        shown.push_back(At(Page(n), u"//ControlData/@label"));
    // The countdown stops at 1, so a delay of 3 shows three pages and never one that says 0 s.
    EXPECT_EQ((std::vector<std::string>{"Wait\nDelay for 3 s", "Wait\nDelay for 2 s", "Wait\nDelay for 1 s"}), shown);
    EXPECT_EQ(3u, Count(m_control, 5000));

    m_body = [&](ScriptMethod& m) { m.Library().delay(0, _bstr_t(u"none")); };
    auto zero = Start(u"action", u"");
    ASSERT_TRUE(Ends(zero));
    // The control's messages add up over both runs: 3 pages from the first delay and 1 from the
    // zero delay.
    EXPECT_EQ(4u, Count(m_control, 5000)) << "a zero delay shows its page once and returns";
    EXPECT_EQ("", m_failure);
}

TEST_F(MethodPagesTest, DisplayDynamicsRefreshesWithValuesReadOnTheMethodsThreadUntilOk)
{
    SetBuiltInTickPeriod(1);
    std::thread::id methodThread;
    m_body = [&](ScriptMethod& m) {
        methodThread = std::this_thread::get_id();
        // The list {1} makes %{0} stand for parameter 1, which is therefore read again for the
        // refreshed pages.
        m.Library().display_dynamics(_bstr_t(u"Current %{0}"), {1});
    };
    auto run = Start(u"action", u"");
    Page(3); // refreshed twice at least
    EXPECT_TRUE(m_operations->IsMethodRunning());
    AnswerPage(3, "ok");
    ASSERT_TRUE(Ends(run));
    EXPECT_EQ("", m_failure);
    const auto reads = m_hart->Reads();
    // The lower bound leaves room for timing, since further refreshes may happen between fetching
    // page 3 and answering it.
    ASSERT_GE(reads.size(), 2u);
    EXPECT_EQ(1u, reads.front());
    // A refresh done on a timer's or the control's thread would show here as a different thread
    // id.
    for (const auto& thread : m_hart->ReadThreads())
        EXPECT_EQ(methodThread, thread);
}

TEST_F(MethodPagesTest, GetDictionaryStringCutsTheTextAndTellsWhetherTheKeyExists)
{
    struct Row
    {
        const char16_t* key;
        LONG maxLength;
        std::string text;
        bool defined;
    };
    // The expected text comes from the dictionary itself, so the test does not depend on the
    // language. The cut to 2 is taken in bytes of this string, which matches a cut in characters
    // as long as the label starts with two ASCII letters.
    const std::string full = Text(u"METHOD_LABEL_CANCEL");
    // The returned flag tells only whether the key exists, so a length of 0 or -1 gives an empty
    // text and still true. An unknown key yields the key behind "##", and that text is cut as
    // well: a length of 4 leaves "##no".
    const Row rows[] = {
        {u"METHOD_LABEL_CANCEL", 60, full, true},
        {u"METHOD_LABEL_CANCEL", 2, full.substr(0, 2), true},
        {u"METHOD_LABEL_CANCEL", 0, "", true},
        {u"METHOD_LABEL_CANCEL", -1, "", true},
        {u"no_such_key", 60, "##no_such_key", false},
        {u"no_such_key", 4, "##no", false},
    };
    // Called directly and not from a run, as this built-in shows no page.
    CHARTBuiltInLibrary library(_bstr_t(u""), m_environment.get());
    for (const Row& row : rows)
    {
        _bstr_t text;
        EXPECT_EQ(row.defined, library.get_dictionary_string(_bstr_t(row.key), text, row.maxLength));
        EXPECT_EQ(row.text, paramtest::Utf8(text));
    }
}

TEST_F(MethodPagesTest, GetDevVarValueWritesTheControlOfTheParametersKindAndStoresTheAnswer)
{
    struct Row
    {
        ULONG id;
        const char* control; // "" for none
        const char* answer;
        LONG status;
        // A null pointer leaves the new value unnamed: after a refusal, or when no answer was
        // given, the old value is expected instead.
        const char* stored;
    };
    // A refused answer gives status 3 and changes nothing. "TAG" comes back padded with blanks to
    // 8 characters. For parameter 6 only the status is checked, as the stored text of 1.5 is left
    // open.
    const Row rows[] = {
        {1, "FdtTextControl", "17", 0, "17"},
        {1, "FdtTextControl", "300", 3, nullptr}, // out of range: refused
        {6, "FdtTextControl", "1.5", 0, nullptr},
        {8, "FdtComboBoxControl", nullptr, 0, nullptr},
        {9, "FdtBitEnumeratedControl", nullptr, 0, nullptr},
        {10, "FdtPackedAsciiControl", "TAG", 0, "TAG     "},
        {11, "FdtTextControl", "abcdef", 3, nullptr}, // too long
        {12, "", nullptr, 0, nullptr},
        {13, "", nullptr, 0, nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.id);
        // Read before the run, as both the preset answer on the page and the value after a refusal
        // are compared with it.
        const std::string before = Value(m_online, row.id);
        // Not one of the expected results, so a call that threw before returning is noticed.
        LONG status = -1;
        const std::string tag = std::to_string(row.id);
        const std::string page = RunOnePage(
            [&](ScriptMethod& m) { status = m.Library().get_dev_var_value(_bstr_t(u""), {}, row.id); }, "ok",
            row.answer != nullptr ? tag : "", row.answer != nullptr ? row.answer : "");
        const std::vector<std::string> controls = Controls(page);
        if (*row.control != '\0')
        {
            ASSERT_EQ(4u, controls.size());
            EXPECT_EQ(row.control, controls[1]);
            // Positions in these paths count from 0, so [1] is the second child, the same control
            // as controls[1] above.
            EXPECT_EQ(tag, At(page, u"//GenericView/*[1]/@tag"));
        }
        else
        {
            EXPECT_EQ(3u, controls.size()) << "no input control, still the description";
            EXPECT_NE("", At(page, u"//ControlData/@valueType"));
        }
        EXPECT_EQ(tag, At(page, u"//Response/Value/@tag"));
        // The page carries the current value as its preset answer, so a plain ok without a new
        // value leaves the parameter as it was.
        EXPECT_EQ(before, At(page, u"//Response/Value/@value"));
        EXPECT_EQ(row.status, status);
        if (row.stored != nullptr)
        {
            EXPECT_EQ(row.stored, Value(m_online, row.id));
        }
        else if (row.status == 3 || row.answer == nullptr)
        {
            EXPECT_EQ(before, Value(m_online, row.id));
        }
    }
}

TEST_F(MethodPagesTest, GetDevVarValueLabelsWithTheExpandedMessageOrTheParametersLabel)
{
    SetValue(m_online, 1, u"7");
    // The list {1} serves the message and the last argument is the parameter to edit, so the text
    // shows the 7 of parameter 1 while the input is for parameter 2.
    std::string page = RunOnePage(
        [](ScriptMethod& m) { m.Library().get_dev_var_value(_bstr_t(u"Was %{0}, new:"), {1}, 2); }, "ok");
    EXPECT_EQ("", m_failure);
    EXPECT_EQ("Was 7, new:", At(page, u"//FdtTextControl/@label"));
    EXPECT_EQ("Was 7, new:", At(page, u"/MethodPage/ControlData/@label")) << "expanded as in the layout";

    page = RunOnePage([](ScriptMethod& m) { m.Library().get_dev_var_value(_bstr_t(u""), {}, 2); }, "ok");
    EXPECT_EQ(Text(m_online.GetParameter(2)->GetLabel()), At(page, u"//FdtTextControl/@label"));
    // Without a message the layout falls back to the parameter's label, but the page's own
    // ControlData keeps an empty label.
    EXPECT_EQ("", At(page, u"/MethodPage/ControlData/@label"));

    m_body = [](ScriptMethod& m) { m.Library().get_dev_var_value(_bstr_t(u""), {}, 4242); };
    auto run = Start(u"action", u"");
    ASSERT_TRUE(Ends(run));
    EXPECT_EQ("Parameter is unknown", m_failure) << "before any page";
    // The two pages come from the two calls above; the unknown id added none, which is why this
    // run is not started with RunOnePage.
    EXPECT_EQ(2u, Count(m_control, 5000));
}

TEST_F(MethodPagesTest, GetLocalVarValueEditsTheRunsVariable)
{
    std::string stored;
    LONG status = -1;
    auto body = [&](const char16_t* name) {
        // The name is captured by value, because the parameter of the outer function is gone by
        // the time the run calls this one.
        return [&, name](ScriptMethod& m) {
            // Both variables are created inside the body on every call, since a run begins without
            // any local variables.
            CParameterFactory factory(m.GetLocalVariables(), nullptr);
            factory.CreateNumericParameter(600, _bstr_t(u"reading"), 50);
            factory.CreateStringParameter(601, _bstr_t(u"text"), 81, 8);
            status = m.Library().get_local_var_value(_bstr_t(u"Enter"), {}, _bstr_t(name));
            IParameter* variable = m.GetLocalVariables()->GetLocalVariable(_bstr_t(name));
            // Copied while the body is still running, as the variable belongs to the run.
            stored = variable != nullptr ? paramtest::Utf8(variable->GetEngineeringValue()) : "";
        };
    };
    std::string page = RunOnePage(body(u"reading"), "ok", "600", "4.25");
    // The message has a static text control of its own here, so the input control is third, at
    // index 2, and not second as for a device parameter.
    EXPECT_EQ((std::vector<std::string>{"FdtCaptionControl", "FdtStaticTextControl", "FdtNumericControl",
                                        "FdtButtonControl", "FdtButtonControl"}),
              Controls(page));
    EXPECT_EQ(0, status);
    // Only the leading characters are compared, which leaves the number of decimals open.
    EXPECT_EQ("4.25", stored.substr(0, 4));

    page = RunOnePage(body(u"text"), "ok", "601", "abc");
    EXPECT_EQ("FdtTextControl", Controls(page)[2]);
    EXPECT_EQ(0, status);
    EXPECT_EQ("abc", stored.substr(0, 3));

    // An unknown name is no exception: the page is still shown, without an input control and with
    // the tag 0, and the call then answers 3. This differs from an unknown device parameter, which
    // fails before its page.
    page = RunOnePage(body(u"missing"), "ok");
    EXPECT_EQ((std::vector<std::string>{"FdtCaptionControl", "FdtStaticTextControl", "FdtButtonControl",
                                        "FdtButtonControl"}),
              Controls(page));
    EXPECT_EQ("0", At(page, u"//Response/Value/@tag"));
    EXPECT_EQ(3, status);
}

TEST_F(MethodPagesTest, SelectFromListOffersTheNonEmptyItemsAndAnswersTheChosenIndex)
{
    struct Row
    {
        const char16_t* list;
        std::vector<std::string> choices;
        const char* answer;
        const char* result; // index, or the failure
    };
    // Empty items are dropped before the indexes are given out, so in "a;;b;" the item b has index
    // 1. Blanks are kept. Without an answer the result is 0, even for an empty list. The answer
    // 99999999999 consists of digits only but exceeds 4294967295, the largest 32-bit value, so it
    // fails on range and not on format.
    const Row rows[] = {
        {u"a;b;c", {"a", "b", "c"}, "2", "2"},
        {u"a;;b;", {"a", "b"}, nullptr, "0"},
        {u" x ", {" x "}, "0", "0"},
        {u"", {}, nullptr, "0"},
        {u"a;b", {"a", "b"}, "-1", "Input format is not valid"},
        {u"a;b", {"a", "b"}, "", "Input is empty"},
        {u"a;b", {"a", "b"}, "99999999999", "Value is out of range"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(paramtest::Utf8(_bstr_t(row.list)));
        // A value that no row expects, so an index of 0 has to come from the built-in.
        ULONG index = 4711;
        const std::string page = RunOnePage(
            [&](ScriptMethod& m) { index = m.Library().select_from_list(_bstr_t(u"Pick\none"), {}, _bstr_t(row.list)); },
            "ok", row.answer != nullptr ? "user_selection" : "", row.answer != nullptr ? row.answer : "");
        std::vector<std::string> choices;
        // Walks the choices until a position has no caption. That is a reliable end, since empty
        // items are never offered; i starts at 1, so the zero-based position is i - 1.
        for (int i = 1;; ++i)
        {
            const std::string path = "//Choice[" + std::to_string(i - 1) + "]";
            const std::string caption = At(page, _bstr_t((path + "/@caption").c_str()));
            if (caption.empty())
                break;
            EXPECT_EQ(std::to_string(i - 1), At(page, _bstr_t((path + "/@tag").c_str())));
            choices.push_back(caption);
        }
        EXPECT_EQ(row.choices, choices);
        // The prompt "Pick\none" has two lines, hence 2.
        EXPECT_EQ("2", At(page, u"//OverwriteLabelLines/@labelLines"));
        // The first character tells the two kinds of result apart, as none of the failure texts
        // begins with a digit.
        if (std::isdigit(static_cast<unsigned char>(row.result[0])))
        {
            EXPECT_EQ(std::stoul(row.result), index);
        }
        else
        {
            EXPECT_EQ(row.result, m_failure);
        }
    }
    RunOnePage([&](ScriptMethod& m) { m.Library().select_from_list(_bstr_t(u"Pick"), {}, _bstr_t(u"a")); }, "cancel");
    EXPECT_EQ("cancel", m_failure);
}

TEST_F(MethodPagesTest, DelayTicksOnThePlatformClockOneSecondApart)
{
    Kr70ManualClock clock;
    // Installed before the run starts, so that the first wait of the delay is already on the
    // manual clock.
    Kr70SetClock(&clock);
    // Declared after the clock and so destroyed before it: the default clock is back before the
    // manual one goes away, also when an assertion leaves the test early.
    struct Restore
    {
        ~Restore() { Kr70SetClock(nullptr); }
    } restore;
    m_body = [](ScriptMethod& m) { m.Library().delay(2, _bstr_t(u"Wait")); };
    auto run = Start(u"action", u"");
    EXPECT_EQ("Wait\nDelay for 2 s", At(Page(1), u"//ControlData/@label"));
    // The page is sent before the method begins to wait. Moving the clock earlier could miss that
    // wait, and the delay would then never end.
    ASSERT_TRUE(Kr70ManualClock::WaitForTimedWaiters(1));
    clock.Advance(1000);
    EXPECT_EQ("Wait\nDelay for 1 s", At(Page(2), u"//ControlData/@label"));
    EXPECT_TRUE(m_operations->IsMethodRunning());
    // The second tick is a new wait, so the same care is needed again before the clock moves.
    ASSERT_TRUE(Kr70ManualClock::WaitForTimedWaiters(1));
    clock.Advance(1000);
    ASSERT_TRUE(Ends(run));
    // Two seconds take two pages and two steps of 1000, and the end of the second step returns
    // without another page.
    EXPECT_EQ(2u, Count(m_control, 5000));
}
