// The writer of "UILayoutDescription" elements into a page document (the
// device model's LayoutDescriptionWriter), as far as the DTM object uses it:
// the small page that shows that an edit action runs. Created through the
// device-model factory (Dtm/DeviceModelFactory.h) on a document that the
// caller keeps.
//
// Lives on: the thread that builds the page. Failure behaviour: DOM failures
// raise (_com_error); a control without a view raises _com_error(E_POINTER).
#pragma once

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"
#include "Platform/WinTypes.h"

class ILayoutDescriptionWriter
{
public:
    virtual ~ILayoutDescriptionWriter() = default;

    // Layout kind 1 "DummyLayout", any other "SingleColumnLayout"; help
    // context 0 for none. The new view becomes the current view.
    virtual IXMLDOMElementPtr AddGenericView(ULONG viewId, LONG layoutKind, bool autoSizeLabels, ULONG helpContextId) = 0;
    virtual IXMLDOMElementPtr AddCaptionControl(ULONG controlId, const _bstr_t& label) = 0;
    // The document's XML text.
    virtual _bstr_t GetXML() = 0;
};
