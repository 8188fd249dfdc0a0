// IDTMBaseServices against the fake frame and fake controls: the DTMInfo
// status document (full and partial), items with COM error information,
// texts, control registration with counted data-set locks, close requests.
#include "AdapterTestSupport.h"

#include "Platform/OleAuto.h"

#include <gtest/gtest.h>

#include <regex>

using namespace adaptertest;

namespace
{
// Calls IDTMBaseServices on the frame's thread and checks three things: the answer, the COM error
// information left on that thread, and what reached the fake frame's log or a fake control. The
// fixture's helpers run each call inside OnFrame and bring the out values back to the test thread;
// GetDTMInfo also leaves the error information in lastError. Answers depend on how far the DTM has
// been initialised, so a test that needs a certain state first makes the calls leading to it. The
// frame's log accumulates over a test, so counts are compared with an earlier count or read after
// a Clear.
struct ErrorInfo
{
    bool present = false;
    std::string description;
    bool sourceEmpty = false;
    GUID guid{};
};

// The calling thread's COM error information (taken over).
ErrorInfo TakeErrorInfo()
{
    ErrorInfo result;
    IErrorInfo* info = nullptr;
    // GetErrorInfo answers S_FALSE, which is a success code, when the thread has no error object,
    // so the test is for S_OK itself. A successful call also clears the thread's error object: the
    // reference now belongs to this function, and a second take finds nothing.
    if (GetErrorInfo(0, &info) != S_OK || info == nullptr)
        return result;
    result.present = true;
    BSTR text = nullptr;
    info->GetDescription(&text);
    result.description = TakeUtf8(text);
    BSTR source = nullptr;
    info->GetSource(&source);
    // A null BSTR and one of length 0 both count as empty. SysFreeString accepts null, so the next
    // line needs no check.
    result.sourceEmpty = source == nullptr || SysStringLen(source) == 0;
    SysFreeString(source);
    info->GetGUID(&result.guid);
    info->Release();
    return result;
}

// The attribute names of the one element of a DTMInfo text, in order, with their values.
std::vector<std::pair<std::string, std::string>> Attributes(const std::string& xml)
{
    std::vector<std::pair<std::string, std::string>> attributes;
    // The name group takes letters only and the value ends at the first quote of either kind, so
    // <DTMInfo state="Running"/> gives {state, Running}. Texts read this way must not hold quotes
    // inside their values.
    const std::regex attribute(R"re(([A-Za-z]+)\s*=\s*["']([^"']*)["'])re");
    // The iterator keeps a pointer to the regex, which is why the regex is a named local that
    // outlives the loop.
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), attribute); it != std::sregex_iterator(); ++it)
        attributes.emplace_back((*it)[1].str(), (*it)[2].str());
    return attributes;
}

class ServicesTest : public AdapterTest
{
protected:
    // Error information belongs to a thread, so it is taken in the same OnFrame call, straight
    // after the service call; on the test thread it would not be found. The text is filled on
    // failure as well, so a test can look at what came with a failing HRESULT.
    HRESULT GetDTMInfo(std::string& text)
    {
        return OnFrame([&] {
            BSTR info = nullptr;
            const HRESULT hr = Dtm().Part<IDTMBaseServices>()._GetDTMInfo(&info);
            text = TakeUtf8(info);
            lastError = TakeErrorInfo();
            return hr;
        });
    }

    // The lock value is passed on as given, so that a test can send a number other than
    // VARIANT_TRUE or VARIANT_FALSE. The control's interface is fetched inside the lambda, on the
    // thread that hands it over, and the out value starts as VARIANT_FALSE so that a VARIANT_TRUE
    // must come from the call.
    VARIANT_BOOL Register(testsupport::FakeControl& control, const char16_t* invokeId, VARIANT_BOOL lock)
    {
        return OnFrame([&] {
            VARIANT_BOOL registered = VARIANT_FALSE;
            IUnknownPtr proxy = control.Get<IDtmActiveXControl>();
            EXPECT_EQ(S_OK, Dtm().Part<IDTMBaseServices>()._RegisterActiveXControl(_bstr_t(u"KR70OnlineUI.UICtrl"), _bstr_t(invokeId),
                                                          proxy.GetInterfacePtr(), lock, &registered));
            return registered;
        });
    }

    VARIANT_BOOL Unregister(const char16_t* invokeId, VARIANT_BOOL unlock)
    {
        return OnFrame([&] {
            VARIANT_BOOL unregistered = VARIANT_FALSE;
            // The HRESULT is expected to be S_OK whatever the outcome; whether the control was
            // unregistered is told by the out value alone.
            EXPECT_EQ(S_OK, Dtm().Part<IDTMBaseServices>()._UnregisterActiveXControl(_bstr_t(invokeId), unlock, &unregistered));
            return unregistered;
        });
    }

