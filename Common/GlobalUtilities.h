// XML helpers shared by the DTM library and the control libraries: loading a
// text into a fresh DOM document of the platform parser without validation,
// and setting the value of a node that a query selects.
//
// Failure behaviour: LoadXml answers null (and raises nothing) when no
// document can be created or the text does not parse; other failing parser
// calls raise _com_error. SetAttribute raises _com_error(E_POINTER) for a null
// node and the call's HRESULT for a failing DOM call. Any thread, for
// documents the caller owns.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

class CGlobalUtilities
{
public:
    // External definitions are never resolved.
    static IXMLDOMDocument2Ptr LoadXml(const _bstr_t& xml);
    // Sets the node value of the node selected by `xpath` from `node`; false
    // when the query selects nothing.
    static bool SetAttribute(IXMLDOMNodePtr node, const _bstr_t& xpath, const _bstr_t& value);
};
