// Creates the bus information object of an FDT protocol id.
//
//   "036D1499-387B-11D4-86E1-00E0987270B9" (master-slave)  a new CMasterSlaveBusInfo
//   "036D1498-387B-11D4-86E1-00E0987270B9" (HART)          a new CSlaveAddressInfo
//   any other text                                         null
//
// The id is compared ignoring letter case; the lengths must be equal, so an
// id written in braces matches neither. The caller owns the new object.
//
// The HART slave-address class belongs to the HART communication library,
// which installs its creator once at start-up (SetSlaveAddressInfoCreator);
// until then the HART id gives null, as an unknown protocol does.
#pragma once

#include "Platform/ComDef.h"

class CBusInformation;

inline constexpr const WCHAR* kMasterSlaveProtocolId = u"036D1499-387B-11D4-86E1-00E0987270B9";
inline constexpr const WCHAR* kHartProtocolId = u"036D1498-387B-11D4-86E1-00E0987270B9";

CBusInformation* CreateBusInformation(const _bstr_t& protocolId);

// Creates a default-constructed CSlaveAddressInfo. Install before any thread
// creates bus information; returns the previous creator.
using SlaveAddressInfoCreator = CBusInformation* (*)();
SlaveAddressInfoCreator SetSlaveAddressInfoCreator(SlaveAddressInfoCreator creator);
