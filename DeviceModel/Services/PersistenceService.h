// The device model's section of the data set: the main buffers of the online
// memory (2) and the offline memory (1) as hexadecimal text, with the texts of
// the registered additional-data objects:
//
//   <DeviceModel version='1'>
//     <OnlineData>2A...</OnlineData> <OfflineData>3412...</OfflineData>
//     <AdditionalData><name name='text'/>...</AdditionalData>
//   </DeviceModel>
//
// The bytes carry no ids or types: only a device model that creates the same
// parameters in the same order can read them. A section is therefore applied
// only when its version is 1 and each buffer has exactly the length of the
// memory it goes into; anything else (another version or layout, damaged XML or
// hexadecimal text) is refused whole: the frame gets the error message, the log
// an entry, nothing of the section is applied, and ReadFromXML throws so that
// the data set's other sections are not applied either. A save that fails
// throws as well, so that no data set without parameter values is written.
//
// The service's dirty state is the offline memory's modified flag.
//
// Lives on: the frame's thread (the core's stream methods). Buffers are read
// and replaced under the registry's lock; additional data outside it.
#pragma once

#include "Dtm/DeviceModel/IPersistenceService.h"
#include "Dtm/Documents/IPersistence.h"

#include <map>
#include <vector>

class ICommonServices;
class IDTMNotification;
class IParameters;

class CPersistenceService : public IPersistenceService, public IPersistence
{
public:
    CPersistenceService(ICommonServices* services, IParameters* parameters, IDTMNotification* notification);
    ~CPersistenceService() override;
    CPersistenceService(const CPersistenceService&) = delete;
    CPersistenceService& operator=(const CPersistenceService&) = delete;

    // IPersistenceService
    IPersistence* GetPersistence() override;
    void RegisterAdditionalData(IAdditionalData* object, const _bstr_t& name) override;
    IAdditionalData* GetAdditionalData(const _bstr_t& name) override;

    // IPersistence
    void ReadFromXML(const _bstr_t& xml) override;
    _bstr_t WriteToXML() override;
    bool IsDirty() override;
    void ResetDirty() override;

private:
    _bstr_t BuildSection();
    void LoadSection(const _bstr_t& xml);
    void Refuse(const char16_t* key, const char16_t* message);

    std::map<_bstr_t, IAdditionalData*> m_additionalData;
    ICommonServices* m_pServices;
    IParameters* m_pParameters;
    IDTMNotification* m_pNotification;
    ULONG m_dataVersion = 1;
};
