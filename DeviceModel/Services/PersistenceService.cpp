/*
 * Saves the online and offline parameter memories as hexadecimal text in a small XML document, and
 * loads such a document back into them. Saving goes from WriteToXML to BuildSection, which copies
 * the buffers under the values lock and then asks the registered objects for their texts. Loading
 * goes from ReadFromXML to LoadSection, which decodes and compares lengths before it replaces
 * buffers, and writes the old bytes back on failure. Objects take part only if registered
 * beforehand. Both paths turn failures into a frame message, a log entry and an exception.
 */
#include "DeviceModel/Services/PersistenceService.h"

#include "Common/Conversions.h"
#include "Contracts/UiKinds.h"
#include "DeviceModel/Parameters/ICommonServices.h"
#include "Dtm/DeviceModel/IParameterBufferAdministration.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Framework/BaseException.h"
#include "Framework/BinaryBuffer.h"
#include "Framework/DeviceModelLogger.h"
#include "Framework/IDTMNotification.h"
#include "Framework/LanguageSupport.h"
#include "Framework/Threading/AutoLock.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/MsXml.h"

#include <memory>
#include <string>

namespace
{
const char16_t* const kTemplate = u"<?xml version='1.0'?>\t\t\t <DeviceModel version='0'>\t\t\t <OnlineData/>\t\t\t "
                                  u"<OfflineData/>\t\t\t <AdditionalData/>\t\t\t </DeviceModel>";

// A section refused after its error was already reported to the frame and the log.
class CSectionRefused : public CBaseException
{
public:
    using CBaseException::CBaseException;
};

// to_byte_array hands over a new array, which the unique_ptr frees after the copy or when the copy
// throws. The text 3412 becomes the two bytes 0x34 and 0x12.
std::vector<BYTE> DecodeHex(const _bstr_t& text)
{
    UINT length = 0;
    std::unique_ptr<BYTE[]> bytes(CConversions::to_byte_array(text, length, false));
    return std::vector<BYTE>(bytes.get(), bytes.get() + length);
}

std::vector<BYTE> Bytes(const CBinaryBuffer& buffer)
{
    return std::vector<BYTE>(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}

void Assign(CBinaryBuffer& buffer, const std::vector<BYTE>& bytes)
{
    buffer.Assign(static_cast<ULONG>(bytes.size()), bytes.empty() ? nullptr : bytes.data());
}

// Turns a missing buffer into an ordinary CBaseException, not a CSectionRefused, so ReadFromXML
// still reports it. LoadSection calls this before its first write.
CBinaryBuffer& RequireBuffer(CBinaryBuffer* buffer)
{
    if (buffer == nullptr)
        throw CBaseException(KR70_POSITION(u"CPersistenceService::LoadSection"), ErrorStream,
                             _bstr_t(u"The memory has no buffer."));
    return *buffer;
}

} // namespace

CPersistenceService::CPersistenceService(ICommonServices* services, IParameters* parameters,
                                         IDTMNotification* notification)
    : m_pServices(services), m_pParameters(parameters), m_pNotification(notification)
{
}

CPersistenceService::~CPersistenceService() = default;

IPersistence* CPersistenceService::GetPersistence()
{
    return this;
}

// emplace keeps the first object when a name is registered twice. The pointer is stored without
// ownership, so the object has to outlive later saves and loads. BuildSection uses the name for
// both an element and an attribute, so it must be a valid XML name.
void CPersistenceService::RegisterAdditionalData(IAdditionalData* object, const _bstr_t& name)
{
    m_additionalData.emplace(name, object);
}

IAdditionalData* CPersistenceService::GetAdditionalData(const _bstr_t& name)
{
    auto found = m_additionalData.find(name);
    return found != m_additionalData.end() ? found->second : nullptr;
}

_bstr_t CPersistenceService::WriteToXML()
{
    try
    {
        return BuildSection();
    }
    catch (...)
    {
        // A data set without the parameter values must not be written as if
        // the save had succeeded: the failure goes on to the data set's save.
        if (m_pNotification != nullptr)
            m_pNotification->SignalError(GetText(_bstr_t(u"PERSISTENCE_SERVICE_ERROR_SAVING_DATA")));
        if (IDeviceModelLogger* logger = m_pServices->GetLogger())
            logger->Log(0, _bstr_t(u"Error during saving Device Model data."), _bstr_t());
        throw CBaseException(KR70_POSITION(u"CPersistenceService::WriteToXML"), ErrorStream,
                             GetText(_bstr_t(u"PERSISTENCE_SERVICE_ERROR_SAVING_DATA")));
    }
}

_bstr_t CPersistenceService::BuildSection()
{
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(_bstr_t(kTemplate), true);
    {
        // One lock spans both memories, so the two texts belong to the same moment. The block ends
        // before the additional data, so Save runs without this lock.
        CValuesGuard lock(m_pParameters->ValuesLock());
        CXMLUtilities::SetAttributeValue(document, _bstr_t(u"/DeviceModel"), _bstr_t(u"version"),
                                         _variant_t(_bstr_t(std::to_string(m_dataVersion).c_str())));
        const struct
        {
            ULONG memory;
            const char16_t* element;
        } parts[] = {{kMemoryOnline, u"//OnlineData"}, {kMemoryOffline, u"//OfflineData"}};
        for (const auto& part : parts)
        {
            CBinaryBuffer* buffer = m_pParameters->GetMemoryById(part.memory)->GetBuffer(false);
            // A memory without a main buffer leaves its element empty and does not stop the save.
            if (buffer == nullptr)
                continue;
            document->selectSingleNode(_bstr_t(part.element))
                ->Puttext(CConversions::to_hex_string(buffer->GetData(), buffer->GetLength()));
        }
    }

    try
    {
        IXMLDOMNodePtr parent = document->selectSingleNode(_bstr_t(u"//AdditionalData"));
        for (const auto& [name, object] : m_additionalData)
        {
            if (object == nullptr)
                continue;
            IXMLDOMElementPtr element = document->createElement(name);
            // The name serves twice: an object X whose text is abc becomes an element X with an
            // attribute X of value abc. LoadSection tests for the element and reads the attribute,
            // so the two methods must stay in step.
            CXMLUtilities::SetAttributeValue(element, _bstr_t(u"."), name, _variant_t(object->Save(0)));
            parent->appendChild(element);
        }
    }
    catch (const CBaseException& error)
    {
        CBaseException(KR70_POSITION(u"CPersistenceService::BuildSection - the additional data"), error)
            .Rethrow(KR70_POSITION(u"CPersistenceService::BuildSection"));
    }
    return document->Getxml();
}

void CPersistenceService::ReadFromXML(const _bstr_t& xml)
{
    try
    {
        LoadSection(xml);
    }
    catch (const CSectionRefused&)
    {
        // Refuse has already reported this one; the next handler would signal and log it a second
        // time.
        throw;
    }
    catch (...)
    {
        const _bstr_t text = GetText(_bstr_t(u"PERSISTENCE_SERVICE_ERROR_LOADING_DATA"));
        if (m_pNotification != nullptr)
            m_pNotification->SignalError(text);
        if (IDeviceModelLogger* logger = m_pServices->GetLogger())
            logger->Log(0, _bstr_t(u"Error during loading Device Model data."), _bstr_t());
        throw CBaseException(KR70_POSITION(u"CPersistenceService::ReadFromXML"), ErrorStream, text);
    }
}

// Does not return: it throws, so the checks in LoadSection need no return after it. The message
// goes to the log as it stands, while the key is looked up for the text that the frame and the
// exception carry.
void CPersistenceService::Refuse(const char16_t* key, const char16_t* message)
{
    if (IDeviceModelLogger* logger = m_pServices->GetLogger())
        logger->Log(0, _bstr_t(message), _bstr_t());
    const _bstr_t text = GetText(_bstr_t(key));
    if (m_pNotification != nullptr)
        m_pNotification->SignalError(text);
    throw CSectionRefused(KR70_POSITION(u"CPersistenceService::ReadFromXML"), ErrorStream, text);
}

// Everything is read and checked before the first byte is applied; the
// buffers are then replaced together and put back as they were should the
// relations or an additional-data object fail, so a section is applied whole
// or not at all.
void CPersistenceService::LoadSection(const _bstr_t& xml)
{
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml, true);
    const _bstr_t versionText =
        CXMLUtilities::GetAttributeValue(document, _bstr_t(u"/DeviceModel"), _bstr_t(u"version"), true);
    if (CConversions::to_ulong(versionText, 10) != m_dataVersion)
        Refuse(u"PERSISTENCE_SERVICE_ERROR_DATA_VERSION_MISMATCH",
               u"Error during loading Device Model data: data version mismatch or invalid data!");

