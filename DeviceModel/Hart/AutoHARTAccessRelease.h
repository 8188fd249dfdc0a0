// Scope guard over the exclusive ownership of the HART access: the
// constructor waits for it at most the given time, leaving the scope (or an
// earlier Release) gives it back once.
//
// Failure behaviour: the constructor throws CBaseException "Timeout on Device
// Access object occured." (code 512) when the ownership is not obtained in
// time; nothing is released then.
#pragma once

#include "Platform/WinTypes.h"

class IHartAccess;

class CAutoHARTAccessRelease
{
public:
    CAutoHARTAccessRelease(IHartAccess& access, DWORD milliseconds);
    ~CAutoHARTAccessRelease();
    CAutoHARTAccessRelease(const CAutoHARTAccessRelease&) = delete;
    CAutoHARTAccessRelease& operator=(const CAutoHARTAccessRelease&) = delete;

    void Release();

private:
    IHartAccess& m_access;
    bool m_owned = false;
};
