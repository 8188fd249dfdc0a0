/*
 * Checks what the two version extenders decide for a DTM: which outgoing calls are allowed in
 * which state, how those calls are named and which tag filter is handed out. The FDT 1.2 extender
 * allows every call in the tested range, while the FDT 1.2.1 extender answers from the state that
 * the status object reports at that moment. The tests therefore keep one extender and change the
 * state in the FakeStatus between calls.
 */
#include "DocumentsTestSupport.h"

#include "Dtm/Documents/FdtVersionExtender_1_2.h"
#include "Dtm/Documents/FdtVersionExtender_1_2_1.h"

#include <gtest/gtest.h>

#include <memory>

using namespace doctest;

namespace
{
const char* const kParameterDocument =
    "<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
    "fdt:modifiedInDevice='1'><DtmDevice fdt:tag='PT-101'/></FDT>";
} // namespace

TEST(FdtVersionExtender, Fdt12AllowsEveryOutgoingCallInEveryState)
{
    FakeStatus status;
    CFdtVersionExtender_1_2 extender(&status);
    EXPECT_EQ(extender.GetFdtVersion(), 0);
    // The loops count with LONG and cast, because an enum value cannot be incremented directly.
    for (LONG state = 0; state < DTMStateCount; ++state)
    {
        status.state = static_cast<DTMState>(state);
        for (LONG condition = 0; condition < DTMOutgoingConditionCount; ++condition)
            EXPECT_TRUE(extender.IsOutgoingCallAllowed(static_cast<DTMOutgoingCondition>(condition)))
                << condition << " in state " << state;
    }
}

// Checks selected rows and columns of the table rather than all of it; a change to an entry
// outside them would go unnoticed here.
TEST(FdtVersionExtender, Fdt121FollowsTheOutgoingTableAtTheCurrentState)
{
    FakeStatus status;
    CFdtVersionExtender_1_2_1 extender(&status);
    EXPECT_EQ(extender.GetFdtVersion(), 1);

    // Events that only an online DTM sends, and the release signal of a zombie.
    for (DTMOutgoingCondition onlineOnly :
         {DTMOutgoingCondition_IDtmEvents_OnUploadFinished, DTMOutgoingCondition_IDtmEvents_OnDownloadFinished,
          DTMOutgoingCondition_IDtmEvents_OnScanResponse})
    {
        // Walks through all states, so the test fails both when Online is refused and when any
        // other state is allowed.
        for (LONG state = 0; state < DTMStateCount; ++state)
        {
            status.state = static_cast<DTMState>(state);
            EXPECT_EQ(extender.IsOutgoingCallAllowed(onlineOnly), state == DTMState_Online)
                << onlineOnly << "/" << state;
        }
    }
    for (LONG state = 0; state < DTMStateCount; ++state)
    {
        status.state = static_cast<DTMState>(state);
        EXPECT_EQ(extender.IsOutgoingCallAllowed(DTMOutgoingCondition_IDtmEvents_OnPreparedToRelease),
                  state == DTMState_Zombie);
    }

    // Nothing at all in Up, NewCreated and Destroyed.
    for (DTMState state : {DTMState_Up, DTMState_NewCreated, DTMState_Destroyed})
    {
        status.state = state;
        for (LONG condition = 0; condition < DTMOutgoingConditionCount; ++condition)
            EXPECT_FALSE(extender.IsOutgoingCallAllowed(static_cast<DTMOutgoingCondition>(condition))) << condition;
    }

    // NewEnabled: the schema path, error messages and bulk data only.
    status.state = DTMState_NewEnabled;
    // Covers every condition in this state, so a newly allowed call fails the test until it is
    // added to the expectation below.
    for (LONG condition = 0; condition < DTMOutgoingConditionCount; ++condition)
    {
        const bool expected = condition == DTMOutgoingCondition_IFdtContainer_GetXMLSchemaPath ||
                              condition == DTMOutgoingCondition_IDtmEvents_OnErrorMessage ||
                              condition == DTMOutgoingCondition_IFdtBulkData;
        EXPECT_EQ(extender.IsOutgoingCallAllowed(static_cast<DTMOutgoingCondition>(condition)), expected) << condition;
    }

    // The answer follows the state at the moment of the call.
    status.state = DTMState_Configured;
    // The same call gets opposite answers in Configured and Running from one extender object, so
    // an answer stored at construction or at an earlier call would fail.
    EXPECT_TRUE(extender.IsOutgoingCallAllowed(DTMOutgoingCondition_IFdtTopology));
    status.state = DTMState_Running;
    EXPECT_FALSE(extender.IsOutgoingCallAllowed(DTMOutgoingCondition_IFdtTopology));
}

