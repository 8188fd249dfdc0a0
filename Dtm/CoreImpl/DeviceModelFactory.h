// The one creation seam between the DTM object and the libraries above it:
// the device model, the communication provider, the HART access, the
// branding data and the layout writer of the edit-action page. The DTM
// library never names those classes; the deliverable installs one factory at
// start-up (before the first DTM object is created), tests install theirs.
// Without a factory, or for a product it answers null, the DTM object runs
// without it: no device model ("No Device Model available. DTM won't work."
// at the device-type set-up, device requests do nothing), no connection to
// close, no branding data, an edit-action page without layout.
//
// Lives on: installed once on any thread; read by every DTM object's
// constructor and edit sessions. Not owned: it must outlive every DTM object.
#pragma once

#include "Platform/MsXml.h"

#include <memory>

class CDTMBase;
class IBrandingManager;
class ICommunicationProvider;
class IDeviceModel;
class IHartAccess;
class ILayoutDescriptionWriter;

class IDeviceModelFactory
{
public:
    virtual ~IDeviceModelFactory() = default;

    // The DTM object's device model, still uninitialized (it is bound once
    // the device type is known); a HART device model answers IHARTDeviceModel.
    virtual std::unique_ptr<IDeviceModel> CreateDeviceModel() = 0;
    virtual std::unique_ptr<ICommunicationProvider> CreateCommunicationProvider() = 0;
    // `core` is the DTM object that will own the HART access (not owned).
    virtual std::unique_ptr<IHartAccess> CreateHartAccess(CDTMBase& core) = 0;
    virtual std::unique_ptr<IBrandingManager> CreateBrandingManager() = 0;
    // A writer on the caller's method-page document.
    virtual std::unique_ptr<ILayoutDescriptionWriter> CreateLayoutDescriptionWriter(IXMLDOMDocument2Ptr document) = 0;
};

// Installs the factory (nullptr removes it); returns the previous one.
IDeviceModelFactory* SetDeviceModelFactory(IDeviceModelFactory* factory) noexcept;
// The installed factory, or null.
IDeviceModelFactory* GetDeviceModelFactory() noexcept;
