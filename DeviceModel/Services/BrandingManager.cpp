/*
 * Answers branding queries from the shared CBrandingFile that Initialize selects. Each public
 * getter runs its work inside Boundary, which turns an exception into a log entry and a prepared
 * result. The information text and the paths go through the file's Answer, so their XML work is
 * done once per key, while GetDeviceIdentInformation parses a new document on each call. Before a
 * file is held, the getters return null or an empty text.
 */
#include "DeviceModel/Services/BrandingManager.h"

#include "Common/StringUtilities.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/Paths.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"

#include <string>

namespace
{
constexpr const WCHAR* kDeviceTypes = u"/DTMBrandingData/SupportedDeviceTypes/DeviceType";
constexpr const WCHAR* kInformationNamespace = u"x-schema:DTMInformationSchema.xml";

// An address inside the library this code is linked into: its module handle
// for GetModuleFolder.
const char g_moduleAnchor = 0;

// Purely textual, without touching the disk: "C:\Brand\a.bmp" holds ":\" and "\\server\a.bmp"
// begins with a backslash, so both are absolute, while "XML\DTMInfo.xml" is relative. The length
// is tested before the first character, since an empty _bstr_t may have a null pointer.
bool IsAbsolute(const _bstr_t& path)
{
    if (CStringUtilities::Contains(path, _bstr_t(u":\\")))
        return true;
    const WCHAR* chars = path;
    return path.length() != 0 && (chars[0] == u'/' || chars[0] == u'\\');
}

_bstr_t MakeAbsolute(const _bstr_t& path)
{
    if (IsAbsolute(path))
        return path;
    // The address of a variable in this module identifies the library itself, so the folder does
    // not depend on the host process or its current directory.
    return CombinePath(GetModuleFolder(const_cast<char*>(&g_moduleAnchor)), path);
}

std::u16string Text(const _bstr_t& text)
{
    const WCHAR* chars = text;
    return chars != nullptr ? std::u16string(chars, text.length()) : std::u16string();
}

// The query the file would be searched with, for the failure's description.
_bstr_t DeviceTypeQuery(const _bstr_t& deviceTypeName, const _bstr_t& child)
{
    // Only descriptive text for an exception, never run as a query; a quote in the device type
    // name therefore does no harm here.
    return _bstr_t(kDeviceTypes) + _bstr_t(u"[@name='") + deviceTypeName + _bstr_t(u"']/") + child;
}

// The first element of the list whose attribute has exactly that value.
IXMLDOMNodePtr FindByAttribute(IXMLDOMNodeListPtr nodes, const _bstr_t& attribute, const _bstr_t& value)
{
    // Comparing in code instead of building a predicate lets names with quotes match as they are.
    // With duplicates the first in document order wins.
    const LONG count = nodes->Getlength();
    for (LONG i = 0; i < count; ++i)
    {
        IXMLDOMNodePtr node = nodes->Getitem(i);
        if (CXMLUtilities::GetAttributeValue(node, _bstr_t(u""), attribute, false) == value)
            return node;
    }
    return nullptr;
}

// Runs the work of a public operation: a failure gets the operation's
// position in its trail, is logged at level 1 and gives the prepared answer.
template <class Result, class Work>
Result Boundary(const WCHAR* method, Result prepared, Work work)
{
    // Two nested tries because the steps differ: the inner handler adds the method to the
    // exception's trail and rethrows, the outer one logs the complete trail and lets control fall
    // through to the prepared answer.
    try
    {
        try
        {
            return work();
        }
        KR70_CATCH_RETHROW(method)
    }
    KR70_CATCH_LOG(_bstr_t(u""), method)
    return prepared;
}

} // namespace

bool CBrandingManager::Initialize(const _bstr_t& path)
{
    // The result of Boundary is ignored on purpose of the return below: m_file changes only when
    // Get delivers a file, so after a load failure or a wrong root the earlier file stays and the
    // answer can still be true.
    Boundary(u"CBrandingManager::Initialize", false, [&] {
        if (std::shared_ptr<const CBrandingFile> file = CBrandingFile::Get(MakeAbsolute(path)))
            m_file = std::move(file);
        return true;
    });
    return m_file != nullptr;
}