TEST(FdtVersionExtender, Fdt121RefusesCallsAndStatesOutsideTheTable)
{
    FakeStatus status;
    CFdtVersionExtender_1_2_1 extender(&status);
    // A state in which some calls are allowed, so the two refusals below are due to the condition
    // value and not to the state.
    status.state = DTMState_Online;
    EXPECT_FALSE(extender.IsOutgoingCallAllowed(static_cast<DTMOutgoingCondition>(30)));
    EXPECT_FALSE(extender.IsOutgoingCallAllowed(static_cast<DTMOutgoingCondition>(-1)));
    // Now the state is the invalid part: the schema path call is one that NewEnabled allows.
    status.state = static_cast<DTMState>(12);
    EXPECT_FALSE(extender.IsOutgoingCallAllowed(DTMOutgoingCondition_IFdtContainer_GetXMLSchemaPath));
}

TEST(FdtVersionExtender, NamesOutgoingCalls)
{
    FakeStatus status;
    CFdtVersionExtender_1_2 extender(&status);
    // Names of single methods contain the interface and the method; a condition that stands for a
    // whole interface yields the interface name alone.
    EXPECT_EQ(Utf8(extender.GetOutgoingCallName(DTMOutgoingCondition_IFdtContainer_LockDataSet)),
              "IFdtContainer::LockDataSet");
    EXPECT_EQ(Utf8(extender.GetOutgoingCallName(DTMOutgoingCondition_IDtmSingleInstanceDataAccessEvents)),
              "IDtmSingleInstanceDataAccessEvents");
    // Values above and below the known range yield a fixed text instead of failing, so the name
    // can be requested for any value.
    EXPECT_EQ(Utf8(extender.GetOutgoingCallName(static_cast<DTMOutgoingCondition>(30))), "? Unknown Condition ?");
    EXPECT_EQ(Utf8(extender.GetOutgoingCallName(static_cast<DTMOutgoingCondition>(-3))), "? Unknown Condition ?");
}

// The owner knows only the base class, so both the choice of filter and the destruction of the old
// extender go through it.
TEST(FdtVersionExtender, HandsOutTheFilterOfItsVersionAndIsReplacedThroughTheBase)
{
    FakeStatus status;
    std::unique_ptr<CFdtVersionExtenderBase> extender = std::make_unique<CFdtVersionExtender_1_2>(&status);
    _bstr_t reduced(kParameterDocument);
    extender->GetTagFilter()->FilterParameterDocument(reduced);
    // Searches for the name without its prefix, so the attribute would be found under any prefix.
    EXPECT_EQ(Utf8(reduced).find("modifiedInDevice"), std::string::npos) << Utf8(reduced);

    // Replaced the way the frame relation does it when the frame announces FDT 1.2.1.
    extender = std::make_unique<CFdtVersionExtender_1_2_1>(&status);
    _bstr_t unchanged(kParameterDocument);
    extender->GetTagFilter()->FilterParameterDocument(unchanged);
    // Compares the whole text, not just the attribute, since this filter must not even reformat
    // the document.
    EXPECT_EQ(Utf8(unchanged), kParameterDocument);
}