    ErrorInfo lastError;
};
} // namespace

TEST_F(ServicesTest, DTMInfoBeforeTheDeviceTypeIsKnownFailsWithErrorInformation)
{
    std::string text;
    // A failing call still hands out a document, an element without attributes, together with the
    // HRESULT.
    EXPECT_EQ(static_cast<HRESULT>(0x80040210), GetDTMInfo(text));
    EXPECT_EQ("<DTMInfo/>", text);
    ASSERT_TRUE(lastError.present);
    EXPECT_EQ("Class is not initialized", lastError.description);
    EXPECT_TRUE(lastError.sourceEmpty);
    EXPECT_EQ(GUID_NULL, lastError.guid);
    EXPECT_EQ(E_POINTER, OnFrame([&] { return Dtm().Part<IDTMBaseServices>()._GetDTMInfo(nullptr); }));
}

TEST_F(ServicesTest, FullDTMInfoCarriesSevenAttributesInOrder)
{
    InitNewPersist();
    Environment();
    InitNewDeviceType();
    std::string text;
    ASSERT_EQ(S_OK, GetDTMInfo(text));
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // The vectors are compared in order, so a moved attribute fails just as a missing one does.
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((Pairs{{"state", "Running"},
                     {"dataSetState", "default"},
                     {"tag", "KR70"},
                     {"name", "KR70"},
                     {"userLevel", "observer"},
                     {"isPrivateDialogEnabled", "0"},
                     {"modifiedInDevice", "0"}}),
              Attributes(text));
    // Position 0 means that nothing, not even an XML declaration, stands before the element.
    EXPECT_EQ(0u, text.find("<DTMInfo "));

    // Besides the state, this step changes the user level: observer before it, maintenance after
    // it.
    Config();
    VARIANT_BOOL result = VARIANT_FALSE;
    OnFrame([&] {
        Dtm().FunctionList().PrivateDialogEnabled(VARIANT_TRUE, &result);
        Dtm().Status().SetIsModifiedInDevice(true);
        Dtm().Status().SetDataSetState(9); // outside the FDT values
    });
    ASSERT_EQ(S_OK, GetDTMInfo(text));
    // The data-set state 9 set above is written as default, so a value without a name of its own
    // does not reach the document.
    EXPECT_EQ((Pairs{{"state", "Configured"},
                     {"dataSetState", "default"},
                     {"tag", "KR70"},
                     {"name", "KR70"},
                     {"userLevel", "maintenance"},
                     {"isPrivateDialogEnabled", "1"},
                     {"modifiedInDevice", "1"}}),
              Attributes(text));
}

TEST_F(ServicesTest, PartialDTMInfoReachesTheControlsWithTheOneChangedAttribute)
{
    BringToConfigured();
    testsupport::FakeControl control;
    ASSERT_EQ(VARIANT_TRUE, Register(control, u"invoke-1", VARIANT_FALSE));
    // The steps so far may already have logged function changes, so later checks count from this
    // number.
    const std::size_t functionChanges = frame.Log().Count("IDtmEvents::OnFunctionChanged");

    VARIANT_BOOL result = VARIANT_FALSE;
    OnFrame([&] { Dtm().FunctionList().PrivateDialogEnabled(VARIANT_TRUE, &result); });
    EXPECT_EQ(VARIANT_TRUE, result);
    // The control has a thread of its own, so the notification is waited for; it need not have
    // arrived when the setter returns.
    auto notification = control.WaitForNotification(1);
    ASSERT_TRUE(notification.has_value());
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ((Pairs{{"isPrivateDialogEnabled", "1"}}), Attributes(testsupport::ToUtf8(notification->text)));
    EXPECT_EQ(control.ThreadId(), notification->threadId);
    EXPECT_EQ(functionChanges + 1, frame.Log().Count("IDtmEvents::OnFunctionChanged"));

    // The same value again: answered, nothing told. The value 1 is not VARIANT_TRUE.
    OnFrame([&] { Dtm().FunctionList().PrivateDialogEnabled(VARIANT_TRUE, &result); });
    EXPECT_EQ(VARIANT_TRUE, result);
    // VARIANT_TRUE is -1, so the value 1 switches the dialog off and is a real change. The result
    // stays VARIANT_TRUE because it tells that the call was carried out, not what the flag now is.
    OnFrame([&] { Dtm().FunctionList().PrivateDialogEnabled(1, &result); });
    EXPECT_EQ(VARIANT_TRUE, result);
    notification = control.WaitForNotification(1, 2);
    ASSERT_TRUE(notification.has_value());
    EXPECT_EQ((Pairs{{"isPrivateDialogEnabled", "0"}}), Attributes(testsupport::ToUtf8(notification->text)));
    // Three calls were made but only two changed the value (on, on again, off), hence two more
    // than at the start.
    EXPECT_EQ(functionChanges + 2, frame.Log().Count("IDtmEvents::OnFunctionChanged"));
    EXPECT_EQ(VARIANT_TRUE, Unregister(u"invoke-1", VARIANT_FALSE));
}

