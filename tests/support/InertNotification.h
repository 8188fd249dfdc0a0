// The DTM's signals to the frame (IDTMNotification) as a stand-in that
// signals nothing: the DTM's own inert notification; a test double derives
// from it and overrides what it records. Header-only.
#pragma once

#include "Framework/InertNotification.h"

namespace testsupport
{

using InertNotification = CInertNotification;

} // namespace testsupport
