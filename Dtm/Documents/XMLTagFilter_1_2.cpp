#include "Dtm/Documents/XMLTagFilter_1_2.h"

#include "Framework/CatchChain.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"

#include <array>

namespace
{
const _bstr_t kParameterDocument(u"ParameterDocument");
const _bstr_t kInformationDocument(u"InformationDocument");
const _bstr_t kFunctionsDocument(u"FunctionsDocument");
const _bstr_t kDeviceTypeDocument(u"fdt:DtmDeviceType");

constexpr LONG kDuplicateLevel = 2; // dropped duplicates and function conversions
constexpr LONG kRemovalLevel = 3;   // everything FDT 1.2 does not know

// Application ids of the standard applications that FDT 1.2 does not have.
bool IsFdt121StandardApplication(const _bstr_t& applicationId)
{
    static constexpr std::array<const char16_t*, 4> kIds{u"fdtIdentify", u"fdtCalibration", u"fdtMainOperation",
                                                         u"fdtNetworkManagement"};
    for (const char16_t* id : kIds)
        if (applicationId == _bstr_t(id))
            return true;
    return false;
}

// Classification ids of FDT 1.2.1 that an FDT 1.2 device type cannot carry.
bool IsFdt121ClassificationId(const _bstr_t& classificationId)
{
    // clang-format off
    static constexpr std::array<const char16_t*, 44> kIds{
        u"universal", u"analyser", u"remoteIO", u"analogCombinedIO", u"digitalCombinedIO", u"recorder",
        u"controller", u"angle", u"limitSwitch", u"converter", u"motor", u"switchboard", u"circuitBreaker",
        u"powerMonitoring", u"distributionPanel", u"contactor", u"protectionStarter", u"softStarter", u"drive",
        u"axisControl", u"motorControlCenter", u"controlValve", u"electrical", u"density", u"quality",
        u"speedOrRotaryFrequency", u"radiation", u"weightMass", u"distanceOrPositionPresence", u"pushButton",
        u"joystick", u"keypad", u"pilotLight", u"stackLight", u"display", u"combinedButtonsAndLights",
        u"operatorStation", u"generalInput", u"generalOutput", u"combinedInputOutput", u"relay", u"timer",
        u"scanner", u"programmableController"};
    // clang-format on
    for (const char16_t* id : kIds)
        if (classificationId == _bstr_t(id))
            return true;
    return false;
}

_bstr_t ApplicationIdOf(IXMLDOMNodePtr node)
{
    return CXMLUtilities::GetAttributeValue(node, u"./appId:ApplicationId", u"applicationId", false);
}

bool HasAttribute(IXMLDOMNodePtr element, const char16_t* query)
{
    return element->selectSingleNode(query) != nullptr;
}
} // namespace

CXMLTagFilter_1_2::CXMLTagFilter_1_2(IDTMStatus* status) : CXMLTagFilterBase(status), m_next(status) {}

// ---- Document frames -------------------------------------------------------------------------

void CXMLTagFilter_1_2::FilterParameterDocument(_bstr_t& xml)
{
    bool reduced = false;
    try
    {
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml, false, GetNullNamespaceManager());
        ReduceParameterDocument(document);
        xml = document->Getxml();
        reduced = true;
    }
    KR70_CATCH_LOG(GetTag(), u"CXMLTagFilter_1_2::FilterParameterDocument")
    if (reduced)
        m_next.FilterParameterDocument(xml);
}

void CXMLTagFilter_1_2::FilterInformationDocument(_bstr_t& xml)
{
    bool reduced = false;
    try
    {
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml, false, GetNullNamespaceManager());
        ReduceInformationDocument(document);
        xml = document->Getxml();
        reduced = true;
    }
    KR70_CATCH_LOG(GetTag(), u"CXMLTagFilter_1_2::FilterInformationDocument")
    if (reduced)
        m_next.FilterInformationDocument(xml);
}

void CXMLTagFilter_1_2::FilterFunctionsDocument(_bstr_t& xml)
{
    bool reduced = false;
    try
    {
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml, false, GetNullNamespaceManager());
        ReduceFunctionsDocument(document);
        xml = document->Getxml();
        reduced = true;
    }
    KR70_CATCH_LOG(GetTag(), u"CXMLTagFilter_1_2::FilterFunctionsDocument")
    if (reduced)
        m_next.FilterFunctionsDocument(xml);
}

// ---- Steps -------------------------------------------------------------------------------------