IXMLDOMNodePtr CBrandingManager::GetDTMInformation()
{
    return Boundary(u"CBrandingManager::GetDTMInformation", IXMLDOMNodePtr(), [&]() -> IXMLDOMNodePtr {
        if (m_file == nullptr)
            return nullptr;
        IXMLDOMDocument2Ptr copy = GetXMLLoader()->LoadFromString(InformationXml(), false, GetNullNamespaceManager());
        return copy->GetdocumentElement();
    });
}

_bstr_t CBrandingManager::GetDTMInformationXml()
{
    // Uses the same position name as GetDTMInformation, so failures of both getters read alike in
    // the log.
    return Boundary(u"CBrandingManager::GetDTMInformation", _bstr_t(u""), [&]() -> _bstr_t {
        if (m_file == nullptr)
            return _bstr_t(u"");
        return InformationXml();
    });
}

_bstr_t CBrandingManager::InformationXml()
{
    // Any exception in this function prevents the "information" entry from being kept, so the next
    // call builds the text again.
    return m_file->Answer(u"information", [](IXMLDOMDocument2Ptr document) -> _bstr_t {
        static const WCHAR kBody[] = u"/DTMBrandingData/DTMInformationXML/FDT";
        IXMLDOMNodePtr body = document->selectSingleNode(kBody);
        if (body == nullptr)
            throw CBaseException(KR70_POSITION(u"CBrandingManager::GetDTMInformation"), ErrorInvalidXPath,
                                 _bstr_t(kBody));
        // A deep clone, so the device types are added to the copy and the document's own body
        // stays as it was read.
        IXMLDOMNodePtr copy = body->cloneNode(VARIANT_TRUE);

        IXMLDOMNodePtr deviceTypes = copy->selectSingleNode(u"./DtmInfo/DtmDeviceTypes");
        if (deviceTypes == nullptr)
        {
            IXMLDOMNodePtr dtmInfo = copy->selectSingleNode(u"./DtmInfo");
            if (dtmInfo == nullptr)
                throw CBaseException(KR70_POSITION(u"CBrandingManager::GetDTMInformation"), ErrorInvalidXPath,
                                     _bstr_t(u"./DtmInfo"));
            // The element is optional in the file. createNode is used because it takes a
            // namespace; an element made without one would not match the namespaced names around
            // it.
            deviceTypes = dtmInfo->appendChild(
                document->createNode(_variant_t(static_cast<LONG>(NODE_ELEMENT)), _bstr_t(u"DtmDeviceTypes"),
                                       _bstr_t(kInformationNamespace)));
        }

        IXMLDOMNodeListPtr supported = document->selectNodes(u"//SupportedDeviceTypes/DeviceType");
        const LONG count = supported->Getlength();
        for (LONG i = 0; i < count; ++i)
        {
            static const WCHAR kDeviceType[] = u"./DeviceTypeInfoXML/fdt:DtmDeviceType";
            IXMLDOMNodePtr deviceType = supported->Getitem(i)->selectSingleNode(kDeviceType);
            // One supported type without its device type element fails the whole information text;
            // no partial list is returned.
            if (deviceType == nullptr)
                throw CBaseException(KR70_POSITION(u"CBrandingManager::GetDTMInformation"), ErrorInvalidXPath,
                                     _bstr_t(kDeviceType));
            // appendChild moves a node that already has a parent, so a clone is appended and the
            // DeviceType entry keeps its own.
            deviceTypes->appendChild(deviceType->cloneNode(VARIANT_TRUE));
        }
        return copy->Getxml();
    });
}

