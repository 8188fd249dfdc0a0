// Replaces text keys in braces inside the attribute values of a whole
// document: a value longer than one character that begins with "{" and ends
// with "}" becomes GetText of the characters between (a key without
// translation thus reads "##<key>"). Other values stay as they are. The key is
// looked up as text; it never reaches a query, whatever characters it holds.
//
// Stateless; construct one on the stack per call. A null node throws
// CBaseException 551; failing parser calls raise _com_error.
#pragma once

#include "Platform/MsXml.h"

class CTranslator
{
public:
    // Translates every attribute of the node's document, whichever node is passed.
    void TranslateAttributeValues(IXMLDOMNodePtr node);
};
