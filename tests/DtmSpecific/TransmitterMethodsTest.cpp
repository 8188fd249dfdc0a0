// The transmitter's device methods against the simulated KR70 through the
// real HART stack, with a scripted operator answering the method pages from
// the test's thread: what each method shows, which commands reach the device
// with which data, which abort methods run, and how response codes, device
// status and cancels end a run.
#include "Dtm/DeviceModel/IParameterBufferAdministration.h"
#include "Dtm/DeviceModel/IValueWrapper.h"
#include "Dtm/DeviceModel/CommunicationRequest.h"
#include "DeviceModel/Methods/MethodStore.h"
#include "DtmSpecific/MenuTable.h"
#include "DtmSpecific/MethodInitializer.h"
#include "DtmSpecific/MethodSteps.h"
#include "DeviceModel/Parameters/ValueWrapper.h"
#include "Framework/BinaryBuffer.h"
#include "Platform/WideText.h"
#include "TransmitterMethodRoad.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace kr70::transmitter;
using namespace transmittertest;

namespace
{
using Strings = std::vector<std::string>;

// Gives the text of a method's opening page: the help text, a blank line, then the common note. A
// null key stands for a method without help of its own and selects the fallback text, as menu_zero
// and menu_span expect, so a null must never be passed to PageText itself.
std::string StartScreen(const char* helpKey)
{
    return PageText(helpKey != nullptr ? helpKey : "METHOD_START_NO_HELP_AVAILABLE") + "\n\n" +
           PageText("METHOD_START_SCREEN_NOTE");
}

// Builds the page that shows a response code to the operator as label, colon and description.
// Tests compare whole messages with it, so a change in the separator here breaks the checks on
// codes 3 and 7 together.
std::string ResponseText(const char* descriptionKey)
{
    return PageText("DISPLAY_RESPONSE_STATUS") + ": " + PageText(descriptionKey);
}

// Reads four bytes from position at as a HART float, most significant byte first. The bytes 40 80
// 00 00 give the bits 0x40800000 and so 4.0f. A payload that is too short throws from at() instead
// of yielding a wrong number.
float FloatOf(const std::vector<std::uint8_t>& data, std::size_t at = 0)
{
    // Each byte is widened to 32 bits before the shift, since a plain byte would be promoted to a
    // signed int and a top byte of 0x80 or more would be shifted into the sign bit.
    const std::uint32_t bits = (std::uint32_t(data.at(at)) << 24) | (std::uint32_t(data.at(at + 1)) << 16) |
                               (std::uint32_t(data.at(at + 2)) << 8) | std::uint32_t(data.at(at + 3));
    float value = 0;
    // The bits are copied rather than cast through a pointer, because reading an integer object as
    // a float breaks the language's aliasing rules.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Command number and, for commands 40, 45 and 46, the current they carried.
std::vector<std::pair<int, float>> CurrentCommands(MethodRoad& road)
{
    // Keeps the order in which the device received the requests, so a test can compare a whole run
    // at once. A request of another command, or one with fewer than four data bytes, is paired
    // with 0.0f and never reaches FloatOf.
    std::vector<std::pair<int, float>> commands;
    for (const hartsim::RequestFrame& request : road.Requests())
        commands.emplace_back(request.command, request.data.size() >= 4 && (request.command == 40 ||
                                                                             request.command == 45 ||
                                                                             request.command == 46)
                                                   ? FloatOf(request.data)
                                                   : 0.0f);
    return commands;
}

// Answers a selection page with OK and the zero-based position of the choice, passed as text. In
// the DAC trim 0 confirms the meter reading and 1 rejects it; in the loop test 0 is 4 mA, 1 is 20
// mA, 2 asks for another value and 3 ends.
PageAnswer Select(int index)
{
    return {"ok", {{"user_selection", std::to_string(index)}}};
}

// Answers an edit page with OK and one changed value. The tag must be the key under which the page
// lists that value, so the same kind of key is used to look into a page's values, as in
// values.at("1").
PageAnswer Enter(const std::string& tag, const std::string& value)
{
    return {"ok", {{tag, value}}};
}

// Carries no values, so nothing typed on the page can reach the method along with the cancel.
const PageAnswer kCancel{"cancel", {}};

bool Contains(const Strings& messages, const std::string& message)
{
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

// GoogleTest builds a new fixture for each test, so no device state, script or log passes from one
// test to the next. Within one test the rows of a loop do share the road, which is why many loops
// put the device back before they run a method.
class TransmitterMethods : public ::testing::Test
{
protected:
    MethodRoad m_road;
};

// ---- registration ----------------------------------------------------------------------------------

TEST_F(TransmitterMethods, TheStoreHoldsTheSeventeenMethodsWithTheirNamesAndKeys)
{
    CMethodStore& store = *m_road.operations->GetMethodStore();
    // The total is pinned as well as the single rows: the loop below would not notice a method in
    // the store that has no row in the table.
    EXPECT_EQ(store.GetCount(), 17u);
    for (const MethodRow& row : MethodRows())
    {
        IMethod* method = store.GetMethod(row.id);
        ASSERT_NE(method, nullptr) << row.name;
        EXPECT_EQ(WideToUtf8(static_cast<const WCHAR*>(method->GetName())), row.name);
        EXPECT_EQ(WideToUtf8(static_cast<const WCHAR*>(method->GetLabel())), row.label);
        // A row without help is expected to give empty help text here; the fallback sentence is
        // added on the start screen and is not part of the method.
        EXPECT_EQ(WideToUtf8(static_cast<const WCHAR*>(method->GetHelp())), row.help != nullptr ? row.help : "")
            << row.name;
        // Lookup by name must give the same object as lookup by id, not merely another method with
        // equal texts.
        EXPECT_EQ(m_road.operations->GetMethodByName(_bstr_t(row.name)), method) << row.name;
    }
    EXPECT_TRUE(m_road.road.log.Errors().empty());
}

// Walks one menu depth first: its own method entries, then those of each child menu by recursion.
// Names are appended as they come, so a method that stands in two menus is listed twice and
// counted twice.
void CollectMethodItems(const MenuRow& menu, std::vector<std::string>& names)
{
    for (const MenuEntryRow& entry : menu.entries)
        if (entry.kind == MenuEntryRow::Kind::Method)
            names.push_back(entry.text);
    for (const MenuRow& child : menu.children)
        CollectMethodItems(child, names);
}

TEST_F(TransmitterMethods, EveryMethodItemOfTheMenusReachesTheMethodOfItsName)
{
    std::vector<std::string> names;
    for (const MenuTree& tree : MenuTrees())
        for (const MenuRow& menu : tree.menus)
            CollectMethodItems(menu, names);
    // Fixes the number of items found. Without it an empty result from the walk would let the loop
    // below pass without checking a single name.
    EXPECT_EQ(names.size(), 12u);
    for (const std::string& name : names)
    {
        IMethod* method = m_road.operations->GetMethodByName(_bstr_t(name.c_str()));
        ASSERT_NE(method, nullptr) << name;
        EXPECT_EQ(WideToUtf8(static_cast<const WCHAR*>(method->GetName())), name);
    }
}

TEST(TransmitterMethodRegistration, WithoutAMethodStoreOneErrorIsLoggedAndNothingIsRegistered)
{
    RecordingLogger log;
    // Every argument is null, so the initializer finds no store to register in. It must report
    // this through the log and return normally, not throw or go on to the single methods.
    CHARTMethodEnvironment environment(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NO_THROW(CMethodInitializer(&environment).Initialize());
    const std::vector<LoggedEntry> errors = log.Errors();
    ASSERT_EQ(errors.size(), 1u);
    // Message and details are searched as one text, so the test does not depend on which of the
    // two fields carries the sentence.
    EXPECT_NE((errors[0].message + errors[0].details).find("No Method Store available"), std::string::npos)
        << errors[0].message << " / " << errors[0].details;
    EXPECT_NE(errors[0].position.find("CMethodInitializer::Initialize"), std::string::npos);
}

// ---- zero, span and resets -------------------------------------------------------------------------

TEST_F(TransmitterMethods, MenuZeroShowsItsStartScreenConfirmsSendsCommand37AndReportsSuccess)
{
    ASSERT_TRUE(m_road.Run("menu_zero")); // ends with notification 5001
    EXPECT_EQ(m_road.Messages(), (Strings{StartScreen(nullptr), PageText("menu_zero_1"), PageText("successful")}));
    EXPECT_EQ(m_road.Commands(), std::vector<int>{37});
    // Command 37 makes the present pressure the zero point, so the request has nothing to carry
    // and its data must be empty.
    EXPECT_TRUE(m_road.Requests().at(0).data.empty());
    // The confirmation offers OK and Cancel, the result page only OK.
    EXPECT_EQ(m_road.Pages().at(1).buttons, (Strings{"ok", "cancel"}));
    EXPECT_EQ(m_road.Pages().at(2).buttons, Strings{"ok"});
}

struct ConfirmCase
{
    const char* method;
    // Null where the method has no help of its own; StartScreen then expects the fallback text.
    const char* help;
    const char* confirmation;
    int command;
};

TEST_F(TransmitterMethods, EachConfirmedActionSendsItsOneCommandAndReportsSuccess)
{
    const ConfirmCase cases[] = {
        {"m_set_pv_zero", "m_set_pv_zero_Help", "m_set_pv_zero_1", 43},
        {"menu_span", nullptr, "menu_span_1", 36},
        {"menu_zero", nullptr, "menu_zero_1", 37},
        {"reset_device", "reset_device_Help", "reset_device_1", 42},
        {"reset_device_flag", "reset_device_flag_Help", "reset_device_flag_1", 38},
    };
    // All rows use the same road, yet each expects just its own three pages and its own command.
    // This holds only as long as Messages() and Commands() cover the latest run and not the ones
    // before it.
    for (const ConfirmCase& row : cases)
    {
        SCOPED_TRACE(row.method);
        m_road.road.device->SetNumber("applied_pressure", 10.0); // far from the range values
        m_road.road.device->SetNumber("sensor_offset", 0.0);     // no zero left by the row before
        ASSERT_TRUE(m_road.Run(row.method));
        EXPECT_EQ(m_road.Messages(),
                  (Strings{StartScreen(row.help), PageText(row.confirmation), PageText("successful")}));
        EXPECT_EQ(m_road.Commands(), std::vector<int>{row.command});
    }
}

TEST_F(TransmitterMethods, AResponseCodeHandedBackIsShownInsteadOfSuccess)
{
    m_road.road.device->SetWriteProtected(true); // code 7, which no default mask aborts
    ASSERT_TRUE(m_road.Run("m_set_pv_zero"));
    // The confirmed command is still sent; it is the third page that changes, from "successful" to
    // the description of the code. The method ends normally here, unlike with the replies in the
    // next test, which abort it.
    EXPECT_EQ(m_road.Messages(), (Strings{StartScreen("m_set_pv_zero_Help"), PageText("m_set_pv_zero_1"),
                                          ResponseText("in_write_protect_mode")}));
    EXPECT_EQ(m_road.Commands(), std::vector<int>{43});
}

// A reply that the default masks turn into an abort ends the method with a
// page that names the command and the reason, never silently and never with
// "successful".
TEST_F(TransmitterMethods, AnAbortingReplyIsShownWithTheCommandAndItsReason)
{
    struct Row
    {
        const char* name;
        hartsim::InjectedFault fault;
        const char* reason; // part of the page's text
    };
    // In HART the top bit of the first status byte tells a communication error from a response
    // code: 64 has it clear and is a code, 0x88 has it set and is an error summary. The last row
    // leaves that byte alone and sets 0x80 in the second byte, the device status, where it means a
    // malfunction.
    const Row rows[] = {
        {"response code 64", {hartsim::FaultKind::ResponseCode, 37, 1, 64}, "response code 64"},
        {"device's communication error", {hartsim::FaultKind::ResponseCode, 37, 1, 0x88}, "communication error"},
        {"device status 0x80", {hartsim::FaultKind::DeviceStatus, 37, 1, 0x80}, "malfunction"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The fault is set before the run because the method sends its command from inside Run.
        // Asserting on it keeps a rejected fault from looking like a method that failed to abort.
        ASSERT_TRUE(m_road.road.device->InjectFault(row.fault));
        ASSERT_TRUE(m_road.Run("menu_zero"));
        EXPECT_EQ(m_road.Commands(), std::vector<int>{37});
        const Strings messages = m_road.Messages();
        // Must stop the test on a mismatch, since the checks below index messages[1] and
        // messages[2].
        ASSERT_EQ(messages.size(), 3u) << ::testing::PrintToString(messages);
        EXPECT_EQ(messages[1], PageText("menu_zero_1"));
        // rfind with position 0 can match at the start only, so this checks that the page begins
        // with the command. The reason and the closing sentence may stand anywhere after it.
        EXPECT_EQ(messages[2].rfind("HART command 37", 0), 0u) << messages[2];
        EXPECT_NE(messages[2].find(row.reason), std::string::npos) << messages[2];
        EXPECT_NE(messages[2].find(PageText("METHOD_STOPPED")), std::string::npos) << messages[2];
        EXPECT_FALSE(Contains(messages, PageText("successful")));
        // The log has it too, with the method's name.
        const std::vector<LoggedEntry> errors = m_road.road.log.Errors();
        // Looks for one entry that meets all three conditions together, so a matching message in
        // one entry and the reason in another do not count. Further entries in the log are
        // allowed.
        EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const LoggedEntry& entry) {
            return entry.message == "Method aborted." && entry.details.rfind("menu_zero: HART command 37", 0) == 0 &&
                   entry.details.find(row.reason) != std::string::npos;
        }));
    }
}

TEST_F(TransmitterMethods, CancellingTheConfirmationSendsNothing)
{
    // Cancel by the button and by the frame's cancel of the running method.
    for (bool byFrame : {false, true})
    {
        SCOPED_TRACE(byFrame ? "frame's cancel" : "Cancel button");
        // The two ways differ in who stops the method: On() lets the operator answer the page with
        // Cancel, CancelOn() has the running method cancelled while that page is up. Both must
        // lead to the same pages and to no command.
        if (byFrame)
            m_road.CancelOn(PageText("m_set_pv_zero_1"));
        else
            m_road.On(PageText("m_set_pv_zero_1"), kCancel);
        ASSERT_TRUE(m_road.Run("m_set_pv_zero"));
        EXPECT_EQ(m_road.Messages(), (Strings{StartScreen("m_set_pv_zero_Help"), PageText("m_set_pv_zero_1")}));
        EXPECT_TRUE(m_road.Commands().empty());
    }
}

TEST_F(TransmitterMethods, FactoryTrimResetSendsTheKindOfTrimLeftInTheEditPage)
{
    // The page keyed "79" holds the kind of trim. The 2 entered here is what the single data byte
    // of command 138 must carry at the end, so the edit has to reach the request and not just the
    // page.
    m_road.On(PageText("reset_factory_trim_method_2"), Enter("79", "2"));
    ASSERT_TRUE(m_road.Run("reset_factory_trim_method"));
    // The choice comes before the confirmation although its key ends in 2 and the confirmation's
    // in 1. The order is that of the run, not of the keys.
    EXPECT_EQ(m_road.Messages(),
              (Strings{StartScreen("reset_factory_trim_method_Help"), PageText("reset_factory_trim_method_2"),
                       PageText("reset_factory_trim_method_1"), PageText("successful")}));
    const auto requests = m_road.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command, 138);
    EXPECT_EQ(requests[0].data, std::vector<std::uint8_t>{2});
}

// ---- sensor trims ------------------------------------------------------------------------------------

Strings LowerTrimAttempt()
{
    // The pages of one pass through the lower trim, the last one being the entry of the trim
    // point. The start screen and the two warnings come before the first pass and are not part of
    // it.
    return {PageText("sensor_a_lower_sensor_trim_2"), PageText("sensor_a_lower_sensor_trim_3"),
            PageText("sensor_a_lower_sensor_trim_4"), PageText("sensor_a_lower_sensor_trim_5")};
}

TEST_F(TransmitterMethods, LowerSensorTrimAcceptedAtOnceReadsOnceTrimsOnceAndEnds)
{
    // The applied pressure and the value entered differ on purpose: 0.25 must appear as the
    // proposal in the entry page, while 0.2 must be what the trim command carries. Equal numbers
    // could not tell the two paths apart.
    m_road.road.device->SetNumber("applied_pressure", 0.25);
    m_road.On(PageText("sensor_a_lower_sensor_trim_5"), Enter("1", "0.2"));
    ASSERT_TRUE(m_road.Run("sensor_a_lower_sensor_trim"));
    Strings expected{StartScreen("sensor_a_lower_sensor_trim_Help"), DictionaryText("remove_loop_from_auto"),
                     DictionaryText("this_will_affect_snsr_cal")};
    const Strings attempt = LowerTrimAttempt();
    expected.insert(expected.end(), attempt.begin(), attempt.end());
    expected.push_back(PageText("sensor_a_lower_sensor_trim_7"));
    EXPECT_EQ(m_road.Messages(), expected);
    // Command 1 reads the pressure and 131 sends the trim point. The page checked next is number 6
    // because the start screen is 0, the two warnings are 1 and 2, and the four pages of the
    // attempt are 3 to 6.
    EXPECT_EQ(m_road.Commands(), (std::vector<int>{1, 131}));
    // The entry starts from the measured value in the variable's format.
    EXPECT_EQ(m_road.Pages().at(6).values.at("1"), " 0.250");
    const auto requests = m_road.Requests();
    // The trim point starts at byte 2 of the data, behind two leading bytes, hence the offset
    // passed to FloatOf.
    EXPECT_FLOAT_EQ(FloatOf(requests.at(1).data, 2), 0.2f);
    // A normal end runs no abort method.
    EXPECT_FALSE(Contains(m_road.Messages(), PageText("leave_trim_mode_1")));
}

TEST_F(TransmitterMethods, ASensorTrimAnsweredWithAResponseCodeShowsItAndTriesAgainFromAFreshReading)
{
    ASSERT_TRUE(m_road.road.device->InjectFault({hartsim::FaultKind::ResponseCode, 130, 1, 3}));
    ASSERT_TRUE(m_road.Run("sensor_a_upper_sensor_trim"));
    // The second 1 is the point of this test: after the refusal the method goes back to reading
    // the pressure and does not just send 130 again with the old value. The fault hits one reply,
    // so the second 130 is accepted.
    EXPECT_EQ(m_road.Commands(), (std::vector<int>{1, 130, 1, 130}));
    const Strings messages = m_road.Messages();
    const Strings attempt{PageText("sensor_a_upper_sensor_trim_2"), PageText("sensor_a_upper_sensor_trim_3"),
                          PageText("sensor_a_upper_sensor_trim_4")};
    Strings expected{StartScreen("sensor_a_upper_sensor_trim_Help"), DictionaryText("remove_loop_from_auto"),
                     DictionaryText("this_will_affect_snsr_cal")};
    expected.insert(expected.end(), attempt.begin(), attempt.end());
    expected.push_back(ResponseText("passed_parameter_too_large"));
    expected.insert(expected.end(), attempt.begin(), attempt.end());
    expected.push_back(PageText("sensor_a_upper_sensor_trim_6"));
    EXPECT_EQ(messages, expected);
}

TEST_F(TransmitterMethods, AnEndedSensorTrimRunsReturnToNormalThenLeaveTrimMode)
{
    struct Case
    {
        const char* name;
        // Prepares the road before the run, either by scripting an answer or by injecting a fault,
        // so that one loop can cover ends that come from the operator, the device and the frame.
        std::function<void(MethodRoad&)> script;
        std::vector<int> commands;
    };
    // The commands show how far each run came. In both cancelled cases the pressure has been read
    // but no trim sent; with the device status the trim does go out, and it is its reply that ends
    // the method.
    const Case cases[] = {
        {"cancelled entry", [](MethodRoad& road) { road.On(PageText("sensor_a_lower_sensor_trim_5"), kCancel); },
         {1}},
        {"device status 0x80",
         [](MethodRoad& road) {
             road.road.device->InjectFault({hartsim::FaultKind::DeviceStatus, 131, 1, 0x80});
         },
         {1, 131}},
        {"frame's cancel", [](MethodRoad& road) { road.CancelOn(PageText("sensor_a_lower_sensor_trim_4")); }, {1}},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        row.script(m_road);
        ASSERT_TRUE(m_road.Run("sensor_a_lower_sensor_trim"));
        EXPECT_EQ(m_road.Commands(), row.commands);
        const Strings messages = m_road.Messages();
        ASSERT_GE(messages.size(), 2u);
        // Just the last two pages are compared, since the pages before them differ with the place
        // where the run stopped. The order matters: return_to_normal shows its page first, then
        // leave_trim_mode.
        EXPECT_EQ((Strings{messages[messages.size() - 2], messages.back()}),
                  (Strings{DictionaryText("loop_may_be_returned_to_auto"), PageText("leave_trim_mode_1")}));
        EXPECT_FALSE(Contains(messages, PageText("sensor_a_lower_sensor_trim_7")));
    }
}

TEST_F(TransmitterMethods, CancellingTheFirstTrimPageRunsNoAbortMethod)
{
    m_road.On(DictionaryText("remove_loop_from_auto"), kCancel);
    ASSERT_TRUE(m_road.Run("sensor_a_lower_sensor_trim"));
    // The list ends with the cancelled page, so the abort methods are not yet in force while it is
    // shown. The cancelled entry in the test above, which comes later in the same method, does run
    // them.
    EXPECT_EQ(m_road.Messages(),
              (Strings{StartScreen("sensor_a_lower_sensor_trim_Help"), DictionaryText("remove_loop_from_auto")}));
    EXPECT_TRUE(m_road.Commands().empty());
}

TEST_F(TransmitterMethods, ACancelDuringAnAbortMethodsPageEndsTheRun)
{
    // Two cancels in a row: the first ends the trim and starts the abort methods, the second
    // strikes while the first abort method waits on its page. The run must then finish instead of
    // waiting for an answer that never comes.
    m_road.On(PageText("sensor_a_lower_sensor_trim_5"), kCancel);
    m_road.CancelOn(DictionaryText("loop_may_be_returned_to_auto"));
    ASSERT_TRUE(m_road.Run("sensor_a_lower_sensor_trim")); // 5001 within the bound
    EXPECT_TRUE(Contains(m_road.Messages(), DictionaryText("loop_may_be_returned_to_auto")));
    // A runner still marked as busy would keep the next method from starting, which the second run
    // below then proves in practice.
    EXPECT_FALSE(m_road.operations->IsMethodRunning());
    // The runner takes the next method.
    ASSERT_TRUE(m_road.Run("menu_zero"));
    EXPECT_EQ(m_road.Commands(), std::vector<int>{37});
}

// ---- analog output ---------------------------------------------------------------------------------

TEST_F(TransmitterMethods, DacTrimSendsBothPointsInOrderAndLeavesFixedCurrentThroughItsAbortMethod)
{
    // Answers scripted for the same page are used up in the order they were given. The first pair
    // serves the 4 mA point with 4.02, the second pair the 20 mA point with 19.97.
    m_road.On(DictionaryText("enter_meter_value"), Enter("16", "4.02"));
    m_road.On(DictionaryText("fld_dev_otpt_equal_ref_meter"), Select(0));
    m_road.On(DictionaryText("enter_meter_value"), Enter("16", "19.97"));
    m_road.On(DictionaryText("fld_dev_otpt_equal_ref_meter"), Select(0));
    ASSERT_TRUE(m_road.Run("transmitter_dac_trim"));
    // Command 40 fixes the output at 4 mA and 45 trims it with the meter reading, then 40 and 46
    // do the same at 20 mA. The final 40 with 0 leaves fixed current mode, as HART defines for
    // that value.
    EXPECT_EQ(CurrentCommands(m_road), (std::vector<std::pair<int, float>>{
                                           {40, 4.0f}, {45, 4.02f}, {40, 20.0f}, {46, 19.97f}, {40, 0.0f}}));
    const Strings messages = m_road.Messages();
    // leave_fixed_current_mode, not return_to_normal, ends it.
    EXPECT_TRUE(Contains(messages, DictionaryText("return_fld_dev_to_orig_otpt")));
    EXPECT_EQ(messages.back(), DictionaryText("loop_may_be_returned_to_auto"));
    // Both abort methods show this sentence. A count of one proves that leave_fixed_current_mode
    // took the place of return_to_normal and did not run in addition to it.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), DictionaryText("loop_may_be_returned_to_auto")), 1);
    EXPECT_FALSE(m_road.road.device->FixedCurrent().has_value());
    EXPECT_FLOAT_EQ(m_road.LoopCurrent(), 0.0f);
    // The confirmation shows the current in force.
    EXPECT_TRUE(Contains(messages, "Output 4.000 mA equal to the reference meter?")) << ::testing::PrintToString(messages);
}

TEST_F(TransmitterMethods, DacTrimAsksForTheReadingAgainUntilItIsConfirmedOrAccepted)
{
    m_road.On(DictionaryText("enter_meter_value"), Enter("16", "4.02"));
    m_road.On(DictionaryText("fld_dev_otpt_equal_ref_meter"), Select(1)); // No: enter again
    m_road.On(DictionaryText("enter_meter_value"), Enter("16", "9.0"));   // beyond the window: code 3
    m_road.On(DictionaryText("enter_meter_value"), Enter("16", "4.01"));
    m_road.On(DictionaryText("fld_dev_otpt_equal_ref_meter"), Select(0));
    // Three selections are enough for four trim commands, because the refused 9.0 leads straight
    // back to the entry without asking for a comparison. They serve 4.02 (No), 4.01 (Yes) and the
    // 20 mA point (Yes), whose reading is left as the page proposes it.
    m_road.On(DictionaryText("fld_dev_otpt_equal_ref_meter"), Select(0));
    ASSERT_TRUE(m_road.Run("transmitter_dac_trim"));
    // In order: 40 sets 4 mA, 45 carries 4.02, then 9.0, then 4.01, 40 sets 20 mA, 46 trims it,
    // and the last 40 frees the output.
    EXPECT_EQ(m_road.Commands(), (std::vector<int>{40, 45, 45, 45, 40, 46, 40}));
    EXPECT_TRUE(Contains(m_road.Messages(), ResponseText("passed_parameter_too_large")));
}

TEST_F(TransmitterMethods, DacTrimFailingToSetFourMilliampsLeavesThroughReturnToNormal)
{
    m_road.road.device->SetWriteProtected(true); // 40 answered with 7
    ASSERT_TRUE(m_road.Run("transmitter_dac_trim"));
    EXPECT_EQ(m_road.Commands(), std::vector<int>{40});
    const Strings messages = m_road.Messages();
    ASSERT_GE(messages.size(), 3u);
    // No further 40 is sent and the page about returning the output is missing: the current was
    // never fixed, so there is nothing to release and the method leaves by its first abort method.
    EXPECT_EQ((Strings(messages.end() - 3, messages.end())),
              (Strings{ResponseText("in_write_protect_mode"), DictionaryText("abort_last_error"),
                       DictionaryText("loop_may_be_returned_to_auto")}));
}

TEST_F(TransmitterMethods, LoopTestSwitchesItsAbortMethodOnceAFixedCurrentIsAccepted)
{
    // The choices 4 mA, 20 mA and end, in this order. The end choice sends nothing by itself; the
    // third command, 40 with 0, comes from the abort method that took over once 4 mA was accepted.
    m_road.On(DictionaryText("choose_analog_output_level"), Select(0));
    m_road.On(DictionaryText("choose_analog_output_level"), Select(1));
    m_road.On(DictionaryText("choose_analog_output_level"), Select(3));
    ASSERT_TRUE(m_road.Run("user_loop_test"));
    EXPECT_EQ(CurrentCommands(m_road),
              (std::vector<std::pair<int, float>>{{40, 4.0f}, {40, 20.0f}, {40, 0.0f}}));
    const Strings messages = m_road.Messages();
    EXPECT_TRUE(Contains(messages, "The field device output is fixed at 4.000 mA."))
        << ::testing::PrintToString(messages);
    EXPECT_TRUE(Contains(messages, DictionaryText("return_fld_dev_to_orig_otpt")));
    EXPECT_EQ(messages.back(), DictionaryText("loop_may_be_returned_to_auto"));
    EXPECT_FALSE(m_road.road.device->FixedCurrent().has_value());
}

TEST_F(TransmitterMethods, LoopTestWithoutAnAcceptedCurrentLeavesThroughReturnToNormal)
{
    struct Case
    {
        const char* name;
        bool tooLarge;
        std::vector<int> commands;
    };
    // The first row never asks for a current, the second has its one request refused with code 3.
    // In both no current was accepted, so the abort method must not have been switched.
    for (const Case& row : {Case{"end first", false, {}}, Case{"code 3 then end", true, {40}}})
    {
        SCOPED_TRACE(row.name);
        if (row.tooLarge)
        {
            ASSERT_TRUE(m_road.road.device->InjectFault({hartsim::FaultKind::ResponseCode, 40, 1, 3}));
            m_road.On(DictionaryText("choose_analog_output_level"), Select(0));
        }
        m_road.On(DictionaryText("choose_analog_output_level"), Select(3));
        ASSERT_TRUE(m_road.Run("user_loop_test"));
        EXPECT_EQ(m_road.Commands(), row.commands);
        const Strings messages = m_road.Messages();
        EXPECT_EQ(messages.back(), DictionaryText("loop_may_be_returned_to_auto"));
        EXPECT_FALSE(Contains(messages, DictionaryText("return_fld_dev_to_orig_otpt")));
        // Compares two truth values, so the page must appear in the refused row and must also be
        // absent from the other.
        EXPECT_EQ(Contains(messages, ResponseText("passed_parameter_too_large")), row.tooLarge);
    }
}

TEST_F(TransmitterMethods, LeavingFixedCurrentRepeatsCommand40UntilTheDeviceTakesIt)
{
    // The same code 64 aborts menu_zero. Here the method has to go on until the output is
    // released, so it shows its page again and sends the command a second time.
    ASSERT_TRUE(m_road.road.device->InjectFault({hartsim::FaultKind::ResponseCode, 40, 1, 64}));
    ASSERT_TRUE(m_road.Run("leave_fixed_current_mode"));
    EXPECT_EQ(CurrentCommands(m_road), (std::vector<std::pair<int, float>>{{40, 0.0f}, {40, 0.0f}}));
    const Strings messages = m_road.Messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), DictionaryText("return_fld_dev_to_orig_otpt")), 2);
    EXPECT_EQ(messages.back(), DictionaryText("loop_may_be_returned_to_auto"));
}