    const std::vector<BYTE> online = DecodeHex(CXMLUtilities::GetNodeValue(document, _bstr_t(u"//OnlineData"), true));
    const std::vector<BYTE> offline =
        DecodeHex(CXMLUtilities::GetNodeValue(document, _bstr_t(u"//OfflineData"), true));

    // Texts are collected now so that a failing XML read happens while the buffers are still
    // untouched. An object whose element is absent is left out and not loaded.
    std::vector<std::pair<IAdditionalData*, _bstr_t>> additional;
    for (const auto& [name, object] : m_additionalData)
    {
        if (object == nullptr || !document->selectSingleNode(_bstr_t(u"//") + name))
            continue;
        additional.emplace_back(object, CXMLUtilities::GetNodeValue(document, _bstr_t(u"//@") + name, false));
    }

    CValuesGuard lock(m_pParameters->ValuesLock());
    IVirtualMemory* onlineMemory = m_pParameters->GetMemoryById(kMemoryOnline);
    IVirtualMemory* offlineMemory = m_pParameters->GetMemoryById(kMemoryOffline);
    CBinaryBuffer& onlineMain = RequireBuffer(onlineMemory->GetBuffer(false));
    CBinaryBuffer& offlineMain = RequireBuffer(offlineMemory->GetBuffer(false));
    CBinaryBuffer& offlineCurrent = RequireBuffer(offlineMemory->GetBuffer(true));
    // The raw bytes carry no structure to check, so length is the only test of layout: 2 decoded
    // bytes against a 4-byte buffer are refused.
    if (online.size() != onlineMain.GetLength() || offline.size() != offlineMain.GetLength() ||
        offline.size() != offlineCurrent.GetLength())
        Refuse(u"PERSISTENCE_SERVICE_ERROR_DATA_VERSION_MISMATCH",
               u"Error during loading Device Model data: data version mismatch or invalid data!");

