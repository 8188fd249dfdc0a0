// UI events: double dispatch to the one matching callback operation, the
// answer handed back unchanged, the error protocol read by the raiser after
// the dispatch, and the fields each data class carries.
#include "UI/Contracts/Events/ActionEvent.h"
#include "UI/Contracts/Events/BitEnumGetEvent.h"
#include "UI/Contracts/Events/ValueEvent.h"
#include "UI/Contracts/Events/ComboBoxGetEvent.h"
#include "UI/Contracts/Events/ComboBoxSetEvent.h"
#include "UI/Contracts/Events/CommandEvent.h"
#include "UI/Contracts/Events/IUIEventCallback.h"
#include "UI/Contracts/Events/OptionGetEvent.h"
#include "UI/Contracts/Events/OptionSetEvent.h"
#include "UI/Contracts/Events/TextDataGetEvent.h"
#include "UI/Contracts/Events/ViewEvent.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Builds events the way a raiser would, sends them through Accept into a RecordingCallback, and
// then looks at both sides: the calls the callback logged and the state left in the event. The
// table from DispatchCases drives the routing test, which creates a fresh event for each run. The
// later tests build concrete events directly and read them back through their getters. Text turns
// a _bstr_t into a std::u16string so that contents are compared, with a null string read as empty.
std::u16string Text(const _bstr_t& text)
{
    // A _bstr_t that holds no string converts to a null pointer, which std::u16string must not be
    // given. The length is passed along, so the copy does not stop at an embedded null character.
    const WCHAR* chars = static_cast<const WCHAR*>(text);
    return chars ? std::u16string(chars, text.length()) : std::u16string();
}

// Records the operations called and answers `answer`; may refuse the event.
class RecordingCallback : public IUIEventCallback
{
public:
    bool answer = true;
    std::vector<std::string> calls;
    std::vector<_bstr_t> errors; // SetError with each, in order, on every call

    bool OnAction(CActionEvent& e) override { return Record("OnAction", e); }
    bool OnCommand(CCommandEvent& e) override { return Record("OnCommand", e); }
    bool OnViewActivated(CViewActivatedEvent& e) override { return Record("OnViewActivated", e); }
    bool OnViewRequest(CViewRequestEvent& e) override { return Record("OnViewRequest", e); }
    bool OnBitEnumSet(CBitEnumSetEvent& e) override { return Record("OnBitEnumSet", e); }
    bool OnComboBoxSet(CComboBoxSetEvent& e) override { return Record("OnComboBoxSet", e); }
    bool OnTextDataSet(CTextDataSetEvent& e) override { return Record("OnTextDataSet", e); }
    bool OnGenericSet(CGenericSetEvent& e) override { return Record("OnGenericSet", e); }
    bool OnOptionSet(COptionSetEvent& e) override { return Record("OnOptionSet", e); }

private:
    // Shared end of the nine overrides. It logs the operation's name, then reports the errors
    // through the base class, so one path serves each event type. The answer does not depend on
    // the errors: a callback may set an error and still return true.
    bool Record(const char* name, CUIEventBase& event)
    {
        calls.emplace_back(name);
        for (const _bstr_t& message : errors)
            event.SetError(message);
        return answer;
    }
};

// One row of the routing table: how to build the event, the number GetType must give and the
// operation Accept must reach.
struct DispatchCase
{
    const char* name;
    // A maker instead of a finished event, because the test dispatches each row once per answer
    // and no run may see state left by the one before.
    std::function<std::unique_ptr<CUIEventBase>()> make;
    int type;
    const char* callback; // null: the event answers false without a call
};