// ---- write protection and protect code -----------------------------------------------------------

TEST_F(TransmitterMethods, ToggleWriteProtectSendsTheTypedCodeAndTheWantedState)
{
    struct Case
    {
        const char* name;
        // The code as the operator types it, four hexadecimal bytes joined by dashes. The right
        // code is typed partly in small letters, so it also shows that the case of the digits
        // makes no difference.
        const char* typed;
        bool protectedAfter;
    };
    // The device model takes numbers as double, which holds any 32-bit integer exactly, so no
    // digit of the code is lost.
    m_road.road.device->SetNumber("customer_code", static_cast<double>(0x12AB34CDu));
    for (const Case& row : {Case{"right code", "12-ab-34-CD", true}, Case{"wrong code", "12-AB-34-CE", false}})
    {
        SCOPED_TRACE(row.name);
        // Takes back the protection that the first row switches on. Otherwise the second row would
        // find the device protected and its final check would fail although the wrong code had no
        // effect.
        m_road.road.device->SetWriteProtected(false);
        m_road.On(PageText("toggle_write_protect_1"), Enter("1", row.typed));
        m_road.On(PageText("toggle_write_protect_2"), Enter("36", "1"));
        ASSERT_TRUE(m_road.Run("toggle_write_protect"));
        const auto requests = m_road.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].command, 247);
        // Four code bytes, most significant first, then the wanted state, which is the 1 entered
        // on the second page. The wrong code differs in its last byte only and is sent as typed;
        // it is the device that refuses it.
        const std::vector<std::uint8_t> expected{0x12, 0xAB, 0x34,
                                                 static_cast<std::uint8_t>(row.protectedAfter ? 0xCD : 0xCE), 1};
        EXPECT_EQ(requests[0].data, expected);
        EXPECT_EQ(m_road.road.device->IsWriteProtected(), row.protectedAfter);
        // The code is not kept in the memory.
        EXPECT_EQ(m_road.road.online.GetParameter(kProtectCode)->GetValueWrapper()->GetInt32(kWholeValue), 0);
    }
}

