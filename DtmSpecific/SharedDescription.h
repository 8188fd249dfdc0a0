// CSharedDescription: the parts of the KR70 description that are the same
// for every DTM object, built once per process and shared read-only by the
// device models of all objects (their online and offline memories alike).
//
// - For each primitive parameter of the dictionary (DictionaryTable.h, same
//   order): the factory operation that creates it, its texts as BSTRs (and
//   its id, name, label, help and unit keys in one description block), its
//   enumeration
//   entries and its numeric options, made
//   exactly as the parameter initializer's walk would make them in a memory
//   of its own. A parameter of a device model refers to these through const
//   shared references and holds only its value and state; a setter called on
//   it later gives it a private copy (ParameterBase.h, EnumParameters.h,
//   NumericParameter.h).
// - For each collection and index array of the dictionary: its description
//   block (id and name).
// - For each command of the command table (CommandTable.h, same order): the
//   HART command with its transactions, items and response codes, which
//   every command store of the process holds through a const pointer; and
//   the command selector's lists of the whole table, which every selector
//   answers from.
// - The menu trees of both controls (MenuTable.h, as the menu initializer
//   builds them), which every menu builder of the process reads
//   (CMenuBuilder::ShareTrees); each device model registers their names in
//   its own name lookup.
//
// Lives on: each part is built on the first call of its getter on whichever
// thread makes it (a once-flag: the other threads wait for it), then read
// without a lock from any thread; freed when the library is unloaded (the
// objects that still refer to a part keep it alive until they go).
//
// Failure behaviour: a failure while building a part (std::bad_alloc,
// _com_error(E_OUTOFMEMORY), std::logic_error for a command table out of
// order or a menu not numbered as its control asks) passes to the caller of its getter, and the next call tries again.
#pragma once

#include "DeviceModel/Hart/CommandSelection.h"
#include "DeviceModel/Parameters/ParameterBase.h"
#include "DtmSpecific/DictionaryTable.h"
#include "Platform/ComDef.h"

#include <memory>
#include <vector>

class CEnumValueList;
class CHARTCommand;
class CMenuTrees;
class CNumericOptions;

class CSharedDescription
{
public:
    struct Parameter
    {
        _bstr_t name;
        // The factory operation that creates it (CreationKindOf its type code).
        kr70::transmitter::CreationKind kind = kr70::transmitter::CreationKind::Unsupported;
        // Set on the parameter only when the dictionary gives them.
        bool hasLabel = false;
        bool hasHelp = false;
        _bstr_t label;
        _bstr_t help;
        // The unit key; empty when the dictionary gives none.
        _bstr_t unit;
        // What never changes about the parameter: its id and name, and the
        // label, help and unit keys as the walk sets them on it ("" for each
        // one the dictionary does not give). Every memory's parameter is
        // made over this block (never null).
        CParameterDescriptionRef description;
        // Enumerations and bit enumerations with entries; else null.
        CSharedRef<CEnumValueList> entries;
        // Numeric parameters: the options its default value is stored with
        // (display format and default; no range, factor 1), then the
        // options it keeps (with range and factor). Null otherwise.
        CSharedRef<CNumericOptions> defaultOptions;
        CSharedRef<CNumericOptions> options;
    };

    // One for each row of kr70::transmitter::PrimitiveParameters(), same order.
    static const std::vector<Parameter>& Parameters();
    // The description blocks (id and name) of the collections, then of the
    // index arrays, in their tables' order.
    static const std::vector<CParameterDescriptionRef>& StructureDescriptions();
    // One for each row of kr70::transmitter::HartCommands(), same order.
    static const std::vector<std::shared_ptr<const CHARTCommand>>& Commands();
    // The selector entries of every command, added in the table's order.
    static const std::shared_ptr<const CCommandSelector::Lists>& SelectorLists();
    // The menu trees of every control, built by the menu initializer's walk.
    static const std::shared_ptr<const CMenuTrees>& MenuTrees();

    CSharedDescription() = delete;
};
