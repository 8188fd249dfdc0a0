// The contracts of the frame relation as its implementation (CDTMBaseImpl)
// answers them: the frame's container is one, given out through both
// IContainerServices and IFdtInterfaceAccess, and the two VerifyCondition
// overloads are told apart by the kind of condition (the outgoing-call table
// for calls into the frame, the state machine for the frame's calls).
#include "Common/FdtEnumConverter.h"
#include "Dtm/FrameRelation/DTMBaseImpl.h"
#include "Dtm/Frame/IContainerServices.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Dtm/Frame/IFdtInterfaceAccess.h"
#include "FrameTestSupport.h"
#include "RecordingFrame.h"
#include "support/FakeFrame.h"

#include <gtest/gtest.h>

using namespace frametest;

TEST(DtmContracts, TheFrameRelationGivesItsOneContainerThroughBothContracts)
{
    testsupport::FakeFrame frame;
    frame.Run([&] {
        CFrameInterfaces interfaces;
        CFrameSignals signals(interfaces);
        CFrameStatus status(signals);
        CFrameContainer container(interfaces);
        CUIManager controls;
        CPersistenceManager persistence;
        CDtmDocuments documents;
        COnlineStateObserver onlineState;
        CDTMBaseImpl relation(interfaces, status, signals, container, controls, persistence, documents, onlineState);
        IContainerServices& services = container;
        IFdtInterfaceAccess& access = interfaces;
        EXPECT_EQ(nullptr, services.GetFdtContainer());
        EXPECT_EQ(nullptr, access.GetFdtContainer());

        relation.SetContainer(frame.Container());
        // On the frame's own thread both are the frame's object itself.
        const IUnknownPtr fromServices(services.GetFdtContainer());
        const IUnknownPtr fromAccess(access.GetFdtContainer());
        EXPECT_EQ(frame.Unknown(), fromServices.GetInterfacePtr());
        EXPECT_EQ(frame.Unknown(), fromAccess.GetInterfacePtr());

        relation.SetContainer(nullptr);
        EXPECT_EQ(nullptr, services.GetFdtContainer());
        EXPECT_EQ(nullptr, access.GetFdtContainer());
    });
}

TEST(DtmContracts, VerifyConditionTakesTheOutgoingTableOrTheStateMachineByTheKindOfCondition)
{
    testsupport::FakeFrame frame;
    frame.Run([&] {
        CFrameInterfaces interfaces;
        CFrameSignals signals(interfaces);
        CFrameStatus status(signals);
        CFrameContainer container(interfaces);
        CUIManager controls;
        CPersistenceManager persistence;
        CDtmDocuments documents;
        COnlineStateObserver onlineState;
        CDTMBaseImpl relation(interfaces, status, signals, container, controls, persistence, documents, onlineState);
        ASSERT_EQ(DTMState_Up, status.GetState());

        // Condition 5 of each kind: an outgoing call is allowed while the FDT
        // version is unknown; the frame's IDtm::Config is refused in state Up.
        status.VerifyCondition(DTMOutgoingCondition_IDtmEvents_OnDownloadFinished);
        CBaseException failure = CatchBaseException([&] { status.VerifyCondition(DTMCondition_IDtm_Config); });
        EXPECT_EQ(525, failure.GetErrorCode());
        EXPECT_EQ("IDtm::Config [State:Up]", Utf8(failure.GetDescription()));

        // Condition 1 of each kind for an FDT 1.2.1 frame: outgoing LockDataSet
        // is refused in state Up, the frame's IPersistXXX::Load is accepted.
        status.SetFdtVersion(FdtVersion_1_2_1);
        failure = CatchBaseException([&] { status.VerifyCondition(DTMOutgoingCondition_IFdtContainer_LockDataSet); });
        EXPECT_EQ(525, failure.GetErrorCode());
        EXPECT_EQ("IFdtContainer::LockDataSet [State:Up]", Utf8(failure.GetDescription()));
        EXPECT_EQ(0u, Utf8(failure.GetPosition()).find("CFrameStatus::VerifyCondition (outgoing) ("));
        status.VerifyCondition(DTMCondition_IPersistXXX_Load);
    });
}