TEST_F(TransmitterMethods, AMistypedCodeIsRefusedAndOfferedAgainForCorrection)
{
    // A blank stands where the first dash belongs, so the format check refuses the text before any
    // command is sent. The second answer is well formed and lets the method go on.
    m_road.On(PageText("toggle_write_protect_1"), Enter("1", "12 AB-34-CD"));
    m_road.On(PageText("toggle_write_protect_1"), Enter("1", "00-00-00-00"));
    ASSERT_TRUE(m_road.Run("toggle_write_protect"));
    const Strings messages = m_road.Messages();
    EXPECT_EQ(messages, (Strings{StartScreen("toggle_write_protect_Help"), PageText("toggle_write_protect_1"),
                                 PageText("Invalid_protect_code_format_message"), PageText("toggle_write_protect_1"),
                                 PageText("toggle_write_protect_2")}));
    EXPECT_EQ(m_road.Pages().at(1).values.at("1"), "00-00-00-00");
    // Page 3 is the second showing of the entry, after the start screen, the first entry and the
    // message. It must hold the refused text, so that the operator can correct it and need not
    // type it all again.
    EXPECT_EQ(m_road.Pages().at(3).values.at("1"), "12 AB-34-CD");
    EXPECT_EQ(m_road.Commands(), std::vector<int>{247});
}