    const std::vector<BYTE> onlineBefore = Bytes(onlineMain);
    const std::vector<BYTE> offlineMainBefore = Bytes(offlineMain);
    const std::vector<BYTE> offlineCurrentBefore = Bytes(offlineCurrent);
    IParameterBufferAdministration* offlineBuffers = offlineMemory->GetBufferAdministration();
    const bool modifiedBefore = offlineBuffers != nullptr && offlineBuffers->IsModified();
    try
    {
        Assign(onlineMain, online);
        onlineMemory->EvaluateRelations();
        // Offline bytes go into the working copy first; the relations run before the commit, so
        // what they change there is committed too.
        Assign(offlineCurrent, offline);
        offlineMemory->EvaluateRelations();
        if (offlineBuffers != nullptr)
        {
            offlineBuffers->CommitWholeWorkingCopy();
            offlineBuffers->ResetModified();
        }
        // Comes last, so that the objects load when both memories already hold the new values.
        for (auto& [object, text] : additional)
            object->Load(text);
    }
    catch (...)
    {
        // All three buffers go back whichever step failed, since an offline failure comes after
        // the online bytes were replaced.
        Assign(onlineMain, onlineBefore);
        Assign(offlineMain, offlineMainBefore);
        Assign(offlineCurrent, offlineCurrentBefore);
        // A flag that was clear before the load is cleared again, as the undone writes may have
        // set it.
        if (offlineBuffers != nullptr && !modifiedBefore)
            offlineBuffers->ResetModified();
        throw;
    }
    ResetDirty();
}

// Looks at the offline memory alone: changed online values or additional data do not count, and
// without a buffer administration the answer is false.
bool CPersistenceService::IsDirty()
{
    IParameterBufferAdministration* buffers = m_pParameters->GetMemoryById(kMemoryOffline)->GetBufferAdministration();
    return buffers != nullptr && buffers->IsModified();
}

void CPersistenceService::ResetDirty()
{
    if (IParameterBufferAdministration* buffers =
            m_pParameters->GetMemoryById(kMemoryOffline)->GetBufferAdministration())
        buffers->ResetModified();
}