IXMLDOMNodePtr CBrandingManager::GetDeviceIdentInformation(const _bstr_t& deviceTypeName, const _bstr_t& protocolId)
{
    return Boundary(u"CBrandingManager::GetDeviceIdentInformation", IXMLDOMNodePtr(), [&]() -> IXMLDOMNodePtr {
        if (m_file == nullptr)
            return nullptr;
        // The caller gets a node inside this document, so it is parsed anew rather than shared;
        // the node's reference keeps the document alive after the local pointer is gone.
        IXMLDOMDocument2Ptr document = m_file->Parse();
        IXMLDOMNodePtr deviceType = FindByAttribute(document->selectNodes(kDeviceTypes), u"name", deviceTypeName);
        if (deviceType == nullptr)
            return nullptr;
        IXMLDOMNodePtr protocol =
            FindByAttribute(deviceType->selectNodes(u"./DTMDeviceIdentInfoXML"), u"protocolId", protocolId);
        if (protocol == nullptr)
            return nullptr;
        return protocol->selectSingleNode(u"./FDT");
    });
}

_bstr_t CBrandingManager::GetCompanyLogoPath()
{
    return Boundary(u"CBrandingManager::GetCompanyLogoPath", _bstr_t(u""), [&] {
        return GetPath(u"/DTMBrandingData/CompanyLogo");
    });
}

_bstr_t CBrandingManager::GetAboutFilePath()
{
    return Boundary(u"CBrandingManager::GetAboutFilePath", _bstr_t(u""), [&] {
        return GetPath(u"/DTMBrandingData/AboutFile");
    });
}

_bstr_t CBrandingManager::GetDevicePicturePath(const _bstr_t& deviceTypeName)
{
    return Boundary(u"CBrandingManager::GetDevicePicturePath", _bstr_t(u""), [&] {
        return GetDeviceTypePath(deviceTypeName, u"DevicePicture");
    });
}

_bstr_t CBrandingManager::GetLargeDevicePicturePath(const _bstr_t& deviceTypeName)
{
    return Boundary(u"CBrandingManager::GetLargeDevicePicturePath", _bstr_t(u""), [&] {
        // Without a name the search covers the whole file, and the answer is kept under the
        // query's own key, apart from those of the named device types.
        if (deviceTypeName.length() == 0)
            return GetPath(u"//LargeDevicePicture");
        return GetDeviceTypePath(deviceTypeName, u"LargeDevicePicture");
    });
}

_bstr_t CBrandingManager::GetDeviceIconPath(const _bstr_t& deviceTypeName)
{
    return Boundary(u"CBrandingManager::GetDeviceIconPath", _bstr_t(u""), [&] {
        return GetDeviceTypePath(deviceTypeName, u"DeviceIcon");
    });
}

_bstr_t CBrandingManager::GetPath(const _bstr_t& xpath)
{
    if (m_file == nullptr)
        return _bstr_t(u"");
    // The absolute path is what is kept, so the module folder is worked out once per query. The
    // queries passed here begin with "/", which keeps their keys apart from the "path of " keys.
    return m_file->Answer(u"path " + Text(xpath), [&](IXMLDOMDocument2Ptr document) {
        return MakeAbsolute(CXMLUtilities::GetAttributeValue(document, xpath, u"path", true));
    });
}

// Each pair of child and name has its own key: "DeviceIcon" for a device type "A 1" gives "path of
// DeviceIcon A 1". An unknown name throws before anything is stored, so such requests do not fill
// the map.
_bstr_t CBrandingManager::GetDeviceTypePath(const _bstr_t& deviceTypeName, const _bstr_t& child)
{
    if (m_file == nullptr)
        return _bstr_t(u"");
    // The name ends the key: a child's name never holds a space.
    return m_file->Answer(u"path of " + Text(child) + u" " + Text(deviceTypeName), [&](IXMLDOMDocument2Ptr document) {
        IXMLDOMNodePtr deviceType = FindByAttribute(document->selectNodes(kDeviceTypes), u"name", deviceTypeName);
        if (deviceType == nullptr)
            throw CBaseException(KR70_POSITION(u"CBrandingManager::GetDeviceTypePath"), ErrorInvalidXPath,
                                 DeviceTypeQuery(deviceTypeName, child));
        return MakeAbsolute(CXMLUtilities::GetAttributeValue(deviceType, _bstr_t(u"./") + child, u"path", true));
    });
}
