// The rights of the frame's user as the device model's UI and the print read
// them: the user level and the administrator and OEM-service rights, which
// decide the views a user sees. The user information the frame gives with
// IDtm::Config (CUserInfo, UserInfo.h) is one.
//
// Lives on: any thread that reads; the implementer states its own lock.
//
// Failure behaviour: GetUserLevel never throws; asking for a right before a
// user information was loaded throws CBaseException 528.
#pragma once

#include "Common/FdtEnumConverter.h"

class IUserRights
{
public:
    virtual ~IUserRights() = default;

    virtual EUserLevel GetUserLevel() = 0;
    virtual bool IsAdministrator() = 0;
    virtual bool IsOEMService() = 0;
};
