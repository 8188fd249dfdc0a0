/*
 * Offers the HART built-ins that a method calls. Sending creates a short-lived object with the
 * environment's communication service and the method's masks, sets the command and executes it.
 * Showing a response status builds a page and hands it to RunPage.
 */
#include "DeviceModel/Methods/HARTBuiltInLibrary.h"

#include "DeviceModel/Methods/BuiltInDisplayResponseStatus.h"
#include "DeviceModel/Methods/HARTBuiltInComBase.h"
#include "DeviceModel/Methods/HARTBuiltInMasks.h"
#include "DeviceModel/Methods/HARTMethodEnvironment.h"

CHARTBuiltInLibrary::CHARTBuiltInLibrary(const _bstr_t& title, CHARTMethodEnvironment* environment)
    : CBuiltInLibraryBase(title, environment)
{
}

CHARTBuiltInMasks* CHARTBuiltInLibrary::HARTMasks()
{
    // The cast gives null both for missing masks and for masks of another type, so callers can use
    // the result unchecked.
    auto* masks = dynamic_cast<CHARTBuiltInMasks*>(GetMasks());
    if (masks == nullptr)
        throw std::runtime_error("No HART masks");
    return masks;
}

LONG CHARTBuiltInLibrary::send(const CCommandIdentifier& command, StatusBytes* status)
{
    // Without an environment the communication is null, and Execute then aborts with
    // WrongProtocol.
    CBuiltInSend builtIn(GetEnvironment() != nullptr ? GetEnvironment()->GetCommunication() : nullptr, HARTMasks());
    builtIn.SetCommandIdentifier(command);
    builtIn.SetStatusBytes(status);
    builtIn.Execute();
    return builtIn.GetStatus();
}

LONG CHARTBuiltInLibrary::send_command(const CCommandIdentifier& command)
{
    CBuiltInSendCommand builtIn(GetEnvironment() != nullptr ? GetEnvironment()->GetCommunication() : nullptr,
                                HARTMasks());
    builtIn.SetCommandIdentifier(command);
    builtIn.Execute();
    // Failures leave Execute as exceptions, so a normal return gives 0, also after successful
    // retries.
    return builtIn.GetStatus();
}

void CHARTBuiltInLibrary::display_response_status(ULONG commandNumber, BYTE responseCode)
{
    CBuiltInDisplayResponseStatus page(GetTitle(),
                                       GetEnvironment() != nullptr ? GetEnvironment()->GetCommunication() : nullptr,
                                       commandNumber, responseCode);
    // The page lives on this stack frame, so it must not be used after RunPage returns.
    RunPage(page);
}
