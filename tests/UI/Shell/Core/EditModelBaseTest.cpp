// The edit-model base: the DTM services it keeps from initialization and
// gives back at Stop, every event answered as not handled, and its helpers.
#include "UI/Shell/Core/EditModelBase.h"

#include "FakeDtmServices.h"
#include "CoreTestDoubles.h"

#include "UI/Contracts/Events/ValueEvent.h"
#include "UI/Contracts/Events/ComboBoxSetEvent.h"
#include "UI/Contracts/Events/CommandEvent.h"
#include "UI/Contracts/Events/OptionSetEvent.h"
#include "UI/Shell/Core/UIController.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using uishelltest::FakeDtmServices;
using uishelltest::Utf8;

// Opens the protected helpers of the base.
class OpenModel : public CEditModelBase
{
public:
    using CEditModelBase::GetBaseServices;
    using CEditModelBase::GetFunctionCall;
    using CEditModelBase::GetFunctionId;
    using CEditModelBase::GetText;
    // Stop's effect on the edit-model services shows only in this member, so it is read directly
    // as a null check.
    bool HasEditModelServices() const { return m_editModelServices != nullptr; }
    _bstr_t InvokeId() const { return m_invokeId; }
    _bstr_t ProgId() const { return m_progId; }
};

TEST(EditModelBase, KeepsTheServicesTheDtmOffersUntilStop)
{
    // One pass with a DTM that lacks the edit-model services, one with a DTM that has them; the
    // base services are there in both.
    for (bool offerEditModel : {false, true})
    {
        // Create hands over an object that already counts one reference, the test's own; the
        // Release at the end of the pass gives it back and deletes the object.
        FakeDtmServices* dtm = FakeDtmServices::Create({.offerEditModelServices = offerEditModel});
        dtm->texts = {{u"KEY", u"text"}};
        CUIController controller;
        OpenModel model;
        // The fake reaches IUnknown through two bases, so the cast names the one to pass.
        model.Initialize(&controller, nullptr, static_cast<IDTMBaseServices*>(dtm), u"invoke-1", u"KR70OnlineUI.UICtrl");
        EXPECT_EQ(model.GetController(), &controller);
        EXPECT_EQ(Utf8(model.InvokeId()), "invoke-1");
        EXPECT_EQ(Utf8(model.ProgId()), "KR70OnlineUI.UICtrl");
        EXPECT_NE(model.GetBaseServices(), nullptr);
        EXPECT_EQ(model.HasEditModelServices(), offerEditModel);
        // The test holds one reference and the model one per service it obtained: 1 + 1 = 2
        // without the edit-model services, 1 + 1 + 1 = 3 with them.
        EXPECT_EQ(dtm->References(), offerEditModel ? 3u : 2u);
        EXPECT_EQ(Utf8(model.GetText(u"KEY")), "text");
        EXPECT_EQ(Utf8(model.GetText(u"OTHER")), "##OTHER");

        model.Stop();
        // Only the test's reference is left, so Stop gave back each one the model had taken.
        EXPECT_EQ(dtm->References(), 1u);
        EXPECT_EQ(model.GetBaseServices(), nullptr);
        // The fake's table still holds KEY, so this "##" answer comes from the model itself, which
        // has no DTM left to ask.
        EXPECT_EQ(Utf8(model.GetText(u"KEY")), "##KEY");
        dtm->Release();
    }

    // No DTM at all: both services stay null.
    OpenModel model;
    model.Initialize(nullptr, nullptr, nullptr, u"", u"");
    EXPECT_EQ(model.GetBaseServices(), nullptr);
    EXPECT_FALSE(model.HasEditModelServices());
    EXPECT_FALSE(model.IsEditingAllowed());
    EXPECT_TRUE(model.CanClose());
}

TEST(EditModelBase, HandlesNoEvent)
{
    // One event of each kind, held by base pointer as HandleEvent takes them.
    std::vector<std::unique_ptr<CUIEventBase>> events;
    events.push_back(std::make_unique<CTextDataSetEventImpl>(1, 2, u"t", u"x", true));
    events.push_back(std::make_unique<CCommandEventImpl>(3, 1, 2, u"m"));
    events.push_back(std::make_unique<CActionEventImpl>(100));
    events.push_back(std::make_unique<CViewRequestEventImpl>(7));
    events.push_back(std::make_unique<CComboBoxSetEventImpl>(1, 2, u"c", CChoice(u"a", u"1", 0), 0));
    events.push_back(std::make_unique<CBitEnumSetEventImpl>(1, 2, u"b", 1, true));
    events.push_back(std::make_unique<CViewActivatedEventImpl>(7));
    events.push_back(std::make_unique<CGenericSetEventImpl>(1, 2, u"d", u"2026-01-01", true));
    events.push_back(std::make_unique<COptionSetEventImpl>(1, 2, u"o", CChoice(u"a", u"1", 0)));
    OpenModel model;
    for (const auto& event : events)
    {
        EXPECT_FALSE(model.HandleEvent(event.get())) << event->GetType();
        // Unhandled is not failed: the event must come back without an error set.
        EXPECT_FALSE(event->HasError()) << event->GetType();
    }
    EXPECT_FALSE(model.HandleEvent(nullptr));
}

TEST(EditModelBase, ReadsTheFunctionIdOfTheStoredFunctionCall)
{
    OpenModel model;
    // With no function call stored, the id is empty.
    EXPECT_EQ(Utf8(model.GetFunctionId()), "");
    model.SetFunctionCall(u"<FDT xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
                          u"<func:FunctionCall func:functionId='3' func:invokeId='a'/></FDT>");
    EXPECT_EQ(Utf8(model.GetFunctionId()), "3");
    // The text replaces a call whose id was 3, so an empty id also shows that nothing of the
    // earlier call lingers; the text itself is kept as given, though it cannot be parsed.
    model.SetFunctionCall(u"not a document");
    EXPECT_EQ(Utf8(model.GetFunctionId()), "");
    EXPECT_EQ(Utf8(model.GetFunctionCall()), "not a document");
}
} // namespace
