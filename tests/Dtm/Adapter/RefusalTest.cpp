// Every FDT method of the adapter in every state its condition does not
// allow: answered with its failure value (FALSE, an empty text, null,
// E_FAIL), logged once at level 1 with error 525 naming the condition and
// the state, and without any work (no hook of the device-specific object runs).
#include "AdapterTestSupport.h"

#include "Dtm/FrameRelation/DTMBaseImpl.h"
#include "Dtm/Frame/DTMStateMachine.h"
#include "Platform/ObjIdl.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace adaptertest;

namespace
{
// What one method answers in a refused state: true when it is the failure answer.
using RefusedCall = std::function<bool(TestDtm&, testsupport::FakeFrame&)>;

// One row of the table: a call, the states in which it may run, and the condition the log must
// name when it is refused. Several methods can share a condition, as GetParameters and
// SetParameters both answer to IDtmParameter.
struct MethodCase
{
    // Also the source of the test's name, so it must be unique among the rows.
    const char* method;
    const char* condition;
    std::set<DTMState> allowed;
    RefusedCall call;
};

// The base of the larger sets in Cases(), which add Configured, then Running, then NewEnabled,
// making 5, 6 and 7 states.
const std::set<DTMState> kCommunicationStates = {DTMState_GoingOffline, DTMState_Online, DTMState_GoingOnline,
                                                 DTMState_CommunicationSet};

// Takes the set by value, so the caller's set stays as it was; a state that is already in it is
// not counted twice.
std::set<DTMState> With(std::set<DTMState> states, std::initializer_list<DTMState> more)
{
    states.insert(more.begin(), more.end());
    return states;
}

bool BoolRefused(HRESULT hr, VARIANT_BOOL result) { return hr == S_OK && result == VARIANT_FALSE; }

// Text answers: S_OK and an empty, non-null text.
bool TextRefused(HRESULT hr, BSTR text)
{
    // SysStringLen returns 0 for null as well, so the separate null test is what tells an empty
    // text from no text.
    const bool refused = hr == S_OK && text != nullptr && SysStringLen(text) == 0;
    SysFreeString(text);
    return refused;
}

template <class Call>
RefusedCall BoolCall(Call call)
{
    // Captures the call by value, because the returned function is kept in the table after the
    // argument, a temporary lambda, is gone.
    return [call](TestDtm& dtm, testsupport::FakeFrame& frame) {
        // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a method that does not write
        // its result cannot pass as refused.
        VARIANT_BOOL result = 7;
        const HRESULT hr = call(dtm, frame, &result);
        return BoolRefused(hr, result);
    };
}

template <class Call>
RefusedCall TextCall(Call call)
{
    return [call](TestDtm& dtm, testsupport::FakeFrame&) {
        // Starting from null, a method that does not write the text fails the non-null test in
        // TextRefused.
        BSTR text = nullptr;
        const HRESULT hr = call(dtm, &text);
        return TextRefused(hr, text);
    };
}

// Serves as source for Load and as target for Save. An empty stream makes Load answer E_FAIL in an
// allowed state too, so for that row the log checks in the test are what show a refusal by the
// state.
IStreamPtr NewStream()
{
    IStream* stream = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    IStreamPtr held;
    held.Attach(stream);
    return held;
}

// Builds the table anew on each call. The test body, the parameter range and the test names each
// call it and match rows by index, so the order must not vary between calls. A new row gets its
// own test without further changes.
std::vector<MethodCase> Cases()
{
    const std::set<DTMState> configuredAndCommunication = With(kCommunicationStates, {DTMState_Configured});
    const std::set<DTMState> runningOn = With(configuredAndCommunication, {DTMState_Running});
    const std::set<DTMState> enabledOn = With(runningOn, {DTMState_NewEnabled});
    return {
        {"IPersistStreamInit::InitNew", "IPersistXXX::InitNew", {DTMState_Up, DTMState_Zombie},
         [](TestDtm& dtm, testsupport::FakeFrame&) { return dtm.Part<IPersistStreamInit>().InitNew() == E_FAIL; }},
        {"IPersistStreamInit::Load", "IPersistXXX::Load", {DTMState_Up, DTMState_Zombie},
         [](TestDtm& dtm, testsupport::FakeFrame&) { return dtm.Part<IPersistStreamInit>().Load(NewStream()) == E_FAIL; }},
        {"IPersistStreamInit::Save", "IPersistXXX::Save", configuredAndCommunication,
         [](TestDtm& dtm, testsupport::FakeFrame&) {
             // Save is checked for its effect as well as its answer, so this row keeps the stream
             // and takes its size after the call.
             IStreamPtr stream = NewStream();
             STATSTG status{};
             const bool refused = dtm.Part<IPersistStreamInit>().Save(stream, TRUE) == E_FAIL;
             stream->Stat(&status, STATFLAG_NONAME);
             return refused && status.cbSize.QuadPart == 0; // the stream stays untouched
         }},
        {"IDtm::Environment", "IDtm::Environment", {DTMState_NewCreated, DTMState_ExistingCreated},
         BoolCall([](TestDtm& dtm, testsupport::FakeFrame& frame, VARIANT_BOOL* result) {
             frame.Container()->AddRef();
             return dtm._Environment(_bstr_t(u"Node"), frame.Container(), result);
         })},
        {"IDtm2::Environment2", "IDtm2::Environment2", {DTMState_NewCreated, DTMState_ExistingCreated},
         BoolCall([](TestDtm& dtm, testsupport::FakeFrame& frame, VARIANT_BOOL* result) {
             frame.Container()->AddRef();
             return dtm._Environment2(_bstr_t(u"Node"), frame.Container(), _bstr_t(u""), result);
         })},
        {"IDtm::InitNew", "IDtm::InitNew", {DTMState_NewEnabled},
         BoolCall([](TestDtm& dtm, testsupport::FakeFrame&, VARIANT_BOOL* result) {
             return dtm._InitNew(SampleDocument("DeviceType.xml"), result);
         })},
        {"IDtm::Config", "IDtm::Config", {DTMState_Running},
         BoolCall([](TestDtm& dtm, testsupport::FakeFrame&, VARIANT_BOOL* result) {
             return dtm._Config(SampleDocument("UserInformation.xml"), result);
         })},
        {"IDtm::SetCommunication", "IDtm::SetCommunication", {DTMState_Configured},
         BoolCall([](TestDtm& dtm, testsupport::FakeFrame&, VARIANT_BOOL* result) {
             // Null is enough here: the states tried are those where the condition refuses the
             // call, so no communication object is needed.
             return dtm._SetCommunication(nullptr, result);
         })},
        {"IDtm::ReleaseCommunication", "IDtm::ReleaseCommunication", {DTMState_CommunicationSet},
         BoolCall([](TestDtm& dtm, testsupport::FakeFrame&, VARIANT_BOOL* result) {
             return dtm._ReleaseCommunication(result);
         })},
        {"IDtm::PrepareToDelete", "IDtm::PreparedToDelete", {DTMState_Configured},
         BoolCall([](TestDtm& dtm, testsupport::FakeFrame&, VARIANT_BOOL* result) {
             // The condition text of this row reads PreparedToDelete, unlike the method's name,
             // and the log is searched for exactly that spelling.
             return dtm._PrepareToDelete(result);
         })},
        {"IDtm::PrepareToRelease", "IDtm::PrepareToRelease",
         {DTMState_NewEnabled, DTMState_Configured, DTMState_Destroyed},
         BoolCall([](TestDtm& dtm, testsupport::FakeFrame&, VARIANT_BOOL* result) {
             return dtm._PrepareToRelease(result);
         })},
        {"IDtm::PrepareToReleaseCommunication", "IDtm::PrepareToReleaseCommunication", kCommunicationStates,
         BoolCall([](TestDtm& dtm, testsupport::FakeFrame&, VARIANT_BOOL* result) {
             return dtm._PrepareToReleaseCommunication(result);
         })},
        {"IDtm::SetLanguage", "IDtm::SetLanguage",
         {DTMState_NewEnabled, DTMState_Running, DTMState_Configured, DTMState_CommunicationSet},
         BoolCall([](TestDtm& dtm, testsupport::FakeFrame&, VARIANT_BOOL* result) {
             return dtm._SetLanguage(1031, result);
         })},
        {"IDtm::GetFunctions", "IDtm::GetFunctions", runningOn, TextCall([](TestDtm& dtm, BSTR* text) {
             return dtm.FunctionList().GetFunctions(SampleDocument("OperationPhase.xml"), text);
         })},
        {"IDtm::InvokeFunctionRequest", "IDtm::InvokeFunctionRequest", configuredAndCommunication,
         BoolCall([](TestDtm& dtm, testsupport::FakeFrame&, VARIANT_BOOL* result) {
             return dtm.FunctionList().InvokeFunctionRequest(_bstr_t(u"invoke"), SampleDocument("FunctionCall.xml"), result);
         })},
        {"IDtm::PrivateDialogEnabled", "IDtm::PrivateDialogEnabled", configuredAndCommunication,
         BoolCall([](TestDtm& dtm, testsupport::FakeFrame&, VARIANT_BOOL* result) {
             return dtm.FunctionList().PrivateDialogEnabled(VARIANT_TRUE, result);
         })},
        {"IDtm2::SetSystemGuiLabel", "IDtm2::SetSystemGuiLabel", enabledOn,
         BoolCall([](TestDtm& dtm, testsupport::FakeFrame&, VARIANT_BOOL* result) {
             return dtm._SetSystemGuiLabel(_bstr_t(u"Label"), result);
         })},
        {"IDtmInformation::GetInformation", "IDtmInformation", enabledOn,
         TextCall([](TestDtm& dtm, BSTR* text) { return dtm._GetInformation(text); })},
        {"IDtmInformation2::GetDeviceIdentificationInformation", "IDtmInformation2", enabledOn,
         TextCall([](TestDtm& dtm, BSTR* text) {
             return dtm.Part<IDtmInformation2>().GetDeviceIdentificationInformation(SampleDocument("DeviceType.xml"),
                                                            _bstr_t(u"036D1498-387B-11D4-86E1-00E0987270B9"), text);
         })},
        {"IDtmParameter::GetParameters", "IDtmParameter", configuredAndCommunication,
         TextCall([](TestDtm& dtm, BSTR* text) { return dtm.Part<IDtmParameter>().GetParameters(_bstr_t(u""), text); })},
        {"IDtmParameter::SetParameters", "IDtmParameter", configuredAndCommunication,
         BoolCall([](TestDtm& dtm, testsupport::FakeFrame&, VARIANT_BOOL* result) {
             return dtm.Part<IDtmParameter>().SetParameters(_bstr_t(u""), SampleDocument("ParameterDocumentImport.xml"), result);
         })},
        {"IDtmChannel::GetChannels", "IDtmChannel", runningOn,
         [](TestDtm& dtm, testsupport::FakeFrame&) {
             // A non-null start value that points to no collection, so the null afterwards must
             // have been written by GetChannels. The test compares it and does not follow it.
             IFdtChannelCollection* channels = reinterpret_cast<IFdtChannelCollection*>(&dtm);
             return dtm.Part<IDtmChannel>().GetChannels(&channels) == S_OK && channels == nullptr;
         }},
        {"IDtmActiveXInformation::GetActiveXGuid", "IDtmActiveXInformation", runningOn,
         TextCall([](TestDtm& dtm, BSTR* text) { return dtm.Part<IDtmActiveXInformation>().GetActiveXGuid(SampleDocument("FunctionCall.xml"), text); })},
        {"IDtmActiveXInformation::GetActiveXProgId", "IDtmActiveXInformation", runningOn,
         TextCall([](TestDtm& dtm, BSTR* text) {
             return dtm.Part<IDtmActiveXInformation>().GetActiveXProgId(SampleDocument("FunctionCall.xml"), text);
         })},
    };
}

class RefusalTest : public AdapterTest, public ::testing::WithParamInterface<std::size_t>
{
};
} // namespace