TEST_F(TransmitterMethods, ChangeProtectCodeTellsWhetherTheTransmitterTookTheNewCode)
{
    struct Case
    {
        const char* name;
        const char* oldCode;
        const char* newCode;
        const char* message;
        // The code in the device after the run. Zero is the code set before each row, so it also
        // marks the rows in which the exchange must be refused.
        std::uint32_t codeAfter;
    };
    const Case cases[] = {
        {"right old code", "00-00-00-00", "A1-B2-C3-D4", "protect_code_changed_message", 0xA1B2C3D4u},
        {"wrong old code", "00-00-00-01", "A1-B2-C3-D4", "protect_code_changing_error_message", 0u},
        // The transmitter refuses; the typed codes being equal does not make it a success.
        {"wrong old code typed twice", "00-00-00-01", "00-00-00-01", "protect_code_changing_error_message", 0u},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        // The first row leaves a new code in the device. Without this reset the next rows would
        // start from that code instead of zero.
        m_road.road.device->SetNumber("customer_code", 0);
        m_road.On(PageText("change_protect_code_1"), Enter("1", row.oldCode));
        m_road.On(PageText("change_protect_code_2"), Enter("1", row.newCode));
        ASSERT_TRUE(m_road.Run("change_protect_code"));
        EXPECT_EQ(m_road.Messages(), (Strings{StartScreen("change_protect_code_Help"),
                                              PageText("change_protect_code_1"), PageText("change_protect_code_2"),
                                              PageText(row.message)}));
        // The second entry starts from zeros again.
        EXPECT_EQ(m_road.Pages().at(2).values.at("1"), "00-00-00-00");
        EXPECT_EQ(m_road.Commands(), std::vector<int>{246});
        // The comparison is made unsigned because 0xA1B2C3D4 does not fit into a signed 32-bit
        // integer.
        EXPECT_EQ(static_cast<std::uint32_t>(*m_road.road.device->GetNumber("customer_code")), row.codeAfter);
        // Neither the codes typed nor the helper value may stay in the memory after the run,
        // whether the device accepted the exchange or refused it.
        for (ULONG id : {kOldCustomerCode, kNewCustomerCode, kDummyInteger})
            EXPECT_EQ(m_road.road.online.GetParameter(id)->GetValueWrapper()->GetInt32(kWholeValue), 0) << id;
        // A refused exchange is logged as an error of the method; the method goes on to its message.
        const bool refused = row.codeAfter == 0u;
        const std::vector<LoggedEntry> errors = m_road.road.log.Errors();
        const bool logged = std::any_of(errors.begin(), errors.end(), [](const LoggedEntry& entry) {
            return entry.position.find("CMethod_change_protect_code::DoExecute") != std::string::npos;
        });
        EXPECT_EQ(logged, refused);
    }
}

