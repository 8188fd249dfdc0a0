/*
 * Holds the HART access for one scope: the constructor gains ownership or throws, and Release,
 * which the destructor also calls, hands it back.
 */
#include "DeviceModel/Hart/AutoHARTAccessRelease.h"

#include "Dtm/HART/IHartAccess.h"
#include "Framework/BaseException.h"

CAutoHARTAccessRelease::CAutoHARTAccessRelease(IHartAccess& access, DWORD milliseconds) : m_access(access)
{
    if (!m_access.ObtainOwnership(milliseconds))
        throw CBaseException(KR70_POSITION(u"CAutoHARTAccessRelease::CAutoHARTAccessRelease"),
                             _bstr_t(u"Timeout on Device Access object occured."), _bstr_t(u""));
    m_owned = true;
}

CAutoHARTAccessRelease::~CAutoHARTAccessRelease()
{
    Release();
}

void CAutoHARTAccessRelease::Release()
{
    if (!m_owned)
        return;
    // Cleared before the call, so that the destructor does not try again after a ReleaseOwnership
    // that threw.
    m_owned = false;
    try
    {
        m_access.ReleaseOwnership();
    }
    catch (...)
    {
    }
}
