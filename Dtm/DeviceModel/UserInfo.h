// The frame's user information (FDTUserInformationSchema), given with
// IDtm::Config: the user level and the administrator and OEM-service rights
// (IUserRights, as the device model reads them).
//
// The text is loaded and checked once; only the three values read from it
// are kept (the parsed document is dropped), so an idle object holds no DOM
// for it. Every object keeps its own values: one object's configuration is
// never seen by another.
//
// Lives on: loaded on the frame's thread, read by the DTM object and the
// device model; no lock.
//
// Failure behaviour: LoadFromXML throws CBaseException (526) for a text that
// does not load or validate, or whose document is not in the namespace
// "x-schema:FDTUserInformationSchema.xml"; a refused text leaves the values
// of the previously loaded text in place. Without a loaded text the user
// level is observer (0) and asking for a right throws 528.
#pragma once

#include "Common/FdtEnumConverter.h"
#include "Dtm/DeviceModel/IUserRights.h"
#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

class CUserInfo : public IUserRights
{
public:
    CUserInfo() = default;
    ~CUserInfo() override = default;

    CUserInfo(const CUserInfo&) = delete;
    CUserInfo& operator=(const CUserInfo&) = delete;

    void LoadFromXML(const _bstr_t& xml);

    // "//@userLevel": observer 0, operator 1, maintenance 2, planningEngineer
    // 3; missing, any other text or nothing loaded: 0.
    EUserLevel GetUserLevel() override;
    // True exactly when "//@administrator" / "//@oemService" reads "1".
    bool IsAdministrator() override;
    bool IsOEMService() override;

private:
    bool ReadRight(bool right, const WCHAR* method) const;

    bool m_loaded = false;
    EUserLevel m_userLevel = UserLevel_observer;
    bool m_administrator = false;
    bool m_oemService = false;
};