// ---- parameter actions ---------------------------------------------------------------------------

TEST_F(TransmitterMethods, TheStatusByteReadActionInvertsBits3To7)
{
    // The action flips the upper five bits and keeps the lower three, the same as an exclusive or
    // with 0xF8. 0x05 is 0000 0101 and becomes 1111 1101, which is 0xFD; 0xFF becomes 0x07.
    const std::pair<BYTE, BYTE> cases[] = {{0x00, 0xF8}, {0xFF, 0x07}, {0x05, 0xFD}, {0xF8, 0x00}};
    IValueWrapper& value = *m_road.road.online.GetParameter(kWrdSSModH)->GetValueWrapper();
    for (const auto& [read, shown] : cases)
    {
        // The action changes the value in place, so the raw byte is written anew for each row;
        // running it twice on one value would give the raw byte back.
        value.SetUInt8(read, kWholeValue);
        ASSERT_TRUE(m_road.RunAction(kMethodWrdSSModH));
        EXPECT_EQ(value.GetUInt8(kWholeValue), shown) << int(read);
    }
    EXPECT_TRUE(m_road.Commands().empty());
    EXPECT_TRUE(m_road.control.Notifications().empty() ||
                std::none_of(m_road.control.Notifications().begin(), m_road.control.Notifications().end(),
                             [](const auto& n) { return n.id == 5000; }));
}

