#include "Framework/NamespaceManager.h"

#include "Common/StringUtilities.h"

void CNullNamespaceManager::Apply(IXMLDOMDocument2Ptr /*document*/)
{
}

void CNullNamespaceManager::AddNamespace(const _bstr_t& /*prefix*/, const _bstr_t& /*namespaceUri*/)
{
}

void CNamespaceManager::Apply(IXMLDOMDocument2Ptr document)
{
    if (document == nullptr || m_declarations.length() == 0)
        return;
    document->setProperty(u"SelectionNamespaces", _variant_t(m_declarations));
}

void CNamespaceManager::AddNamespace(const _bstr_t& prefix, const _bstr_t& namespaceUri)
{
    _bstr_t declaration = CStringUtilities::ReplaceFirst(u"xmlns:{0}='{1}' ", u"{0}", prefix);
    declaration = CStringUtilities::ReplaceFirst(declaration, u"{1}", namespaceUri);
    m_declarations += declaration;
}

CFdtCommonNamespaceManager::CFdtCommonNamespaceManager()
{
    static constexpr const WCHAR* table[][2] = {
        {u"fdt", u"x-schema:FDTDataTypesSchema.xml"},
        {u"dtmInfo", u"x-schema:DTMInformationSchema.xml"},
        {u"fdtvers", u"x-schema:DTMInformationSchema.xml"},
        {u"dtminfo", u"x-schema:DTMInformationSchema.xml"},
        {u"fdtinfo", u"x-schema:DTMInformationSchema.xml"},
        {u"appId", u"x-schema:FDTApplicationIdSchema.xml"},
        {u"fdtappid", u"x-schema:FDTApplicationIdSchema.xml"},
        {u"func", u"x-schema:DTMFunctionsSchema.xml"},
        {u"ops", u"x-schema:FDTOperationPhaseSchema.xml"},
    };
    for (const auto& entry : table)
        CNamespaceManager::AddNamespace(entry[0], entry[1]);
}

void CFdtCommonNamespaceManager::AddNamespace(const _bstr_t& /*prefix*/, const _bstr_t& /*namespaceUri*/)
{
}

CNullNamespaceManager& GetNullNamespaceManager()
{
    static CNullNamespaceManager manager;
    return manager;
}

CFdtCommonNamespaceManager& GetFdtCommonNamespaceManager()
{
    static CFdtCommonNamespaceManager manager;
    return manager;
}
