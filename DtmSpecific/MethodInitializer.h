// CMethodInitializer: creates the transmitter's 17 device methods and enters
// them, with their label and help keys, in the method store of the HART
// method environment, which owns them from then on and finds them by id and
// by name.
//
// Lives on: the thread that initializes the device model; short-lived.
// Failure behaviour: never throws. A failure (a missing method store
// included) is logged at error level; the methods registered before it stay.
#pragma once

#include "DeviceModel/Parameters/InitializerBases.h"
#include "Platform/WinTypes.h"

#include <vector>

class CMethodInitializer : public CMethodInitializerBase
{
public:
    explicit CMethodInitializer(CHARTMethodEnvironment* environment) : CMethodInitializerBase(environment) {}
    void Initialize() override;
};

namespace kr70::transmitter
{
// One row of the registration table, in registration order.
struct MethodRow
{
    ULONG id;
    const char* name;
    const char* label;
    const char* help; // null: none
};
const std::vector<MethodRow>& MethodRows();
} // namespace kr70::transmitter