TEST_F(ServicesTest, ItemFailuresAnswerTheirHResultWithErrorInformation)
{
    struct Outcome
    {
        HRESULT hr;
        VARIANT_BOOL done;
        ErrorInfo error;
    };
    const auto setItem = [&](const char16_t* name) {
        return OnFrame([&] {
            Outcome outcome{};
            // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so either value found later must have
            // been written by the call.
            outcome.done = 7;
            outcome.hr = Dtm().Part<IDTMBaseServices>()._SetItem(_bstr_t(name), _variant_t(static_cast<LONG>(5)), &outcome.done);
            outcome.error = TakeErrorInfo();
            return outcome;
        });
    };

    const Outcome unknown = setItem(u"Unknown");
    EXPECT_EQ(static_cast<HRESULT>(0x8004020C), unknown.hr);
    EXPECT_EQ(VARIANT_FALSE, unknown.done);
    ASSERT_TRUE(unknown.error.present);
    EXPECT_EQ("Item was not found in the collection", unknown.error.description);
    EXPECT_TRUE(unknown.error.sourceEmpty);
    EXPECT_EQ(GUID_NULL, unknown.error.guid);

    // Names the device-specific object accepts, and the base default (true).
    EXPECT_EQ(VARIANT_TRUE, setItem(u"PrintRequest").done);
    EXPECT_EQ(VARIANT_TRUE, setItem(u"AnyOtherName").done);
    EXPECT_EQ(E_POINTER, OnFrame([&] { return Dtm().Part<IDTMBaseServices>()._SetItem(_bstr_t(u"X"), _variant_t(), nullptr); }));

    OnFrame([&] {
        VARIANT value;
        VariantInit(&value);
        // A recognisable value of type VT_I2 goes in, so that the failing call below can be shown
        // to leave the type alone. It owns no memory and may be overwritten without a
        // VariantClear.
        value.vt = VT_I2;
        value.iVal = 42;
        EXPECT_EQ(static_cast<HRESULT>(0x80040227), Dtm().Part<IDTMBaseServices>()._GetItem(_bstr_t(u"Broken"), &value));
        EXPECT_EQ(VT_I2, value.vt); // untouched
        const ErrorInfo broken = TakeErrorInfo();
        EXPECT_EQ("Invalid function argument", broken.description);
        EXPECT_TRUE(broken.sourceEmpty);

        EXPECT_EQ(S_OK, Dtm().Part<IDTMBaseServices>()._GetItem(_bstr_t(u"CyclicTimeInterval"), &value));
        EXPECT_EQ(VT_UI4, value.vt);
        EXPECT_EQ(2500u, value.ulVal);
        VariantClear(&value);
        // Item names are matched with their case: the lower-case spelling does not bring back the
        // 2500. It is no error either, but S_OK with an empty value, unlike the name Broken above.
        EXPECT_EQ(S_OK, Dtm().Part<IDTMBaseServices>()._GetItem(_bstr_t(u"cyclictimeinterval"), &value));
        EXPECT_EQ(VT_EMPTY, value.vt);
        EXPECT_EQ(E_POINTER, Dtm().Part<IDTMBaseServices>()._GetItem(_bstr_t(u"X"), nullptr));
    });
}

TEST_F(ServicesTest, TextsAndVersion)
{
    OnFrame([&] {
        BSTR text = nullptr;
        // A key without a text is answered with the key itself behind ##, and with S_OK, so
        // callers cannot tell a missing text by the HRESULT.
        EXPECT_EQ(S_OK, Dtm().Part<IDTMBaseServices>()._GetText(_bstr_t(u"NO_SUCH_KEY"), &text));
        EXPECT_EQ("##NO_SUCH_KEY", TakeUtf8(text));
        EXPECT_EQ(E_POINTER, Dtm().Part<IDTMBaseServices>()._GetText(_bstr_t(u"X"), nullptr));
        BSTR version = nullptr;
        EXPECT_EQ(S_OK, Dtm().Part<IDTMBaseServices>()._GetVersionInfo(&version));
        // SysStringLen gives 0 for a null BSTR too, so only this check shows that a real, empty
        // string was handed out.
        ASSERT_NE(nullptr, version);
        EXPECT_EQ(0u, SysStringLen(version));
        SysFreeString(version);
    });
}

