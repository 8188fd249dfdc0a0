/*
 * Answers questions about the DTM and its device types from the branding manager's XML and file
 * paths. Read loads that data, and the other methods ask the manager again at each call without
 * keeping a copy. The support check and the information document treat empty information like a
 * missing manager and raise a COM error, while GetItem falls back to empty texts for the paths.
 */
#include "Dtm/CoreImpl/DtmInformation.h"

#include "Dtm/DeviceModel/IBrandingManager.h"
#include "Dtm/Documents/DTMInformationDocumentImpl.h"
#include "Dtm/Documents/DeviceType.h"
#include "Dtm/Documents/DTMInformationDocumentFactory.h"
#include "Framework/LanguageSupport.h"
#include "Framework/XMLUtilities.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace
{
constexpr WCHAR kBrandingFile[] = u".\\XML\\DTMInfo.xml";
} // namespace

void CDtmInformation::Read()
{
    // A missing manager is accepted here; the methods that cannot do without its data raise their
    // error when they are called.
    if (m_branding != nullptr)
        m_branding->Initialize(_bstr_t(kBrandingFile));
}

bool CDtmInformation::IsDeviceTypeSupported(CDeviceType& deviceType)
{
    const _bstr_t information = m_branding != nullptr ? m_branding->GetDTMInformationXml() : _bstr_t(u"");
    if (information.length() == 0)
        _com_issue_error(E_POINTER);
    std::unique_ptr<CDTMInformationDocumentImpl> document(CreateDTMInformationDocument());
    if (!document)
        _com_issue_error(E_OUTOFMEMORY);
    // The DTM's device types are the same for every object with the same
    // languages: their names are read once per process.
    const std::shared_ptr<const std::vector<std::u16string>> names = document->GetDeviceTypeNames(information);

    const _bstr_t name = deviceType.GetVerInfo_Name();
    if (names)
    {
        const WCHAR* chars = name;
        // The view points into the buffer of `name`, which therefore has to live until the search
        // ends. A _bstr_t without text converts to a null pointer, so an empty literal stands in
        // for it, with length 0.
        const std::u16string_view wanted(chars != nullptr ? chars : u"", name.length());
        // When the list of names exists it decides alone: no match answers false without trying
        // the loop below.
        return std::find(names->begin(), names->end(), wanted) != names->end();
    }
    // A name that could not be read: one by one, as far as the first match.
    const int count = document->GetDeviceTypeCount();
    // An index whose device type cannot be had is skipped, not taken as the end: with three types
    // and the second one failing, the first and third are still compared. Each round starts with a
    // fresh candidate, so nothing carries over from the one before.
    for (int index = 0; index < count; ++index)
    {
        CDeviceType candidate;
        if (document->GetDeviceType(index, candidate) && candidate.GetVerInfo_Name() == name)
            return true;
    }
    return false;
}

void CDtmInformation::FillInformationDocument(CDTMInformationDocumentImpl& document)
{
    const _bstr_t information = m_branding != nullptr ? m_branding->GetDTMInformationXml() : _bstr_t(u"");
    if (information.length() == 0)
        _com_issue_error(E_POINTER);
    document.LoadTemplate(information);

    CDeviceType first;
    // A template without a device type is left as loaded; only the first type gets the icon and
    // the classification.
    if (!document.GetDeviceType(0, first))
        return;
    // The manager needs no second check: without one the information was empty, and the error
    // raised above has already left the method.
    first.AddDeviceIcon(3, m_branding->GetDeviceIconPath(first.GetVerInfo_Name()));
    if (IXMLDOMNodePtr node = first.GetNode())
        CXMLUtilities::SetAttributeValue(node, _bstr_t(u"."), _bstr_t(u"classificationId"), _variant_t(u"pressure"));
}

_bstr_t CDtmInformation::GetDeviceIdentificationInformation(CDeviceType& deviceType, const _bstr_t& protocolId)
{
    IXMLDOMNodePtr identification =
        m_branding != nullptr ? m_branding->GetDeviceIdentInformation(deviceType.GetVerInfo_Name(), protocolId)
                              : IXMLDOMNodePtr();
    if (!identification)
        _com_issue_error(E_POINTER);
    return identification->Getxml();
}

// Compares the name with one item after another. An unknown name answers false and leaves `value`
// untouched, so the caller can look elsewhere.
bool CDtmInformation::GetItem(const _bstr_t& name, _variant_t& value)
{
    if (name == _bstr_t(u"CompanyLogoPath"))
        value = m_branding != nullptr ? m_branding->GetCompanyLogoPath() : _bstr_t(u"");
    else if (name == _bstr_t(u"DeviceImagePath"))
        value = m_branding != nullptr ? m_branding->GetDevicePicturePath(m_deviceTypeName) : _bstr_t(u"");
    else if (name == _bstr_t(u"ABOUT_VIEW_URL"))
        value = m_branding != nullptr ? m_branding->GetAboutFilePath() : _bstr_t(u"");
    else if (name == _bstr_t(u"DeviceCategory"))
        value = GetText(_bstr_t(u"ID_CATEGORY_OF_DEVICE"));
    else if (name == _bstr_t(u"Manufacturer"))
        value = GetText(_bstr_t(u"ID_MANUFACTURER"));
    else if (name == _bstr_t(u"DTMVersion"))
    {
        IXMLDOMNodePtr information = m_branding != nullptr ? m_branding->GetDTMInformation() : IXMLDOMNodePtr();
        value = CXMLUtilities::GetAttributeValue(information, _bstr_t(u"./DtmInfo/fdt:VersionInformation"),
                                                 _bstr_t(u"version"), false);
    }
    else
        return false;
    return true;
}
