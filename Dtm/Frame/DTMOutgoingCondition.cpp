/*
 * Answers two questions about a call from the DTM to the frame by indexing constant tables:
 * whether the call is allowed in a given state, and what its printed name is. One condition number
 * selects both a row of kOutgoing and an entry of kOutgoingNames, so the enumerators, the rows and
 * the names have to keep the same order. Both look-ups test the range before they index and keep
 * no state of their own; the caller supplies the DTM state.
 */
#include "Dtm/Frame/DTMOutgoingCondition.h"

#include <array>
#include <cstdint>

namespace
{

// Row = outgoing call, column = state (0 Up ... 11 Zombie); 1 = allowed.
constexpr std::array<std::uint8_t, DTMOutgoingConditionCount * DTMStateCount> kOutgoing = {
    /*  0 IFdtContainer::GetXMLSchemaPath */ 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0,
    /*  1 IFdtContainer::LockDataSet */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /*  2 IFdtContainer::SaveRequest */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /*  3 IFdtContainer::UnlockDataSet */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /*  4 IDtmEvents::OnApplicationClosed */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /*  5 IDtmEvents::OnDownloadFinished */ 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,
    /*  6 IDtmEvents::OnErrorMessage */ 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0,
    /*  7 IDtmEvents::OnFunctionChanged */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /*  8 IDtmEvents::OnChannelFunctionChanged */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /*  9 IDtmEvents::OnInvokedFunctionFinished */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 10 IDtmEvents::OnNavigation */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 11 IDtmEvents::OnOnlineStateChanged */ 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0,
    /* 12 IDtmEvents::OnParameterChanged */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 13 IDtmEvents::OnPreparedToRelease */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
    /* 14 IDtmEvents::OnPreparedToReleaseCommunication */ 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0,
    /* 15 IDtmEvents::OnPrint */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 16 IDtmEvents::OnProgress */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 17 IDtmEvents::OnScanResponse */ 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,
    /* 18 IDtmEvents::OnUploadFinished */ 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,
    /* 19 IDtmAuditTrailEvents */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 20 IFdtActiveX */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 21 IFdtActiveX2 */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 22 IFdtBulkData */ 0, 0, 1, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 23 IFdtDialog */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 24 IFdtTopology */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 25 IDtmSingleDeviceDataAccessEvents::OnItemListResponse */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 26 IDtmSingleDeviceDataAccessEvents::OnDeviceItemListChanged */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 27 IDtmSingleDeviceDataAccessEvents::OnReadResponse */ 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0,
    /* 28 IDtmSingleDeviceDataAccessEvents::OnWriteResponse */ 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0,
    /* 29 IDtmSingleInstanceDataAccessEvents */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
};

// Indexed by the condition number, in the row order of kOutgoing. An entry missing at the end
// still compiles and leaves a null pointer there, and a swapped pair prints the wrong call.
constexpr std::array<const WCHAR*, DTMOutgoingConditionCount> kOutgoingNames = {
    u"IFdtContainer::GetXMLSchemaPath",
    u"IFdtContainer::LockDataSet",
    u"IFdtContainer::SaveRequest",
    u"IFdtContainer::UnlockDataSet",
    u"IDtmEvents::OnApplicationClosed",
    u"IDtmEvents::OnDownloadFinished",
    u"IDtmEvents::OnErrorMessage",
    u"IDtmEvents::OnFunctionChanged",
    u"IDtmEvents::OnChannelFunctionChanged",
    u"IDtmEvents::OnInvokedFunctionFinished",
    u"IDtmEvents::OnNavigation",
    u"IDtmEvents::OnOnlineStateChanged",
    u"IDtmEvents::OnParameterChanged",
    u"IDtmEvents::OnPreparedToRelease",
    u"IDtmEvents::OnPreparedToReleaseCommunication",
    u"IDtmEvents::OnPrint",
    u"IDtmEvents::OnProgress",
    u"IDtmEvents::OnScanResponse",
    u"IDtmEvents::OnUploadFinished",
    u"IDtmAuditTrailEvents",
    u"IFdtActiveX",
    u"IFdtActiveX2",
    u"IFdtBulkData",
    u"IFdtDialog",
    u"IFdtTopology",
    u"IDtmSingleDeviceDataAccessEvents::OnItemListResponse",
    u"IDtmSingleDeviceDataAccessEvents::OnDeviceItemListChanged",
    u"IDtmSingleDeviceDataAccessEvents::OnReadResponse",
    u"IDtmSingleDeviceDataAccessEvents::OnWriteResponse",
    u"IDtmSingleInstanceDataAccessEvents",
};

} // namespace

_bstr_t GetOutgoingCallName(DTMOutgoingCondition condition)
{
    // The enum has a fixed LONG type, so a negative or too large number is a valid argument; 29 is
    // the last one with a name.
    if (condition < 0 || condition >= DTMOutgoingConditionCount)
        return _bstr_t(u"? Unknown Condition ?");
    return _bstr_t(kOutgoingNames[static_cast<std::size_t>(condition)]);
}

// The columns Up, NewCreated and Destroyed hold no 1 in any row, so no call is allowed there;
// Zombie holds a single one, for IDtmEvents::OnPreparedToRelease.
bool IsOutgoingCallAllowedFdt121(DTMOutgoingCondition condition, DTMState state)
{
    // Each number needs its own check because the table is flat: condition 0 with state 12 would
    // give index 12, the Up cell of row 1, and so answer for another call.
    if (condition < 0 || condition >= DTMOutgoingConditionCount || state < 0 || state >= DTMStateCount)
        return false;
    // IDtmEvents::OnDownloadFinished (5) in Online (7) reads cell 5 * 12 + 7 = 67, a 1; in
    // GoingOnline (8) it reads cell 68, a 0. The largest index is 29 * 12 + 11 = 359, the last
    // cell.
    return kOutgoing[static_cast<std::size_t>(condition * DTMStateCount + state)] != 0;
}
