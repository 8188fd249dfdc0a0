// Fake controls receive DTM notifications on their own thread, the way the
// DTM's notification thread reaches a real control.
#include "support/FakeControl.h"

#include "Platform/ComDef.h"
#include "Platform/OleAuto.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
// Sends one notification with its text as a BSTR in a VARIANT. The caller keeps ownership of the
// value, so it is cleared here after the call, whatever the result was.
HRESULT Notify(IUpdateUI* target, LONG id, const char16_t* text)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(text);
    const HRESULT hr = target->OnUpdateUI(id, value);
    VariantClear(&value);
    return hr;
}

// The notifier's two calls go through a proxy, so they must be recorded with the control's thread
// id and in the order in which they were sent.
TEST(FakeControl, NotificationFromAnotherThreadArrivesOnTheControlThread)
{
    FakeControl control("online control");
    ApartmentThread notifier("ui notification");

    // As the DTM does: the control is kept as IDtmActiveXControl, and
    // IUpdateUI is queried from it when a notification is delivered.
    const DWORD cookie = control.Cookie(uuidof<IDtmActiveXControl>());
    notifier.Run([&] {
        IDtmActiveXControlPtr kept = GitFetch<IDtmActiveXControl>(cookie);
        ASSERT_TRUE(kept);
        // Constructing the pointer from another interface queries for IUpdateUI, here on the
        // proxy; it is null when the query is refused.
        IUpdateUIPtr update(kept);
        ASSERT_TRUE(update);
        EXPECT_EQ(S_OK, Notify(update, 1, u"<DTMInfo state='Online' />"));
        EXPECT_EQ(S_OK, Notify(update, 100, u"42"));
    });

    // Notification 100 is sent second and each call returns before the next starts, so once it is
    // there the list below holds both.
    const auto notification = control.WaitForNotification(100);
    ASSERT_TRUE(notification);
    EXPECT_EQ(u"42", notification->text);
    EXPECT_EQ(control.ThreadId(), notification->threadId);
    EXPECT_NE(notifier.ThreadId(), notification->threadId);
    const auto all = control.Notifications();
    ASSERT_EQ(2u, all.size());
    EXPECT_EQ(1, all[0].id);
    EXPECT_EQ(u"<DTMInfo state='Online' />", all[0].text);
}

// Covers two ways in which a notification can go wrong: the control returns an error, or it has no
// IUpdateUI at all.
TEST(FakeControl, NotificationFailureAndMissingUpdateInterface)
{
    FakeControl control;
    ApartmentThread notifier("ui notification");
    control.Log().AnswerFailure("IUpdateUI::OnUpdateUI", E_FAIL);
    notifier.Run([&] {
        IUpdateUIPtr update = control.Get<IUpdateUI>();
        ASSERT_TRUE(update);
        // The error code set for the method has to come back unchanged through the proxy.
        EXPECT_EQ(E_FAIL, Notify(update, 503, u""));
    });
    // A call that is answered with a failure is recorded all the same.
    EXPECT_TRUE(control.WaitForNotification(503));

    control.RemoveInterface(uuidof<IUpdateUI>());
    notifier.Run([&] {
        IDtmActiveXControlPtr kept = control.Get<IDtmActiveXControl>();
        ASSERT_TRUE(kept);
        IUpdateUI* update = nullptr;
        // Only IUpdateUI is gone: the control can still be reached as IDtmActiveXControl, and the
        // query made on that proxy is refused.
        EXPECT_EQ(E_NOINTERFACE, kept->QueryInterface(uuidof<IUpdateUI>(), reinterpret_cast<void**>(&update)));
        EXPECT_FALSE(control.Get<IUpdateUI>());
    });
}

TEST(FakeControl, InitAndPrepareToReleaseAreRecorded)
{
    FakeControl control;
    // Applies to this one method, so Init below still gives its default answer, VARIANT_TRUE.
    control.Log().AnswerNo("IDtmActiveXControl::PrepareToRelease");
    control.Run([&] {
        IDtmActiveXControlPtr self(control.Unknown());
        VARIANT_BOOL result = VARIANT_FALSE;
        EXPECT_EQ(S_OK, self->Init(_bstr_t(u"{invoke}"), _bstr_t(u"<FDTFunctionCall/>"), nullptr, &result));
        EXPECT_EQ(VARIANT_TRUE, result);
        // "No" shows in the answer only; the HRESULT stays S_OK.
        EXPECT_EQ(S_OK, self->PrepareToRelease(&result));
        EXPECT_EQ(VARIANT_FALSE, result);
    });
    const auto init = control.Log().Last("IDtmActiveXControl::Init");
    ASSERT_TRUE(init);
    EXPECT_EQ(u"{invoke}", init->Text(0));
    // A null interface argument is logged as the text "null".
    EXPECT_EQ(u"null", init->Text(2));
    EXPECT_EQ(1u, control.Log().Count("IDtmActiveXControl::PrepareToRelease"));
}
} // namespace
