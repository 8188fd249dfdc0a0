// The bus address of a device in the form its communication protocol
// defines: read from and written to the BusInformation fragment of the FDT
// parameter document, and handed out as a DOM node for insertion into other
// documents.
//
// CBusInformation is the common base of every protocol's implementation (the
// master-slave bus, the HART slave address). Because it is an IPersistence,
// the persistence manager stores, restores and polls any bus information;
// the parameter document reads and writes it as an IBusInformationFragment.
//
// Dirty state: created dirty; every Parse leaves it dirty; ReadFromXML and
// ResetDirty make it clean; writing the fragment does not change it.
//
// Ownership: CreateBusInformation (BusInformationFactory.h) and Clone return a
// new object that the caller owns and deletes through the virtual destructor.
//
// Failure behaviour: ReadFromXML passes the parse's failure on as a
// CBaseException with its position added, and leaves the dirty flag as it was.
//
// Lives on: the thread of its owner, which serializes the calls; no lock.
#pragma once

#include "Dtm/Documents/IPersistence.h"
#include "Dtm/Functions/IBusInformationFragment.h"
#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

#include <initializer_list>

class CBusInformation : public IPersistence, public IBusInformationFragment
{
public:
    ~CBusInformation() override = default;

    // Parses the text, then clean.
    void ReadFromXML(const _bstr_t& xml) override;
    // The fragment (GetXML).
    _bstr_t WriteToXML() override;
    bool IsDirty() override { return m_dirty; }
    void ResetDirty() override { m_dirty = false; }

    // Reads the fields from a text that holds the protocol's fragment
    // somewhere (a whole parameter document, or just the fragment).
    void Parse(const _bstr_t& xml) override = 0;
    // The BusInformation fragment of the stored fields.
    virtual _bstr_t GetXML() = 0;
    // Same protocol and same address; never throws.
    virtual bool IsEqual(CBusInformation& other) = 0;
    // A new object of the same protocol with the same fields, dirty.
    virtual CBusInformation* Clone() = 0;
    // A deep copy of the fragment's BusInformation element, inserted nowhere.
    IXMLDOMNodePtr GetNode() override = 0;

protected:
    CBusInformation() = default;
    CBusInformation(const CBusInformation&) = default;
    CBusInformation& operator=(const CBusInformation&) = default;

    // One attribute of the protocol's element in the fragment. Its value is
    // escaped for a single-quoted attribute; an optional attribute with an
    // empty value is left out.
    struct FragmentAttribute
    {
        const WCHAR* name;
        _bstr_t value;
        bool optional;
    };
    // The BusInformation fragment (with the parameter and FDT data-type
    // schema namespaces) holding one empty `element` with the attributes, in
    // the given order.
    static _bstr_t BuildFragment(const WCHAR* element, std::initializer_list<FragmentAttribute> attributes);
    // A deep copy of the BusInformation element of the fragment, inserted
    // nowhere; null when it holds none. Load failures are passed on.
    static IXMLDOMNodePtr CloneFragmentNode(const _bstr_t& fragment);

    bool m_dirty = true;
};
