// The contracts of the frame relation as one implementation sees them: the
// frame's container has one body behind both IContainerServices and
// IFdtInterfaceAccess, and the two VerifyCondition overloads are told apart
// by the kind of condition.
#include "Dtm/IContainerServices.h"
#include "Dtm/IDTMStatus.h"
#include "Dtm/IFdtInterfaceAccess.h"
#include "FrameTestSupport.h"
#include "RecordingFrame.h"

#include <gtest/gtest.h>

using namespace frametest;

namespace
{
class OneContainerBody : public FakeContainerServices, public IFdtInterfaceAccess
{
public:
    int containerCalls = 0;
    IFdtContainerPtr GetFdtContainer() override
    {
        ++containerCalls;
        return container;
    }
    IFdtCommunicationPtr GetFdtCommunication() override { return nullptr; }
    IDtmEventsPtr GetDtmEvents() override { return nullptr; }
    IDtmEvents2Ptr GetDtmEvents2() override { return nullptr; }
    IDtmScanResponseEventsPtr GetScanResponseEvents() override { return nullptr; }
    IDtmAuditTrailEventsPtr GetDtmAuditTrailEvents() override { return nullptr; }
};

class ConditionRecorder : public FakeStatus
{
public:
    std::vector<std::string> checks;
    void VerifyCondition(DTMOutgoingCondition condition) override
    {
        checks.push_back("out " + std::to_string(condition));
    }
    void VerifyCondition(DTMCondition condition) override { checks.push_back("in " + std::to_string(condition)); }
};
} // namespace

TEST(DtmContracts, TheFramesContainerHasOneBodyBehindBothContracts)
{
    OneContainerBody relation;
    RecordingFrame* frame = nullptr;
    relation.container = RecordingFrame::Create(&frame);
    IContainerServices& services = relation;
    IFdtInterfaceAccess& access = relation;
    EXPECT_EQ(services.GetFdtContainer().GetInterfacePtr(), access.GetFdtContainer().GetInterfacePtr());
    EXPECT_EQ(relation.containerCalls, 2);
}

TEST(DtmContracts, VerifyConditionOverloadsFollowTheKindOfCondition)
{
    ConditionRecorder status;
    IDTMStatus& contract = status;
    contract.VerifyCondition(DTMOutgoingCondition_IFdtContainer_LockDataSet);
    contract.VerifyCondition(DTMCondition_IDtm_Config);
    EXPECT_EQ(status.checks, (std::vector<std::string>{"out 1", "in 5"}));
}
