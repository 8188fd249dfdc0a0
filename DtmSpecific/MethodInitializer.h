// CMethodInitializer: enters the transmitter's 17 device methods in the
// method store of the HART method environment, each by id and name with a
// maker: the store creates the method (with its label and help keys) on its
// first use, owns it from then on and finds it by id and by name.
//
// Lives on: the thread that initializes the device model; short-lived.
// Failure behaviour: never throws. A failure (a missing method store
// included) is logged at error level; the methods registered before it stay.
#pragma once

#include "DeviceModel/Methods/MethodInitializerBase.h"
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
