/*
 * Keeps one process-wide factory pointer in an atomic, so installing and reading it need no lock;
 * exchange hands back the replaced one.
 */
#include "Dtm/CoreImpl/DeviceModelFactory.h"

#include <atomic>

namespace
{
// Constant-initialized: usable from any static initializer.
std::atomic<IDeviceModelFactory*> g_installedFactory{nullptr};
} // namespace

IDeviceModelFactory* SetDeviceModelFactory(IDeviceModelFactory* factory) noexcept
{
    return g_installedFactory.exchange(factory);
}

IDeviceModelFactory* GetDeviceModelFactory() noexcept
{
    return g_installedFactory.load();
}
