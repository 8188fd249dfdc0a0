/*
 * Describes a control library's dialog, icons, bitmap and name in local records and registers them
 * under the library's module handle. The dialog template goes first, and if it is refused nothing
 * else is registered.
 */
#include "UI/Shell/Core/ControlResources.h"

#include "ControlPictures.h" // drawn at build time (tools/Pictures)
#include "Platform/WinResource.h"
#include "Platform/WinUser.h"

#include <array>

namespace
{
constexpr UINT ModuleNameStringId = 100;
constexpr WORD ToolboxBitmapId = 102;
constexpr WORD TrendIconId = 201;
constexpr WORD PrintIconId = 202;
} // namespace

BOOL CControlResources::Register(HINSTANCE module, LPCOLESTR moduleName, ControlLibrary library)
{
    // Dialog 104: an empty child with a set font, a control parent, 443 x 320 dialog units.
    DLGTEMPLATEW control;
    // DS_SETFONT is what makes the font name and point size below part of the template.
    control.style = WS_CHILD | DS_SETFONT;
    // Lets keyboard navigation with Tab move into the dialog's child controls.
    control.exStyle = WS_EX_CONTROLPARENT;
    control.cx = 443;
    control.cy = 320;
    control.fontName = u"MS Sans Serif";
    control.pointSize = 8;
    if (!::Kr70AddDialogTemplate(module, MAKEINTRESOURCEW(ControlDialogId), &control))
        return FALSE;

    // The print icon must stay first: the span below takes one entry for the offline library and
    // two for the online one, so the trend icon is the entry left out.
    const std::array<Kr70IconResource, 2> icons{
        {{PrintIconId, 16, 16, kr70PrintIconPixels}, {TrendIconId, 16, 16, kr70TrendIconPixels}}};
    const std::array<Kr70BitmapResource, 1> bitmaps{
        {{ToolboxBitmapId, 16, 15, kr70ToolboxBmp, sizeof(kr70ToolboxBmp)}}};
    const std::array<Kr70StringResource, 1> strings{{{ModuleNameStringId, moduleName}}};
    Kr70ModuleResources resources;
    resources.icons = std::span<const Kr70IconResource>(icons.data(), library == ControlLibrary::Online ? 2 : 1);
    resources.bitmaps = bitmaps;
    resources.strings = strings;
    return ::Kr70RegisterModuleResources(static_cast<HMODULE>(module), resources);
}

void CControlResources::Unregister(HINSTANCE module)
{
    ::Kr70UnregisterModuleResources(static_cast<HMODULE>(module));
}