TEST_F(TransmitterMethods, TheStatusByteIsInvertedAfterAReadThroughTheCommunicationService)
{
    m_road.road.device->SetNumber("wrd_SSMod_H", 0x05);
    // The read goes through the service on the worker, without a direct call of the action. The
    // result 0xFD shows that the action ran exactly once, since a second inversion would end at
    // 0x05 again.
    m_road.road.worker.Run([&] { m_road.road.service->ReadParameter(kWrdSSModH); });
    EXPECT_EQ(m_road.road.online.GetParameter(kWrdSSModH)->GetValueWrapper()->GetUInt8(kWholeValue), 0xFD);
}

TEST_F(TransmitterMethods, TheLongTagIsPaddedWithBlanksToItsTwentyFourCharacters)
{
    // The cases cover the borders: an empty tag becomes 24 blanks, 23 characters get one blank, 24
    // stay unchanged. In the last one the tag already ends in blanks and is filled up to the same
    // total.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"", std::u16string(24, u' ')},
        {u"ABCDEFGHIJKLMNOPQRSTUVW", u"ABCDEFGHIJKLMNOPQRSTUVW "},
        {u"ABCDEFGHIJKLMNOPQRSTUVWX", u"ABCDEFGHIJKLMNOPQRSTUVWX"},
        {u"AB  ", u"AB" + std::u16string(22, u' ')},
    };
    IParameter& tag = *m_road.road.online.GetParameter(kLongTag);
    for (const auto& [before, after] : cases)
    {
        _bstr_t error;
        ASSERT_TRUE(tag.SetFromEngineeringValue(_bstr_t(before.c_str()), error));
        ASSERT_TRUE(m_road.RunAction(kMethodLongTagPreWrite));
        EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(tag.GetEngineeringValue())), after)
            << WideToUtf8(before);
    }
}

