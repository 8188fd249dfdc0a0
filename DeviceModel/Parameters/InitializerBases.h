// The bases of the device description's parameter and communication-service
// initializers: each holds the targets it fills (not owned), set by its
// constructor (the command and method initializers' bases are those of
// their sub-rooms: Hart/CommandInitializerBase.h,
// Methods/MethodInitializerBase.h). The generated
// initializers of the transmitter description derive from them; the module
// that knows both hands them to the device model.
//
// CParameterInitializerCustom<TDictionary> runs a parameter dictionary (a
// class derived from CParameterInitializerBase whose Initialize creates the
// parameters through CParameterFactory) and then evaluates the memory's
// relations once; every failure is swallowed (the parameters created before
// it stay in the memory), so the device model's start never sees it.
//
// Lives on: the initializing thread (the frame's thread; the method runtime's
// worker for its own memory).
#pragma once

#include "DeviceModel/Parameters/IInitializer.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Framework/CatchChain.h"

class ICommonServices;
class IDownloadService;
class IHartUploadService;

class CParameterInitializerBase : public IInitializer
{
public:
    // Services may be null: then the factory enters no names.
    CParameterInitializerBase(IVirtualMemory* memory, ICommonServices* commonServices, void* customData)
        : m_pMemory(memory), m_pCommonServices(commonServices), m_pCustomData(customData) {}

protected:
    IVirtualMemory* m_pMemory;
    ICommonServices* m_pCommonServices;
    // Handed to the generated code unchanged (the device models pass their operations runner).
    void* m_pCustomData;
};

class CCommunicationServiceInitializerBase : public IInitializer
{
public:
    CCommunicationServiceInitializerBase(IHartUploadService* uploadService, IDownloadService* downloadService)
        : m_pUploadService(uploadService), m_pDownloadService(downloadService) {}

protected:
    IHartUploadService* m_pUploadService;
    IDownloadService* m_pDownloadService;
};

template <class TDictionary>
class CParameterInitializerCustom : public TDictionary
{
public:
    CParameterInitializerCustom(ICommonServices* commonServices, IVirtualMemory* memory, void* customData)
        : TDictionary(memory, commonServices, customData) {}

    void Initialize() override
    {
        CBaseException failure;
        try
        {
            TDictionary::Initialize();
            this->m_pMemory->EvaluateRelations();
        }
        KR70_CATCH_CAPTURE(failure, u"CParameterInitializerCustom::Initialize()")
    }
};
