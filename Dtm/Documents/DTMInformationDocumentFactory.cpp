/*
 * Keeps one process-wide function pointer in an atomic and calls it to make documents; no factory
 * and std::bad_alloc both give null, while other exceptions reach the caller.
 */
#include "Dtm/Documents/DTMInformationDocumentFactory.h"

#include <atomic>
#include <new>

namespace
{
std::atomic<DTMInformationDocumentFactory>& Factory()
{
    static std::atomic<DTMInformationDocumentFactory> factory{nullptr};
    return factory;
}
} // namespace

DTMInformationDocumentFactory SetDTMInformationDocumentFactory(DTMInformationDocumentFactory factory)
{
    return Factory().exchange(factory);
}

CDTMInformationDocumentImpl* CreateDTMInformationDocument()
{
    // Loaded once, so a factory removed meanwhile cannot turn the call below into a null call.
    const DTMInformationDocumentFactory factory = Factory().load();
    if (factory == nullptr)
        return nullptr;
    try
    {
        return factory();
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
