// CHARTBuiltInLibrary: the built-in library of a HART device method, with
// the HART entry points: send a command of the command table (with or
// without the status bytes) under the method's masks, and show what a
// response code of a command means.
//
// Lives on: the method's thread.
//
// Failure behaviour: send and send_command throw CBuiltInAbortException
// (code 1 without a HART communication service, code 5 for every failure of
// the exchange, a masked reply or used-up retries); display_response_status
// throws cancel_exception when the run is cancelled while its page waits.
#pragma once

#include "DeviceModel/Methods/BuiltInLibraryBase.h"
#include "DeviceModel/Hart/CommandIdentifier.h"

#include <array>

class CHARTBuiltInMasks;

class CHARTBuiltInLibrary : public CBuiltInLibraryBase
{
public:
    // Byte 0 and byte 1: the reply's response code (or communication status);
    // byte 2: the device status.
    using StatusBytes = std::array<BYTE, 3>;

    CHARTBuiltInLibrary(const _bstr_t& title, CHARTMethodEnvironment* environment);

    // 0 whenever it returns. With status bytes, command 48 is read when the
    // device reports more status; without, it is not.
    LONG send(const CCommandIdentifier& command, StatusBytes* status);
    // 0 whenever it returns; reads command 48 when the device reports more status.
    LONG send_command(const CCommandIdentifier& command);
    // A page with the description of the command's response code.
    void display_response_status(ULONG commandNumber, BYTE responseCode);

private:
    CHARTBuiltInMasks* HARTMasks();
};
