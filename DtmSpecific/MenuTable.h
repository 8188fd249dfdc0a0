// The KR70 menu trees as data: one tree per parameterization control (the
// online control's process values, output current, temperatures, zero and
// span, trims, loop test, resets, write protection and diagnostic bits; the
// offline control's configuration, linearisation and identification data).
//
// Each menu lists, in the order the menu initializer makes the calls: its
// user-group bits, its entries, then its child menus. Labels are language
// keys in braces, except the plain caption "Actual values"; parameters are
// named by id (the name is kept for reading), device methods by the name
// under which they are registered.
//
// Data only; built on first use, then read-only; safe to read from any thread.
#pragma once

#include "Contracts/UiKinds.h"
#include "Contracts/FrameworkInterfaces.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kr70::transmitter
{

struct MenuEntryRow
{
    enum class Kind
    {
        Parameter,
        Method,
        Text,
    };
    Kind kind;
    std::uint32_t parameterId; // Parameter only
    std::string text;          // parameter name, method name or caption
    bool readOnly;
};

struct MenuRow
{
    std::string label;
    std::vector<std::int32_t> attributes;
    std::vector<MenuEntryRow> entries;
    std::vector<MenuRow> children;
    // The id a control knows the menu's view by (a trend view of the online
    // control), which the menu builder must have given the menu; 0 for none.
    LONG fixedViewId = 0;
};

struct MenuTree
{
    const OLECHAR* progId; // kOnlineControlProgId or kOfflineControlProgId
    bool hide;
    std::vector<MenuRow> menus;
};

// The online tree, then the offline tree.
const std::vector<MenuTree>& MenuTrees();

} // namespace kr70::transmitter