void CXMLTagFilter_1_2::ReduceParameterDocument(IXMLDOMDocument2Ptr document)
{
    RemoveXMLAttribute(document->selectSingleNode(u"//FDT"), u"fdt:modifiedInDevice", kParameterDocument,
                       kRemovalLevel);

    IXMLDOMNodePtr deviceType = document->selectSingleNode(u"//FDT/fdt:DtmDeviceType");
    if (deviceType != nullptr)
        FilterDtmDeviceType(deviceType);

    RemoveAll(document->selectNodes(u"//fdt:ChannelInformation"), kParameterDocument, kRemovalLevel);
    KeepFirst(document->selectNodes(u"//DtmDevice/BusInformation"), kParameterDocument, kDuplicateLevel);

    IXMLDOMNodeListPtr busInformations = document->selectNodes(u"//BusInformation");
    for (IXMLDOMNodePtr busInformation = busInformations->nextNode(); busInformation != nullptr;
         busInformation = busInformations->nextNode())
    {
        RemoveXMLAttribute(busInformation, u"fdt:busCategory", kParameterDocument, kRemovalLevel);
        IXMLDOMNodePtr redundancy = busInformation->selectSingleNode(u"fdt:BusRedundancy");
        if (redundancy != nullptr)
            RemoveXMLElement(redundancy, kParameterDocument, kRemovalLevel);
        KeepFirst(busInformation->selectNodes(u"(SlaveAddress|MasterSlaveBus|UserDefinedBus)"), kParameterDocument,
                  kDuplicateLevel);
    }

    RemoveAll(document->selectNodes(u"//fdt:SemanticInformation"), kParameterDocument, kRemovalLevel);
    RemoveAll(document->selectNodes(u"(//fdt:LowerRawValue|//fdt:UpperRawValue)"), kParameterDocument, kRemovalLevel);
    RemoveAll(document->selectNodes(u"(//fdt:LowerRange/fdt:StringData|//fdt:LowerRange/fdt:TimeData|"
                                    u"//fdt:UpperRange/fdt:StringData|//fdt:UpperRange/fdt:TimeData)"),
              kParameterDocument, kRemovalLevel);
}

void CXMLTagFilter_1_2::ReduceInformationDocument(IXMLDOMDocument2Ptr document)
{
    IXMLDOMNodePtr schemaPaths = document->selectSingleNode(u"//DtmSchemaPaths");
    if (schemaPaths != nullptr)
        RemoveXMLElement(schemaPaths, kInformationDocument, kRemovalLevel);

    IXMLDOMNodePtr version = document->selectSingleNode(u"//FDTVersion");
    RemoveXMLAttribute(version, u"release", kInformationDocument, kRemovalLevel);
    RemoveXMLAttribute(version, u"build", kInformationDocument, kRemovalLevel);

    IXMLDOMNodeListPtr deviceTypes = document->selectNodes(u"//DtmDeviceTypes/fdt:DtmDeviceType");
    for (IXMLDOMNodePtr deviceType = deviceTypes->nextNode(); deviceType != nullptr;
         deviceType = deviceTypes->nextNode())
        FilterDtmDeviceType(deviceType);
}

void CXMLTagFilter_1_2::ReduceFunctionsDocument(IXMLDOMDocument2Ptr document)
{
    RemoveXMLAttribute(document->selectSingleNode(u"//FDT"), u"defaultFunctionId", kFunctionsDocument, kRemovalLevel);

    IXMLDOMNodeListPtr groups = document->selectNodes(u"(//Functions|//StandardFunctions)");
    for (IXMLDOMNodePtr group = groups->nextNode(); group != nullptr; group = groups->nextNode())
        RemoveXMLAttribute(group, u"moduleId", kFunctionsDocument, kRemovalLevel);

    IXMLDOMNodeListPtr standardGroups = document->selectNodes(u"//StandardFunctions");
    for (IXMLDOMNodePtr group = standardGroups->nextNode(); group != nullptr; group = standardGroups->nextNode())
    {
        const _bstr_t applicationId = ApplicationIdOf(group);
        if (!IsFdt121StandardApplication(applicationId))
            continue;
        IXMLDOMNodePtr copy = CXMLUtilities::CloneNode(group, u"Functions");
        CXMLUtilities::SetAttributeValue(copy, u"", u"label", _variant_t(applicationId));
        RemoveXMLElement(copy->selectSingleNode(u"./appId:ApplicationId"), kFunctionsDocument, kDuplicateLevel);
        ReplaceXMLElement(group, copy, kFunctionsDocument, kDuplicateLevel);
    }

    IXMLDOMNodeListPtr standardFunctions = document->selectNodes(u"//StandardFunction");
    for (IXMLDOMNodePtr function = standardFunctions->nextNode(); function != nullptr;
         function = standardFunctions->nextNode())
    {
        const _bstr_t applicationId = ApplicationIdOf(function);
        if (!IsFdt121StandardApplication(applicationId))
            continue;
        IXMLDOMNodePtr copy = CXMLUtilities::CloneNode(function, u"Function");
        CXMLUtilities::SetAttributeValue(copy, u"", u"label", _variant_t(applicationId));
        RemoveXMLElement(copy->selectSingleNode(u"./appId:ApplicationId"), kFunctionsDocument, kDuplicateLevel);
        if (HasAttribute(copy, u"./@printableStandardFunction"))
        {
            CXMLUtilities::SetAttributeValue(
                copy, u"", u"printable",
                _variant_t(CXMLUtilities::GetAttributeValue(copy, u"", u"printableStandardFunction", false)));
            RemoveXMLAttribute(copy, u"printableStandardFunction", kFunctionsDocument, kDuplicateLevel);
        }
        if (HasAttribute(copy, u"./@resizableStandardFunction"))
        {
            CXMLUtilities::SetAttributeValue(
                copy, u"", u"resizable",
                _variant_t(CXMLUtilities::GetAttributeValue(copy, u"", u"resizableStandardFunction", false)));
            RemoveXMLAttribute(copy, u"resizableStandardFunction", kFunctionsDocument, kDuplicateLevel);
        }
        ReplaceXMLElement(function, copy, kFunctionsDocument, kDuplicateLevel);
    }

    IXMLDOMNodeListPtr applicationIds =
        document->selectNodes(u"//Function/appId:FDTApplicationIds/appId:ApplicationId");
    for (IXMLDOMNodePtr applicationId = applicationIds->nextNode(); applicationId != nullptr;
         applicationId = applicationIds->nextNode())
    {
        if (IsFdt121StandardApplication(CXMLUtilities::GetAttributeValue(applicationId, u"", u"applicationId", false)))
            RemoveXMLElement(applicationId, kFunctionsDocument, kDuplicateLevel);
    }
}