TEST_P(RefusalTest, EveryStateThatTheConditionDoesNotAllowRefusesWith525AndDoesNothing)
{
    // A copy, because the vector from Cases() is a temporary and a reference to its element would
    // dangle after this line.
    const MethodCase test = Cases()[GetParam()];
    SCOPED_TRACE(test.method);
    // A user who may change parameters: SetParameters reaches its condition test.
    OnFrame([&] { Dtm().Impl().SetUserInfo(SampleDocument("UserInformation.xml")); });

    int refusedStates = 0;
    // Walks the states by number, which relies on the values running from 0 to DTMStateCount - 1
    // without gaps.
    for (LONG number = 0; number < DTMStateCount; ++number)
    {
        const auto state = static_cast<DTMState>(number);
        if (test.allowed.count(state) != 0)
            continue;
        const std::string stateName = Utf8(CDTMStateMachine::GetStateName(state));
        SCOPED_TRACE(stateName);
        // Puts the DTM into the state directly, without the calls that lead there. It comes before
        // the hook count and the log are taken, so whatever the change itself sets off does not
        // count against the refused call.
        OnFrame([&] { Dtm().Status().SetState(state, true, _bstr_t(u"")); });
        const std::size_t hooksBefore = Dtm().Calls().size();
        LogTail log;

        EXPECT_TRUE(OnFrame([&] { return test.call(Dtm(), frame); }));

        EXPECT_EQ(1, log.Count("Level: 1"));
        EXPECT_EQ(1, log.Count("Operation rejected by the state machine"));
        // For IDtm::Config the expected text is "IDtm::Config [State:", then the name of the
        // state, then "]".
        EXPECT_EQ(1, log.Count(std::string(test.condition) + " [State:" + stateName + "]"));
        EXPECT_EQ(hooksBefore, Dtm().Calls().size());
        EXPECT_EQ(state, State());
        ++refusedStates;
    }
    // Guards the loop itself: IDtm::Config allows one state, so DTMStateCount - 1 refusals must
    // have been counted. A state in the set that lies outside the range of the loop would break
    // the sum.
    EXPECT_EQ(DTMStateCount - static_cast<LONG>(test.allowed.size()), refusedStates);
}

INSTANTIATE_TEST_SUITE_P(AllConditionedMethods, RefusalTest, ::testing::Range<std::size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name = Cases()[info.param].method;
                             std::string result;
                             // gtest takes only letters, digits and underscores in these names, so
                             // IDtm::InitNew becomes IDtm__InitNew. The cast matters because
                             // isalnum is undefined for negative values other than EOF, which a
                             // plain char can hold.
                             for (char c : name)
                                 result += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return result;
                         });
