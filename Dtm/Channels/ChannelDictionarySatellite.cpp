// The satellite library that carries the channel dictionary class (the
// stand-in of the framework's "fluxBRIDGESatellite_01" library). A COM
// library of its own: its DllRegisterServer writes the class's
// InprocServer32 entry, which is what the DTM does with the satellite
// libraries when it cannot create the channel dictionary.
#include "Dtm/Channels/ChannelDictionary.h"

#include "Platform/AtlModule.h"

namespace
{
BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_ChannelDictionary, CChannelDictionary)
END_OBJECT_MAP()

class CSatelliteModule : public CAtlDllModuleT<CSatelliteModule>
{
public:
    CSatelliteModule() : CAtlDllModuleT(ObjectMap) {}
};

CSatelliteModule _AtlModule;
} // namespace

extern "C" KR70_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}

extern "C" KR70_EXPORT HRESULT DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }

extern "C" KR70_EXPORT HRESULT DllRegisterServer() { return _AtlModule.DllRegisterServer(); }

extern "C" KR70_EXPORT HRESULT DllUnregisterServer() { return _AtlModule.DllUnregisterServer(); }
