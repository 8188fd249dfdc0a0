// CLayoutBuilder: the layout-file reader of ILayoutBuilder.h. The control's
// element is found by comparing the "progId" attribute texts exactly (case
// included) in document order; the ProgID never becomes part of a query.
// Attribute values that are text keys in braces are translated when the
// layout is handed out.
//
// Failure behaviour: LoadLayoutFile rethrows every failure as CBaseException
// with its position; selecting and translating let failures reach the caller.
#pragma once

#include "Common/SharedText.h"
#include "DeviceModel/UI/ILayoutBuilder.h"
#include "Platform/MsXml.h"

class CLayoutBuilder : public ILayoutBuilder
{
public:
    void LoadLayoutFile(const _bstr_t& path) override;
    _bstr_t GetLayoutDescription(const _bstr_t& progId) override;
    void SetMemory(IVirtualMemory* memory) override { m_pMemory = memory; }

private:
    IXMLDOMDocument2Ptr m_document;
    _bstr_t m_translatedLayout{EmptyText()};
    _bstr_t m_selectedLayout{EmptyText()};
    IVirtualMemory* m_pMemory = nullptr;
};
