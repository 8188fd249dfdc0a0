// The sending built-ins of a HART method: send (with status bytes) and
// send_command execute one command of the command table through the HART
// communication service, apply the method's masks to the reply (abort, or
// repeat after 200 ms within the retry limit) and read command 48 when the
// device reports more status.
//
// Lives on: the method's thread; one object per call.
//
// Failure behaviour: Execute throws CBuiltInAbortException: code 1 without a
// HART communication service, code 5 for anything that fails inside the
// exchange (a failed exchange, a masked reply, used-up retries), with the
// message of the original failure (a nested abort keeps its own message).
#pragma once

#include "DeviceModel/Hart/CommandIdentifier.h"
#include "Dtm/HART/DataExchangeStatus.h"
#include "Platform/WinTypes.h"

#include <array>

class CHARTBuiltInMasks;
class ICommunication;
class IHARTCommunication;

class CBuiltinComBase
{
public:
    virtual ~CBuiltinComBase() = default;
    virtual void Execute() = 0;
};

class CHARTBuiltInComBase : public CBuiltinComBase
{
public:
    CHARTBuiltInComBase(ICommunication* communication, CHARTBuiltInMasks* masks)
        : m_pCommunication(communication), m_pMasks(masks) {}

    LONG GetStatus() const { return m_status; }

    [[noreturn]] void ThrowRetriesExceeded();
    // Throws CBuiltInAbortException code 2 when an abort mask matches.
    void CheckAbortMasks(const DataExchangeStatus& reply);
    // True when a retry mask matched and the execution was repeated.
    bool CheckRetryMasks(const DataExchangeStatus& reply);

    // The wait before a repetition (Sleep on the platform clock by default).
    static void SetRetryPause(void (*pause)(DWORD milliseconds));

protected:
    // The common steps of both built-ins; statusBytes may be null.
    void ExecuteCommand(const CCommandIdentifier& command, std::array<BYTE, 3>* statusBytes, bool readMoreStatus,
                        const WCHAR* position);
    static void RetryPause();

    LONG m_status = 0;
    ICommunication* m_pCommunication;
    CHARTBuiltInMasks* m_pMasks;
    ULONG m_retryCounter = 0;
};

class CBuiltInSend : public CHARTBuiltInComBase
{
public:
    using CHARTBuiltInComBase::CHARTBuiltInComBase;
    void SetCommandIdentifier(const CCommandIdentifier& command) { m_command = command; }
    void SetStatusBytes(std::array<BYTE, 3>* status) { m_pStatusBytes = status; }
    void Execute() override;

private:
    std::array<BYTE, 3>* m_pStatusBytes = nullptr;
    CCommandIdentifier m_command;
};

class CBuiltInSendCommand : public CHARTBuiltInComBase
{
public:
    using CHARTBuiltInComBase::CHARTBuiltInComBase;
    void SetCommandIdentifier(const CCommandIdentifier& command) { m_command = command; }
    void Execute() override;

private:
    CCommandIdentifier m_command;
};
