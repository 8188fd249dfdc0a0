/*
 * Copies the upload and download orders from the service settings into the two services, id by id;
 * Build does the work and Initialize keeps its exceptions from the caller.
 */
#include "DtmSpecific/CommunicationServiceInitializer.h"

#include "Dtm/DeviceModel/IDownloadService.h"
#include "Dtm/DeviceModel/IHartUploadService.h"
#include "DtmSpecific/InitializerFailure.h"
#include "DtmSpecific/ServiceSettings.h"
#include "Framework/CatchChain.h"

#include <stdexcept>

void CCommunicationServiceInitializer::Initialize()
{
    CBaseException failure;
    try
    {
        Build();
    }
    KR70_CATCH_CAPTURE(failure, u"CCommunicationServiceInitializer::Initialize")
    LogInitializerFailure(failure);
}

void CCommunicationServiceInitializer::Build()
{
    // Both pointers are checked before the first id is added, so a missing download service leaves
    // the upload service untouched too.
    if (m_pUploadService == nullptr || m_pDownloadService == nullptr)
        throw std::invalid_argument("The transfer orders have no upload or download service");
    for (std::uint32_t id : kr70::transmitter::UploadOrder())
        m_pUploadService->AddParameter(id);
    for (std::uint32_t id : kr70::transmitter::DownloadOrder())
        m_pDownloadService->AddParameter(id);
}