std::vector<DispatchCase> DispatchCases()
{
    // The command appears twice because its type number is a constructor argument: 42 must still
    // arrive at OnCommand, so routing follows the class and not the number. The other classes fix
    // their own number; the 100 given to the action is its action id, while its type is 4. The
    // four get events have no callback operation.
    return {
        {"text set", [] { return std::make_unique<CTextDataSetEventImpl>(1, 2, u"t", u"x", true); }, 2, "OnTextDataSet"},
        {"command", [] { return std::make_unique<CCommandEventImpl>(3, 1, 2, u"m"); }, 3, "OnCommand"},
        {"command, other type", [] { return std::make_unique<CCommandEventImpl>(42, 1, 2, u"m"); }, 42, "OnCommand"},
        {"action", [] { return std::make_unique<CActionEventImpl>(100); }, 4, "OnAction"},
        {"view request", [] { return std::make_unique<CViewRequestEventImpl>(7); }, 5, "OnViewRequest"},
        {"bit enum set", [] { return std::make_unique<CBitEnumSetEventImpl>(1, 2, u"b", 5, false); }, 9, "OnBitEnumSet"},
        {"view activated", [] { return std::make_unique<CViewActivatedEventImpl>(7); }, 10, "OnViewActivated"},
        {"generic set", [] { return std::make_unique<CGenericSetEventImpl>(1, 2, u"d", u"2026-12-13", true); }, 11,
         "OnGenericSet"},
        {"combo set", [] { return std::make_unique<CComboBoxSetEventImpl>(1, 2, u"c", CChoice(u"Bar", u"1", 0), 1); }, 7,
         "OnComboBoxSet"},
        {"option set", [] { return std::make_unique<COptionSetEventImpl>(1, 2, u"o", CChoice(u"On", u"1", 0)); }, 13,
         "OnOptionSet"},
        {"text get", [] { return std::make_unique<CTextDataGetEventImpl>(1, 2, u"t"); }, 1, nullptr},
        {"combo get", [] { return std::make_unique<CComboBoxGetEventImpl>(1, 2, u"t"); }, 6, nullptr},
        {"bit enum get", [] { return std::make_unique<CBitEnumGetEventImpl>(1, 2, u"t"); }, 8, nullptr},
        {"option get", [] { return std::make_unique<COptionGetEventImpl>(1, 2, u"t"); }, 12, nullptr},
    };
}

TEST(UIEvents, AcceptCallsTheOneMatchingOperationAndHandsItsAnswerBack)
{
    for (const DispatchCase& c : DispatchCases())
    {
        // Both answers are tried so that a fixed return value cannot pass. For the get events the
        // run with true matters most: Accept must give false although the callback would have
        // agreed.
        for (bool answer : {true, false})
        {
            RecordingCallback callback;
            callback.answer = answer;
            auto event = c.make();
            EXPECT_EQ(event->GetType(), c.type) << c.name;
            const bool accepted = event->Accept(&callback);
            if (c.callback == nullptr)
            {
                EXPECT_FALSE(accepted) << c.name;
                EXPECT_TRUE(callback.calls.empty()) << c.name;
            }
            else
            {
                EXPECT_EQ(accepted, answer) << c.name;
                EXPECT_EQ(callback.calls, std::vector<std::string>{c.callback}) << c.name;
            }
            // Without a callback there is nobody to accept the event, so the result is false
            // whatever the dispatch before it returned.
            EXPECT_FALSE(event->Accept(nullptr)) << c.name;
        }
    }
}

TEST(UIEvents, TheRaiserReadsTheLastErrorMessageAfterTheDispatch)
{
    // A row lists the messages the callback sets, in order, and what the raiser must find
    // afterwards.
    struct Case
    {
        std::vector<_bstr_t> errors;
        bool hasError;
        const char16_t* message;
    } const cases[] = {
        {{}, false, u""},
        {{_bstr_t(u"Value is out of range")}, true, u"Value is out of range"},
        {{_bstr_t(u"first"), _bstr_t(u"second")}, true, u"second"},
        {{_bstr_t(u"")}, true, u""},
    };
    // A later message replaces an earlier one, so "first" then "second" leaves "second". The row
    // with the empty message shows that HasError cannot be worked out from the text: an empty
    // message still counts as an error.
    for (const Case& c : cases)
    {
        RecordingCallback callback;
        callback.errors = c.errors;
        CTextDataSetEventImpl event(1, 2, u"tag", u"12", true);
        event.Accept(&callback);
        EXPECT_EQ(event.HasError(), c.hasError);
        EXPECT_EQ(Text(event.GetErrorMessage()), c.message);
    }
}

