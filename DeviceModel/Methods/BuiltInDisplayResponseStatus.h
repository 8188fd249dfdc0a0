// The page of display_response_status: the description of one response code
// of one command of the command table.
//
// Lives on: the method's thread.
#pragma once

#include "DeviceModel/Methods/BuiltInUIBase.h"

class ICommunication;

class CBuiltInDisplayResponseStatus : public CBuiltInUIBase
{
public:
    CBuiltInDisplayResponseStatus(const _bstr_t& title, ICommunication* communication, ULONG commandNumber,
                                  BYTE responseCode);
    ~CBuiltInDisplayResponseStatus() = default;
    bool WaitsForResponse() override { return true; }
    void Finish() override {}

    // The text of "DISPLAY_RESPONSE_STATUS", ": " and the code's description;
    // empty without a command-based service. A command or code that the table
    // lacks gives the code's number in place of the description.
    _bstr_t GetStatusText(ULONG commandNumber, BYTE responseCode);

private:
    ICommunication* m_pCommunication;
};
