// The DTM object's parts that the frame relation turns on and off, through
// the DTM object: the parameter document (served only while the relation
// lives, at its own refusal otherwise, read from the DTM object's parameter
// part) and the online-state observer (wired by the DTM object's
// construction, attached while the relation lives).
#include "AdapterTestSupport.h"

#include "Dtm/FrameRelation/DTMBaseImpl.h"
#include "support/FakeCommunication.h"

#include <string>

using namespace adaptertest;

namespace
{
class RelationPartsTest : public AdapterTest
{
protected:
    // The parameter document's answer to the call at hand: its tag, or the
    // error code it refused with.
    static std::string ParameterDocumentTag(TestDtm& dtm)
    {
        try
        {
            return Utf8(dtm.Impl().Documents().ParameterDocument().GetTag());
        }
        catch (const CBaseException& refusal)
        {
            return std::to_string(refusal.GetErrorCode());
        }
    }
};
} // namespace

TEST_F(RelationPartsTest, TheParameterDocumentIsTheRelationsOnlyWhileItLivesAndReadsTheDtmObject)
{
    BringToConfigured();
    CDtmDocuments* documents = nullptr;
    OnFrame([&] {
        documents = &Dtm().Impl().Documents();
        // Refreshed from the DTM object's parameter part: the DTM's tag.
        documents->ParameterDocument().GetParameters();
        EXPECT_EQ(Utf8(Dtm().GetTag()), ParameterDocumentTag(Dtm()));
    });

    LogTail log;
    OnFrame([&] { Dtm().Terminate(); });
    OnFrame([&] {
        // The part outlives the relation and refuses at its own position.
        try
        {
            documents->ParameterDocument();
            ADD_FAILURE() << "the parameter document answered after Terminate";
        }
        catch (const CBaseException& refusal)
        {
            EXPECT_EQ(528, refusal.GetErrorCode());
            EXPECT_NE(std::string::npos, Utf8(refusal.GetPosition()).find("CDtmDocuments::ParameterDocument"));
        }
        // The frame's call answers as without relation.
        BSTR parameters = nullptr;
        EXPECT_EQ(S_OK, Dtm().Part<IDtmParameter>().GetParameters(_bstr_t(u""), &parameters));
        EXPECT_EQ("", TakeUtf8(parameters));
    });
}

TEST_F(RelationPartsTest, TheControlsHearTheConnectionStateWhileTheRelationLivesAndNothingAfterwards)
{
    BringToConfigured();
    testsupport::FakeControl control;
    control.Cookie(uuidof<IDtmActiveXControl>());
    testsupport::FakeCommunication communication(frame.Thread());
    OnFrame([&] {
        VARIANT_BOOL registered = VARIANT_FALSE;
        IUnknownPtr proxy = control.Get<IDtmActiveXControl>();
        Dtm().Part<IDTMBaseServices>()._RegisterActiveXControl(_bstr_t(u"KR70OnlineUI.UICtrl"), _bstr_t(u"invoke-state"),
                                                               proxy.GetInterfacePtr(), VARIANT_TRUE, &registered);
        ASSERT_EQ(VARIANT_TRUE, registered);
        VARIANT_BOOL result = VARIANT_FALSE;
        communication.Communication()->AddRef();
        Dtm()._SetCommunication(communication.Communication(), &result);
        ASSERT_EQ(VARIANT_TRUE, result);
    });
    const auto told = control.Log().WaitForCall("IUpdateUI::OnUpdateUI");
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(u"<DTMInfo state='CommunicationSet' />", told->Text(1));

    OnFrame([&] { Dtm().Terminate(); });
    const std::size_t before = control.Log().Count("IUpdateUI::OnUpdateUI");
    const std::size_t frameCalls = frame.Log().Calls().size();
    OnFrame([&] {
        // A holder of the state machine (a part of the DTM object) moves it
        // after the relation ended: nobody is told.
        CDTMStateMachine& machine = Dtm().FrameStatus().StateMachine();
        machine.SetState(DTMState_Configured, true, _bstr_t(u""));
        machine.SetState(DTMState_CommunicationSet, true, _bstr_t(u""));
    });
    frame.Thread().Flush();
    EXPECT_EQ(before, control.Log().Count("IUpdateUI::OnUpdateUI"));
    EXPECT_EQ(frameCalls, frame.Log().Calls().size());
}
