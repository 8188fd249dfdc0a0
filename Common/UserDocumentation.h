// The user-documentation document: the documentation a user wrote for one
// DTM function, with the function's id:
//
//   <UserDocumentation functionId='<id>'><DocumentationData>text</DocumentationData></UserDocumentation>
//
// Before Set, GetXML returns exactly the empty form
// "<UserDocumentation functionId='0'><DocumentationData/></UserDocumentation>".
// Readers parse the text as XML and depend on no particular textual form.
//
// Failure behaviour: GetXML catches nothing; when no DOM document can be made
// it raises _com_error(E_POINTER), and a failing DOM call raises _com_error
// with its HRESULT. The object does not change. Belongs to one thread.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class CUserDocumentation
{
public:
    CUserDocumentation() = default;
    ~CUserDocumentation() = default;

    // Stores both (the text is copied); a later call replaces both.
    void Set(LONG functionId, const _bstr_t& documentation);
    _bstr_t GetXML() const;

private:
    LONG m_functionId = 0;
    _bstr_t m_documentation{u""};
    bool m_set = false;
};
