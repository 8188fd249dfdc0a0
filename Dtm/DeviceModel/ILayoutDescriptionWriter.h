// The writer of "UILayoutDescription" elements into a method-page document
// (the device model's LayoutDescriptionWriter), as far as the DTM object uses
// it: the small page that shows that an edit action runs. Created through the
// device-model factory (Dtm/DeviceModelFactory.h) on a document that the
// caller keeps.
//
// Lives on: the thread that builds the page. Failure behaviour: DOM failures
// raise (_com_error, CBaseException).
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class ILayoutDescriptionWriter
{
public:
    virtual ~ILayoutDescriptionWriter() = default;

    // Layout kind 0 "SingleColumnLayout", 1 "DummyLayout"; help context 0 for none.
    virtual void AddGenericView(ULONG viewId, LONG layoutKind, bool autoLabelSize, ULONG helpContextId) = 0;
    virtual void AddCaptionControl(ULONG controlId, const _bstr_t& label) = 0;
    // The document's XML text.
    virtual _bstr_t GetXML() = 0;
};
