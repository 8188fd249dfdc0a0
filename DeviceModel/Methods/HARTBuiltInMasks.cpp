/*
 * Sets and clears the status masks that decide when a HART reply aborts or repeats a command.
 * Clearing one pair leaves the others, and the communication error masks, as they were.
 */
#include "DeviceModel/Methods/HARTBuiltInMasks.h"

void CHARTBuiltInMasks::ResetMasks()
{
    // Two bits are set here, so a response code of 0x12 matches (0x12 & 0x50 = 0x10) and 0x08 does
    // not.
    m_responseCodeAbortMask = 0x50;
    m_responseCodeRetryMask = 0x00;
    m_additionalStatusResponseCodeAbortMask = 0x50;
    m_additionalStatusResponseCodeRetryMask = 0x00;
    m_deviceStatusAbortMask = 0x80;
    m_deviceStatusRetryMask = 0x00;
    m_additionalStatusDeviceStatusAbortMask = 0x80;
    m_additionalStatusDeviceStatusRetryMask = 0x00;
    m_communicationErrorRetryMask = 0xFF;
    m_communicationErrorAbortMask = 0xFF;
}

void CHARTBuiltInMasks::IgnoreAllResponseCodes()
{
    m_responseCodeAbortMask = 0x00;
    m_responseCodeRetryMask = 0x00;
}

void CHARTBuiltInMasks::IgnoreAllDeviceStatus()
{
    m_deviceStatusAbortMask = 0x00;
    m_deviceStatusRetryMask = 0x00;
}

void CHARTBuiltInMasks::IgnoreAllAdditionalStatusResponseCodes()
{
    m_additionalStatusResponseCodeAbortMask = 0x00;
    m_additionalStatusResponseCodeRetryMask = 0x00;
}

void CHARTBuiltInMasks::IgnoreAllAdditionalStatusDeviceStatus()
{
    m_additionalStatusDeviceStatusAbortMask = 0x00;
    m_additionalStatusDeviceStatusRetryMask = 0x00;
}
