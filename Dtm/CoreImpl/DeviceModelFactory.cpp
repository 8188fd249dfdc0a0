#include "Dtm/CoreImpl/DeviceModelFactory.h"

#include <atomic>

namespace
{
std::atomic<IDeviceModelFactory*>& InstalledFactory() noexcept
{
    static std::atomic<IDeviceModelFactory*> factory{nullptr};
    return factory;
}
} // namespace

IDeviceModelFactory* SetDeviceModelFactory(IDeviceModelFactory* factory) noexcept
{
    return InstalledFactory().exchange(factory);
}

IDeviceModelFactory* GetDeviceModelFactory() noexcept
{
    return InstalledFactory().load();
}