TEST_F(ServicesTest, ControlRegistrationsCountTheDataSetLock)
{
    BringToConfigured();
    testsupport::FakeControl first("first");
    testsupport::FakeControl second("second");
    testsupport::FakeControl third("third");

    // The frame is asked for its lock only when the count leaves 0. The first control takes it to
    // 1 and locks, the second takes it to 2 without a call, and the third asks for no lock, so the
    // log holds one LockDataSet.
    EXPECT_EQ(VARIANT_TRUE, Register(first, u"invoke-1", VARIANT_TRUE));
    EXPECT_EQ(VARIANT_TRUE, Register(second, u"invoke-2", VARIANT_TRUE));
    // 1 is not VARIANT_TRUE: registered, no lock.
    EXPECT_EQ(VARIANT_TRUE, Register(third, u"invoke-3", 1));
    EXPECT_EQ(1u, frame.Log().Count("IFdtContainer::LockDataSet"));

    // The third control took no lock and gives none back. The first brings the count from 2 to 1,
    // which the frame is not told.
    EXPECT_EQ(VARIANT_TRUE, Unregister(u"invoke-3", VARIANT_FALSE));
    EXPECT_EQ(VARIANT_TRUE, Unregister(u"invoke-1", VARIANT_TRUE));
    EXPECT_EQ(0u, frame.Log().Count("IFdtContainer::UnlockDataSet"));
    // Emptied so that the first and last container calls found below belong to the final
    // unregistering alone.
    frame.Log().Clear();
    // The last unlock of the dirty data set asks for a save first.
    EXPECT_EQ(VARIANT_TRUE, Unregister(u"invoke-2", VARIANT_TRUE));
    const std::vector<std::string> calls = FrameCalls("IFdtContainer::");
    ASSERT_FALSE(calls.empty());
    // The order matters: the save is asked for while the data set is still locked. Only the ends
    // of the list are checked, so other container calls may stand between them.
    EXPECT_EQ("IFdtContainer::SaveRequest", calls.front());
    EXPECT_EQ("IFdtContainer::UnlockDataSet", calls.back());

    // Without a lock held, an unlock is refused.
    EXPECT_EQ(VARIANT_FALSE, OnFrame([&] {
                  // Starts as VARIANT_TRUE, so the refusal must have been written by the call. It
                  // comes with S_OK, not as a failing HRESULT.
                  VARIANT_BOOL unlocked = VARIANT_TRUE;
                  EXPECT_EQ(S_OK, Dtm().Part<IDTMBaseServices>()._UnlockDataSet(&unlocked));
                  return unlocked;
              }));
    EXPECT_EQ(E_POINTER, OnFrame([&] { return Dtm().Part<IDTMBaseServices>()._LockDataSet(nullptr); }));
}

TEST_F(ServicesTest, UnregisteringAnUnknownInvokeIdStillGivesBackTheControlsLock)
{
    BringToConfigured();
    OnFrame([&] {
        VARIANT_BOOL locked = VARIANT_FALSE;
        // Two locks are taken so that the unregistering below gives back one and leaves one. The
        // count goes 2, 1, 0, and the frame hears of it only at 0.
        Dtm().Part<IDTMBaseServices>()._LockDataSet(&locked);
        Dtm().Part<IDTMBaseServices>()._LockDataSet(&locked);
        EXPECT_EQ(VARIANT_TRUE, locked);
    });
    // The lock belongs to the control's answer, which it passes back.
    EXPECT_EQ(VARIANT_TRUE, Unregister(u"never-registered", VARIANT_TRUE));
    EXPECT_EQ(0u, frame.Log().Count("IFdtContainer::UnlockDataSet"));
    EXPECT_EQ(VARIANT_TRUE, OnFrame([&] {
                  VARIANT_BOOL unlocked = VARIANT_FALSE;
                  // This single unlock reaches the frame only because the unregistering had
                  // already given back the other lock; otherwise the count would stop at 1.
                  Dtm().Part<IDTMBaseServices>()._UnlockDataSet(&unlocked);
                  return unlocked;
              }));
    EXPECT_EQ(1u, frame.Log().Count("IFdtContainer::UnlockDataSet"));
}

TEST_F(ServicesTest, CloseRequestReturnsBeforeTheFrameIsAsked)
{
    InitNewPersist();
    Environment();
    OnFrame([&] {
        // The id was never registered here, yet the request is accepted and later passed on to the
        // frame.
        EXPECT_EQ(S_OK, Dtm().Part<IDTMBaseServices>()._CloseRequest(_bstr_t(u"not-registered")));
        // The frame's thread is busy with this call: it cannot have been asked yet.
        EXPECT_EQ(0u, frame.Log().Count("IFdtActiveX::CloseActiveXControlRequest"));
    });
    // The request goes out after the lambda has returned and freed the frame's thread, so the test
    // waits for the log entry.
    auto call = frame.Log().WaitForCall("IFdtActiveX::CloseActiveXControlRequest");
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(u"not-registered", call->Text(0));
}
