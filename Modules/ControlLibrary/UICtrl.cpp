#include "UICtrl.h"


namespace
{
// The control's miscellaneous status: recompose on resize, cannot link
// inside, inside-out, activate when visible, set client site first (0x20191).
constexpr OLECHAR OleMiscStatus[] = u"131473";
} // namespace

HRESULT CUICtrl::UpdateRegistry(BOOL bRegister) noexcept
{
    static const _ATL_REGMAP_ENTRY replacements[] = {{u"OLEMISC", OleMiscStatus}, {nullptr, nullptr}};
    return Kr70UpdateRegistryFromScript(IDR_UICTRL, bRegister, replacements);
}

HRESULT CUICtrl::FinalConstruct()
{
    SetAsync(true);
    SetProgId(_bstr_t(LibraryTraits::ProgId));
    SetEditModel(&m_editModel);
    return S_OK;
}

BOOL CUICtrl::ProcessControlMessage(HWND, UINT uMsg, WPARAM, LPARAM, LRESULT& lResult)
{
    if (LibraryTraits::PrintRequestMessage == 0 || uMsg != LibraryTraits::PrintRequestMessage)
        return FALSE;
    m_editModel.OnPrintRequest();
    lResult = 1;
    return TRUE;
}