TEST_F(TransmitterMethods, PaddingTheLongTagPadsTheStoredTagForTheWriteAndLeavesTheEditCopyAlone)
{
    CVirtualMemory& memory = m_road.road.online;
    IParameter& tag = *memory.GetParameter(kLongTag);
    _bstr_t error;
    // Set before BeginEdit, this text becomes the stored tag. The text set after it goes to the
    // edit copy, and the two must stay apart when the action pads.
    ASSERT_TRUE(tag.SetFromEngineeringValue(_bstr_t(u"PT-101"), error));
    memory.BeginEdit();
    // An edit of the tag that the user has not applied.
    ASSERT_TRUE(tag.SetFromEngineeringValue(_bstr_t(u"NOT APPLIED"), error));
    ASSERT_TRUE(m_road.RunAction(kMethodLongTagPreWrite));
    // What the write sends is the stored tag, padded ...
    const BYTE* sent = tag.GetValueWrapper()->GetData(kWholeValue);
    // Six characters and 18 blanks make the 24 bytes of the tag. The length is given explicitly,
    // so the comparison covers the whole field and does not rely on a terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent), 24), "PT-101" + std::string(18, ' '));
    // ... while the edit copy keeps the user's unapplied text.
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(tag.GetEngineeringValue())), u"NOT APPLIED");
    memory.RevertEdit();
}

// An online write of the long tag carries the value it was asked with: its
// pre-write action pads that value, not a tag the user set since, and the
// user's tag stays shown.
TEST_F(TransmitterMethods, ALongTagWriteSendsItsOwnTagPaddedWhateverTheUserSetSince)
{
    TransmitterRoad& road = m_road.road;
    IParameter& tag = *road.online.GetParameter(kLongTag);
    _bstr_t error;
    ASSERT_TRUE(tag.SetFromEngineeringValue(_bstr_t(u"PT-101"), error));
    const BYTE* data = tag.GetValueWrapper()->GetData(kWholeValue);
    // Copies the bytes out before the tag is set again, so the value handed to the write is
    // independent of what the parameter holds afterwards.
    const std::vector<BYTE> own(data, data + tag.GetValueWrapper()->GetSize(kWholeValue));
    ASSERT_TRUE(tag.SetFromEngineeringValue(_bstr_t(u"SET SINCE"), error));
    // The lambda turns an exception into false, so a failed write shows up as a failed assertion
    // on the test's thread.
    ASSERT_TRUE(road.worker.Run([&] {
        try
        {
            road.service->HandleCommunicationRequest(
                {.kind = CommunicationRequest::WriteParameter, .parameterId = kLongTag, .value = own});
            return true;
        }
        catch (...)
        {
            return false;
        }
    }));
    // A device without the text gives an empty string and fails the comparison, where
    // dereferencing an empty optional would be undefined.
    EXPECT_EQ(road.device->GetText("long_tag").value_or(""), "PT-101" + std::string(18, ' '));
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(tag.GetEngineeringValue())), u"SET SINCE");
}

