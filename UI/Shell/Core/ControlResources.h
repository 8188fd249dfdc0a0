// The resources of a control library that the shared code and the module
// need: the control's composite dialog (104), the module name (string 100),
// the toolbox bitmap (102), the print button's icon (202, both libraries)
// and the trend views' icon (201, online library only). Each library's
// module registers them for its own module handle when it is built and
// removes them when it goes.
//
// Lives on: the module object's construction and destruction (the thread that
// loads and unloads the library).
#pragma once

#include "Platform/WinTypes.h"

enum class ControlLibrary
{
    Online,
    Offline,
};

class CControlResources
{
public:
    CControlResources() = delete;

    // The dialog template of the control window.
    static constexpr WORD ControlDialogId = 104;

    // FALSE when the module handle names no loaded file.
    static BOOL Register(HINSTANCE module, LPCOLESTR moduleName, ControlLibrary library);
    static void Unregister(HINSTANCE module);
};
