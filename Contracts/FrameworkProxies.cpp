// The cross-apartment proxy of IUpdateUI, the interface through which the
// DTM's notification thread reaches a control on the control's own thread.
//
// Built into the platform library (Platform/Fdt/CMakeLists.txt), which stays
// loaded as long as the process runs: a proxy factory registered by a COM
// library would point into freed code once that library is unloaded. It is
// registered when the platform library is loaded, beside the FDT interfaces'
// proxies (Platform/FdtProxies.h).
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/FdtProxies.h"
#include "Platform/Git.h"

namespace
{
class UpdateUIProxy final : public Kr70DualProxy<IUpdateUI>
{
public:
    using Kr70DualProxy::Kr70DualProxy;
    HRESULT OnUpdateUI(LONG id, VARIANT text) override { return Call(&IUpdateUI::OnUpdateUI, id, text); }
};

__attribute__((constructor)) void RegisterAtLoad() noexcept
{
    Kr70RegisterProxy<IUpdateUI, UpdateUIProxy>();
}
} // namespace
