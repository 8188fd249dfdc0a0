/*
 * Reads a frame's user level and two rights out of one XML text and answers queries from copied
 * values. LoadFromXML checks and reads into locals and commits them together at the end. The
 * getters look at m_loaded first: before a successful load the level is observer, while asking for
 * a right throws.
 */
#include "Dtm/DeviceModel/UserInfo.h"

#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"

void CUserInfo::LoadFromXML(const _bstr_t& xml)
{
    try
    {
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml, true, GetFdtCommonNamespaceManager());
        GetXMLLoader()->CheckNamespace(document, u"x-schema:FDTUserInformationSchema.xml");
        // Preset because the outcome of FromString is not looked at: a text it does not recognise
        // leaves the lowest level.
        EUserLevel level = UserLevel_observer;
        CFdtEnumConverter::FromString(CXMLUtilities::GetNodeValue(document, u"//@userLevel", false), level);
        // Exact comparison: "true" or a missing attribute gives false.
        const bool administrator = CXMLUtilities::GetNodeValue(document, u"//@administrator", false) == _bstr_t(u"1");
        const bool oemService = CXMLUtilities::GetNodeValue(document, u"//@oemService", false) == _bstr_t(u"1");
        // Taken only once every check and read passed: a refused
        // configuration leaves the rights of the previous one.
        m_userLevel = level;
        m_administrator = administrator;
        m_oemService = oemService;
        m_loaded = true;
    }
    KR70_CATCH_RETHROW(u"CUserInfo::LoadFromXML")
}

EUserLevel CUserInfo::GetUserLevel()
{
    return m_loaded ? m_userLevel : UserLevel_observer;
}

bool CUserInfo::IsAdministrator()
{
    return ReadRight(m_administrator, u"CUserInfo::IsAdministrator");
}

bool CUserInfo::IsOEMService()
{
    return ReadRight(m_oemService, u"CUserInfo::IsOEMService");
}

bool CUserInfo::ReadRight(bool right, const WCHAR* method) const
{
    if (!m_loaded)
        throw CBaseException(KR70_POSITION(method), ErrorClassNotInitialized, _bstr_t(u""));
    return right;
}
