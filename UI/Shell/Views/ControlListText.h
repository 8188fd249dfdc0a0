// The list-of-controls document of one view as the text the DTM is asked with
// (a "ListOfControls" root with the view id, one "Control" with the tag per
// control in ascending control id). The text is made again only when the view
// id or a tag (their number, their order) differs from the last call's; else
// the text made then is handed out, as it would be made the same.
//
// Lives on: the control's user-interface thread, owned by one view; no lock.
#pragma once

#include "UI/Shell/Views/ApplicationViewSupport.h"

#include "Platform/ComDef.h"

#include <string>
#include <vector>

class CControlListText
{
public:
    _bstr_t Get(ULONG viewId, const ApplicationViewSupport::ControlMap& controls);

private:
    bool Matches(ULONG viewId, const ApplicationViewSupport::ControlMap& controls) const;

    bool m_made = false;
    ULONG m_viewId = 0;
    std::vector<std::u16string> m_tags;
    _bstr_t m_text;
};
