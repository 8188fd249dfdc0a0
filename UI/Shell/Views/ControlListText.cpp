/*
 * Get hands out the kept text as long as Matches finds the same view id and the same tags in map
 * order; otherwise it builds the text anew and records what it was built from.
 */
#include "UI/Shell/Views/ControlListText.h"

#include "UI/Controls/Base/IFdtControl.h"

#include <string_view>

namespace
{
std::u16string_view ToView(const _bstr_t& text)
{
    const WCHAR* chars = static_cast<const WCHAR*>(text);
    return chars != nullptr ? std::u16string_view(chars, text.length()) : std::u16string_view();
}
} // namespace

_bstr_t CControlListText::Get(ULONG viewId, const ApplicationViewSupport::ControlMap& controls)
{
    if (Matches(viewId, controls))
        return m_text;
    // Cleared first and set again last, so an exception while building leaves no half-filled tag
    // list that Matches could accept.
    m_made = false;
    m_tags.clear();
    m_text = ApplicationViewSupport::GetListOfControls(viewId, controls);
    for (const auto& [id, control] : controls)
        m_tags.emplace_back(ToView(control->GetTag()));
    m_viewId = viewId;
    m_made = true;
    return m_text;
}

bool CControlListText::Matches(ULONG viewId, const ApplicationViewSupport::ControlMap& controls) const
{
    if (!m_made || viewId != m_viewId || controls.size() != m_tags.size())
        return false;
    std::size_t i = 0;
    for (const auto& [id, control] : controls)
    {
        // The sizes were found equal above, so the index stays in range.
        if (ToView(control->GetTag()) != m_tags[i++])
            return false;
    }
    return true;
}