TEST_F(TransmitterMethods, ALongTagWriteThatDoesNotHappenLeavesTheDataSetAsItWas)
{
    TransmitterRoad& road = m_road.road;
    CVirtualMemory& dataSet = road.offline;
    IParameter& tag = *dataSet.GetParameter(kLongTag);
    _bstr_t error;
    ASSERT_TRUE(tag.SetFromEngineeringValue(_bstr_t(u"PT-101"), error));
    // Starts from a known state: the tag is committed and the modified mark cleared. Only then can
    // a later modified mark be blamed on the write.
    dataSet.CommitWholeWorkingCopy();
    dataSet.ResetModified();
    // The device gets a tag different from the one to be written, so that a write which went
    // through in spite of the fault would be visible in its bytes.
    ASSERT_TRUE(road.device->SetText("long_tag", "OLD TAG"));
    const std::vector<BYTE> deviceBefore = *road.device->GetBytes("long_tag");
    // The tag's bytes in the stored values or the edit copy.
    const auto bytes = [&](bool current) {
        const CBinaryBuffer* buffer = dataSet.GetBuffer(current);
        const ULONG offset = dynamic_cast<CValueWrapper*>(tag.GetValueWrapper())->GetOffset();
        // Returns a copy of the 24 raw bytes, not a pointer into the buffer, so a snapshot taken
        // before a write stays as it was. Raw bytes are compared so that a difference in padding
        // shows up as well.
        return std::vector<BYTE>(buffer->GetData() + offset, buffer->GetData() + offset + 24);
    };
    // Runs one write of the tag on the worker and tells whether it succeeded. Memory 1 is selected
    // for the write and memory 2 afterwards; since the catch swallows the exception, the switch
    // back also happens when the write fails.
    const auto write = [&] {
        return road.worker.Run([&] {
            road.registry.SelectMemoryById(1);
            bool written = true;
            try
            {
                road.service->WriteParameter(kLongTag, false);
            }
            catch (...)
            {
                written = false;
            }
            road.registry.SelectMemoryById(2);
            return written;
        });
    };

    // Refused by the device (write protected), or lost on the wire: the
    // stored tag, the edit copy and the modified mark stay as they were.
    struct Row
    {
        const char* why;
        std::function<void()> fault;
    };
    const Row rows[] = {
        {"write protected", [&] { road.device->SetWriteProtected(true); }},
        {"no answer", [&] { road.device->InjectFault({hartsim::FaultKind::NoAnswer, 240, 1}); }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.why);
        const std::vector<BYTE> storedBefore = bytes(false);
        const std::vector<BYTE> currentBefore = bytes(true);
        // The fault comes after both snapshots and right before the write. Protection is taken off
        // directly after it, so the second row fails because of its own lost answer and the write
        // at the end can succeed.
        row.fault();
        EXPECT_FALSE(write());
        road.device->SetWriteProtected(false);
        EXPECT_EQ(bytes(false), storedBefore);
        EXPECT_EQ(bytes(true), currentBefore);
        EXPECT_FALSE(dataSet.IsEditModified());
        EXPECT_FALSE(dataSet.IsModified());
        EXPECT_EQ(*road.device->GetBytes("long_tag"), deviceBefore);
    }

    // Carried out: the device receives the padded tag; the padding was for
    // the command only, the data set keeps the tag as the user stored it.
    const std::vector<BYTE> storedBefore = bytes(false);
    // With both faults gone the same call must now succeed. This also shows that the failed writes
    // before it left nothing behind that would block a later one.
    EXPECT_TRUE(write());
    const std::vector<BYTE> sent = *road.device->GetBytes("long_tag");
    EXPECT_EQ(std::string(sent.begin(), sent.end()), "PT-101" + std::string(18, ' '));
    EXPECT_EQ(bytes(false), storedBefore);
    EXPECT_FALSE(dataSet.IsEditModified());
    EXPECT_FALSE(dataSet.IsModified());
}

// ---- every method ------------------------------------------------------------------------------------

struct EveryCase
{
    const char* method;
    // May be null; an empty std::function is then stored, the loop skips it, and the pages take
    // their default answers.
    std::function<void(MethodRoad&)> script;
    std::vector<int> commands;
};

TEST_F(TransmitterMethods, EveryMethodRunsToItsEndOrItsAbortMethodAgainstTheTransmitter)
{
    // Fifteen methods stand here, and the two parameter actions at the end of the test make up the
    // seventeen of the store. A new method needs a row here or a place in that loop.
    // leave_trim_mode and return_to_normal only show pages, so their lists are empty.
    const EveryCase cases[] = {
        {"menu_span", nullptr, {36}},
        {"menu_zero", nullptr, {37}},
        {"reset_device_flag", nullptr, {38}},
        {"reset_device", nullptr, {42}},
        {"m_set_pv_zero", nullptr, {43}},
        {"leave_trim_mode", nullptr, {}},
        {"return_to_normal", nullptr, {}},
        {"sensor_a_lower_sensor_trim", nullptr, {1, 131}},
        // The upper point away from the lower one, so the span stays.
        {"sensor_a_upper_sensor_trim",
         [](MethodRoad& road) { road.road.device->SetNumber("applied_pressure", 60.0); }, {1, 130}},
        {"reset_factory_trim_method", nullptr, {138}},
        {"toggle_write_protect", nullptr, {247}},
        {"change_protect_code", nullptr, {246}},
        {"user_loop_test",
         [](MethodRoad& road) {
             // Choice 2 leads to the page where a current is typed. The two commands expected are
             // 40 with the 12 mA entered and the 40 that releases the output at the end.
             road.On(DictionaryText("choose_analog_output_level"), Select(2));
             road.On(DictionaryText("loop_output"), Enter("16", "12.0"));
             road.On(DictionaryText("choose_analog_output_level"), Select(3));
         },
         {40, 40}},
        {"transmitter_dac_trim", nullptr, {40, 45, 40, 46, 40}},
        {"leave_fixed_current_mode", nullptr, {40}},
    };
    for (const EveryCase& row : cases)
    {
        SCOPED_TRACE(row.method);
        // Must come before the script: the upper trim's script raises the pressure to 60, and this
        // line brings it back to 10 for the rows after it.
        m_road.road.device->SetNumber("applied_pressure", 10.0);
        if (row.script)
            row.script(m_road);
        ASSERT_TRUE(m_road.Run(row.method));
        EXPECT_EQ(m_road.Commands(), row.commands);
        EXPECT_FALSE(m_road.operations->IsMethodRunning());
    }
    // The parameter actions are started through RunAction by their id and show their effect on a
    // value in memory, so the absence of any command is part of what is checked.
    for (ULONG action : {kMethodWrdSSModH, kMethodLongTagPreWrite})
    {
        EXPECT_TRUE(m_road.RunAction(action)) << action;
        EXPECT_TRUE(m_road.Commands().empty());
    }
    EXPECT_TRUE(m_road.road.log.Errors().empty());
}

} // namespace
