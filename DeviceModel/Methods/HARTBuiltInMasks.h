// The HART masks of one device method: which reply statuses of its send
// built-ins abort the method, which repeat the command, and how often a
// command may be repeated. A mask matches when it shares a set bit with the
// byte it is applied to.
//
// The masks belong to the method object: a pair that a body clears stays
// cleared for the method's later runs (nothing resets it after construction).
//
// Lives on: the method's thread.
#pragma once

#include "Platform/WinTypes.h"

class IBuiltInMasks
{
public:
    virtual ~IBuiltInMasks() = default;
    // Restores every mask (not the retry limit) to its default.
    virtual void ResetMasks() = 0;
};

class CHARTBuiltInMasks : public IBuiltInMasks
{
public:
    CHARTBuiltInMasks() { ResetMasks(); }

    void ResetMasks() override;

    // Each clears one abort/retry pair (both bytes 0x00).
    void IgnoreAllResponseCodes();
    void IgnoreAllDeviceStatus();
    void IgnoreAllAdditionalStatusResponseCodes();
    void IgnoreAllAdditionalStatusDeviceStatus();

    BYTE m_responseCodeAbortMask = 0x50;
    BYTE m_responseCodeRetryMask = 0x00;
    BYTE m_additionalStatusResponseCodeAbortMask = 0x50;
    BYTE m_additionalStatusResponseCodeRetryMask = 0x00;
    BYTE m_deviceStatusAbortMask = 0x80;
    BYTE m_deviceStatusRetryMask = 0x00;
    BYTE m_additionalStatusDeviceStatusAbortMask = 0x80;
    BYTE m_additionalStatusDeviceStatusRetryMask = 0x00;
    BYTE m_communicationErrorRetryMask = 0xFF;
    BYTE m_communicationErrorAbortMask = 0xFF;
    // Executions of one send built-in beyond its first.
    ULONG m_retryLimit = 3;
};
