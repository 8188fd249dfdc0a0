// XML and system helpers shared by the DTM library and the control
// libraries: loading a text into a fresh DOM document of the platform parser
// without validation, reading and setting values that a query selects,
// number texts, rounding, the module's folder and registry texts. No state.
//
// Failure behaviour: LoadXml answers null (and raises nothing) when no
// document can be created or the text does not parse; ReadRegistryString
// answers "" when the value cannot be read. GetValue, SetAttribute and
// SetOrCreateAttribute let the parser's errors propagate as _com_error (a
// query the parser rejects, a selected node without a value, a failing DOM
// call); SetAttribute and GetValue raise _com_error(E_POINTER) for a null
// node. Any thread, for documents the caller owns.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"
#include "Platform/WinReg.h"
#include "Platform/WinTypes.h"

class CGlobalUtilities
{
public:
    // External definitions are never resolved.
    static IXMLDOMDocument2Ptr LoadXml(const _bstr_t& xml);
    // The text value of the node selected by `xpath` from `node`, or
    // `defaultValue` when the query selects nothing.
    static _bstr_t GetValue(IXMLDOMNodePtr node, const _bstr_t& xpath, const _bstr_t& defaultValue);
    // Sets the node value of the node selected by `xpath` from `node`; false
    // when the query selects nothing.
    static bool SetAttribute(IXMLDOMNodePtr node, const _bstr_t& xpath, const _bstr_t& value);
    // Sets attribute `name` of the element selected by `xpath` (the node
    // itself for an empty query), creating the attribute when it is missing;
    // false for a null node or when nothing is selected.
    static bool SetOrCreateAttribute(IXMLDOMNodePtr node, const _bstr_t& xpath, const _bstr_t& name,
                                     const _bstr_t& value);
    // The leading decimal digits (after optional white space and sign) as an
    // unsigned 32-bit number; 0 when there are none; the rest is ignored.
    static ULONG ToULong(const _bstr_t& text);
    static _bstr_t ULongToString(ULONG value);
    // Rounds half away from zero to `decimals` decimals: Round(1.25, 1) is 1.3.
    static double Round(double value, int decimals);
    // The folder of the module's file, ending with the folder separator; ""
    // when the module's file name cannot be found.
    static _bstr_t GetModuleDirectory(HMODULE module);
    // The text value `valueName` of `root`\`subKey`; "" when the key cannot
    // be opened or the value cannot be read or is longer than 510 bytes.
    static _bstr_t ReadRegistryString(HKEY root, const _bstr_t& subKey, const _bstr_t& valueName);
};