TEST(UIEvents, DataClassesHandBackTheirFieldsAsIndependentTexts)
{
    // Copies of a _bstr_t share one reference-counted buffer, so a write through GetBSTR would
    // show in an event that had merely copied the object. The event therefore needs a buffer of
    // its own, and its getters must hand out separate ones.
    _bstr_t tag(u"PV_UNIT");
    _bstr_t text(u"bar");
    CTextDataSetEventImpl textEvent(50001, 20003, tag, text, false);
    // Changing the raiser's buffers afterwards does not reach the event.
    tag.GetBSTR()[0] = u'X';
    text.GetBSTR()[0] = u'X';
    EXPECT_EQ(textEvent.GetViewId(), 50001);
    EXPECT_EQ(textEvent.GetControlId(), 20003);
    EXPECT_EQ(Text(textEvent.GetTag()), u"PV_UNIT");
    EXPECT_EQ(Text(textEvent.GetText()), u"bar");
    EXPECT_FALSE(textEvent.IsValid());
    // Nor does a handler that writes into a text it was given.
    _bstr_t handed = textEvent.GetTag();
    handed.GetBSTR()[0] = u'Y';
    EXPECT_EQ(Text(textEvent.GetTag()), u"PV_UNIT");

    // The type comes first, then the view id, the control id and the tag; 7 and 8 differ so that
    // swapped ids would be noticed.
    CCommandEventImpl command(3, 7, 8, u"RunMethod");
    EXPECT_EQ(command.GetViewId(), 7);
    EXPECT_EQ(command.GetControlId(), 8);
    EXPECT_EQ(Text(command.GetTag()), u"RunMethod");

    // Bit 31 is set, so the value is negative as a LONG. Casting it back to ULONG shows that all
    // 32 bits survive the round trip.
    CBitEnumSetEventImpl bits(7, 8, u"Status", static_cast<LONG>(0x80000001u), true);
    EXPECT_EQ(static_cast<ULONG>(bits.GetValue()), 0x80000001u);
    EXPECT_TRUE(bits.IsValid());
    EXPECT_EQ(Text(bits.GetTag()), u"Status");

    CGenericSetEventImpl date(7, 8, u"Date", u"2026-12-13", false);
    EXPECT_EQ(Text(date.GetValue()), u"2026-12-13");
    EXPECT_FALSE(date.IsValid());

    // The combo box event takes its index last and hands back copies of the choice.
    CChoice choice(u"mbar", u"8", 3);
    // The selected index (2) and the choice's own value (3) differ on purpose, so mixing them up
    // would fail. The tag is changed after construction, and the event must still answer "8".
    CComboBoxSetEventImpl combo(7, 8, u"Unit", choice, 2);
    choice.SetTag(u"9");
    EXPECT_EQ(combo.GetViewId(), 7);
    EXPECT_EQ(combo.GetControlId(), 8);
    EXPECT_EQ(Text(combo.GetTag()), u"Unit");
    EXPECT_EQ(combo.GetSelectedIndex(), 2);
    EXPECT_EQ(Text(combo.GetChoice().GetCaption()), u"mbar");
    EXPECT_EQ(Text(combo.GetChoice().GetTag()), u"8");
    EXPECT_EQ(combo.GetChoice().GetValue(), 3);
    EXPECT_FALSE(combo.GetChoice().IsInvalid());

    COptionSetEventImpl option(7, 8, u"Mode", CChoice(u"Fixed", u"2", 0));
    EXPECT_EQ(Text(option.GetTag()), u"Mode");
    EXPECT_EQ(Text(option.GetChoice().GetCaption()), u"Fixed");
    EXPECT_EQ(Text(option.GetChoice().GetTag()), u"2");

    EXPECT_EQ(CViewRequestEventImpl(99999).GetViewId(), 99999);
    EXPECT_EQ(CViewActivatedEventImpl(50003).GetViewId(), 50003);
}

TEST(UIEvents, AnActionStartsWithCheckState2AndTheRaiserMaySetIt)
{
    CActionEventImpl plain(100);
    EXPECT_EQ(plain.GetActionId(), 100);
    EXPECT_EQ(plain.GetCheckState(), 2);

    // A toolbar check button stores its state before dispatching.
    CActionEventImpl check(10);
    // 0 differs from the initial 2, so the check after Accept proves that the dispatch leaves the
    // stored state alone.
    check.SetCheckState(0);
    RecordingCallback callback;
    EXPECT_TRUE(check.Accept(&callback));
    EXPECT_EQ(check.GetCheckState(), 0);
    EXPECT_EQ(CActionEventImpl(11, 1).GetCheckState(), 1);
}
} // namespace