void CXMLTagFilter_1_2::FilterDtmDeviceType(IXMLDOMNodePtr& deviceType)
{
    if (deviceType == nullptr)
        return;
    try
    {
        RemoveXMLAttribute(deviceType, u"deviceTypeInformationPath", kDeviceTypeDocument, kRemovalLevel);
        if (IsFdt121ClassificationId(CXMLUtilities::GetAttributeValue(deviceType, u"", u"classificationId", false)))
            RemoveXMLAttribute(deviceType, u"classificationId", kDeviceTypeDocument, kRemovalLevel);
        RemoveXMLAttribute(deviceType, u"dtmDevTypeID", kDeviceTypeDocument, kRemovalLevel);
        RemoveXMLAttribute(deviceType, u"dtmDevTypeIDVersion", kDeviceTypeDocument, kRemovalLevel);
        RemoveAll(deviceType->selectNodes(u".//fdt:BusCategories/fdt:BusCategory/fdt:PhysicalLayer"),
                  kDeviceTypeDocument, kRemovalLevel);
        ReduceDeviceIcons(deviceType);
        RemoveFirstOf(deviceType, u".//fdt:DtmDocuments", kDeviceTypeDocument, kRemovalLevel);
        RemoveAll(deviceType->selectNodes(u".//fdt:DeviceBitmap"), kDeviceTypeDocument, kRemovalLevel);
        RemoveFirstOf(deviceType, u".//fdt:ClassificationIds", kDeviceTypeDocument, kRemovalLevel);
        RemoveFirstOf(deviceType, u".//fdt:DataSetFormats", kDeviceTypeDocument, kRemovalLevel);
        RemoveFirstOf(deviceType, u"(.//fdt:DeviceTypeVariants|.//fdt:DeviceTypeVariant)", kDeviceTypeDocument,
                      kRemovalLevel);
    }
    KR70_CATCH_LOG(GetTag(), u"CXMLTagFilter_1_2::FilterDtmDeviceType")
}

// FDT 1.2 knows one device icon without graphic state: an icon that has no
// state already stays, else the first icon stays and loses its state.
void CXMLTagFilter_1_2::ReduceDeviceIcons(IXMLDOMNodePtr deviceType)
{
    IXMLDOMNodeListPtr icons = deviceType->selectNodes(u".//fdt:DeviceIcon");
    const LONG count = icons->Getlength();
    if (count == 0)
        return;
    LONG kept = -1;
    for (LONG i = 0; i < count && kept < 0; ++i)
        if (icons->Getitem(i)->selectSingleNode(u"./@deviceGraphicState") == nullptr)
            kept = i;
    if (kept < 0)
    {
        kept = 0;
        RemoveXMLAttribute(icons->Getitem(0), u"deviceGraphicState", kDeviceTypeDocument, kRemovalLevel);
    }
    for (LONG i = 0; i < count; ++i)
        if (i != kept)
            RemoveXMLElement(icons->Getitem(i), kDeviceTypeDocument, kRemovalLevel);
}

// ---- Helpers ------------------------------------------------------------------------------------

void CXMLTagFilter_1_2::RemoveAll(IXMLDOMNodeListPtr nodes, const _bstr_t& documentName, LONG logLevel)
{
    for (IXMLDOMNodePtr node = nodes->nextNode(); node != nullptr; node = nodes->nextNode())
        RemoveXMLElement(node, documentName, logLevel);
}

void CXMLTagFilter_1_2::KeepFirst(IXMLDOMNodeListPtr nodes, const _bstr_t& documentName, LONG logLevel)
{
    if (nodes->nextNode() == nullptr)
        return;
    for (IXMLDOMNodePtr node = nodes->nextNode(); node != nullptr; node = nodes->nextNode())
        RemoveXMLElement(node, documentName, logLevel);
}

void CXMLTagFilter_1_2::RemoveFirstOf(IXMLDOMNodePtr context, const _bstr_t& xpath, const _bstr_t& documentName,
                                      LONG logLevel)
{
    IXMLDOMNodePtr node = context->selectSingleNode(xpath);
    if (node != nullptr)
        RemoveXMLElement(node, documentName, logLevel);
}
