/*
 * Keeps the frame's user information as a parsed document and answers level and rights by querying
 * it when asked. LoadFromXML must have succeeded once before the two rights can be read, whereas
 * the level has a default.
 */
#include "Dtm/Frame/UserInfo.h"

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
        // Kept only once every check passed: a refused configuration leaves
        // the rights of the previous document.
        m_document = document;
    }
    KR70_CATCH_RETHROW(u"CUserInfo::LoadFromXML")
}

EUserLevel CUserInfo::GetUserLevel()
{
    // Without a loaded document this is the answer, where ReadRight throws instead.
    EUserLevel level = UserLevel_observer;
    if (!m_document)
        return level;
    CFdtEnumConverter::FromString(CXMLUtilities::GetNodeValue(m_document, u"//@userLevel", false), level);
    return level;
}

bool CUserInfo::IsAdministrator()
{
    return ReadRight(u"//@administrator", u"CUserInfo::IsAdministrator");
}

bool CUserInfo::IsOEMService()
{
    return ReadRight(u"//@oemService", u"CUserInfo::IsOEMService");
}

bool CUserInfo::ReadRight(const WCHAR* xpath, const WCHAR* method)
{
    if (!m_document)
        throw CBaseException(KR70_POSITION(method), ErrorClassNotInitialized, _bstr_t(u""));
    // The comparison is with the exact text "1": a value of "0" or "true" gives false.
    return CXMLUtilities::GetNodeValue(m_document, xpath, false) == _bstr_t(u"1");
}
