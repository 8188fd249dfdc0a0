// CUIServiceBase: the UI service of the device model (IUIService) without
// the layouts: view data through its view builder, control data through its
// parameter-description builder (both owned), the setting of values typed by
// the user (an offline one noted as an edit of the working copy), and the
// edit actions. The two
// subclasses supply the layouts: CUIService from a layout file, CMenuBuilder
// from the menu trees.
//
// The UI kind of a request is the number of a memory in the registry (1
// offline, 2 online); each request that uses a builder first hands it that
// memory. Requests that use the builders hold the service's own lock, so the
// frame's thread and the DTM worker never answer from each other's memory.
// SetEngineeringValue holds the registry's lock instead.
//
// Logging: the device-model logger of the common services, when there is one.
//
// Lives on: the frame's thread and the DTM worker.
#pragma once

#include "Dtm/DeviceModel/IUIService.h"
#include "Dtm/DeviceModel/ValuesLock.h"
#include "Platform/MsXml.h"
#include "Platform/Mutex.h"
#include "Platform/Threads.h"

#include <memory>
#include <mutex>

class IAuditService;
class ICommonServices;
class IDTMNotification;
class IMethodLookup;
class IParameters;
class IVirtualMemory;
class IViewBuilder;

class CUIServiceBase : public IUIService
{
public:
    // Without a registry the service has no builders and answers the empty elements.
    CUIServiceBase(IParameters* parameters, ICommonServices* commonServices, IDTMNotification* core,
                   IAuditService* audit, IMethodLookup* methods);
    ~CUIServiceBase() override;
    CUIServiceBase(const CUIServiceBase&) = delete;
    CUIServiceBase& operator=(const CUIServiceBase&) = delete;

    _bstr_t GetViewData(LONG uiKind, const _bstr_t& listOfControls) override;
    int PreEditActionFlag(LONG uiKind, const _bstr_t& listOfControls) override;
    _bstr_t GetViewData(IUserRights* userInfo, const _bstr_t& progId, LONG uiKind, LONG viewId) override;
    _bstr_t GetParameterDescription(LONG uiKind, LONG parameterId, LONG* descriptionKind) override;
    _bstr_t GetParameterDescription(LONG uiKind, LONG parameterId) override;
    _bstr_t SetEngineeringValue(LONG uiKind, LONG parameterId, const _bstr_t& value) override;
    void SetParameterDescriptionBuilder(IParameterDescriptionBuilder* builder) override;
    void ExecutePreEditActions(LONG uiKind, const _bstr_t& layoutDescription, LONG viewId) override;
    void ExecutePreEditActions(LONG uiKind, const _bstr_t& listOfControls) override;
    void ExecutePostEditAction(LONG uiKind, ULONG parameterId) override;
    void SetBrandingManager(IBrandingManager* brandingManager) override { m_pBrandingManager = brandingManager; }
    void SetCyclicInterval(LONG seconds) override;

    IParameterDescriptionBuilder* GetParameterDescriptionBuilder() const KR70_REQUIRES(m_requestLock)
    {
        return m_pDescriptionBuilder.get();
    }

protected:
    // The memory registered under the UI kind; an unknown kind throws the
    // registry's std::exception ("UNKNOWN_VIRTUAL_MEMORY").
    IVirtualMemory* MemoryOf(LONG uiKind);
    // The registry's lock (null without a registry). The controls' reads of
    // values run on the frame's thread while the worker writes device values
    // and replaces whole buffers (upload, before-image, revert) under it.
    CValuesLock* RegistryLock() const;
    // Severity 0 error ... 3; nothing without a device-model logger.
    void Log(LONG severity, const _bstr_t& message, const _bstr_t& details);
    void DropBuilders() KR70_REQUIRES(m_requestLock);
    void RunPreEditAction(IVirtualMemory& memory, const _bstr_t& tag);

    IParameters* m_pParameters;
    std::unique_ptr<IViewBuilder> m_pViewBuilder KR70_GUARDED_BY(m_requestLock);
    std::unique_ptr<IParameterDescriptionBuilder> m_pDescriptionBuilder KR70_GUARDED_BY(m_requestLock);
    ICommonServices* m_pCommonServices;
    IDTMNotification* m_pCore;
    IAuditService* m_pAudit;
    IMethodLookup* m_pMethods;
    IBrandingManager* m_pBrandingManager = nullptr;
    // Serializes the requests that hand a memory to the builders.
    Threading::CRecursiveMutex m_requestLock;
};
