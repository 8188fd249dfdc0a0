// CDeviceType: the DTM's handle on one FDT device-type description, an
// fdt:DtmDeviceType element ("x-schema:FDTDataTypesSchema.xml") inside a DOM
// document of the platform parser.
//
// The DTM meets device types as XML text from the frame (IDtm::InitNew, the
// frame's identification request, a child DTM's parameter document), in its
// own data-set stream (as an IPersistence), and as elements of its own DTM
// information document, which it edits in place through Attach.
//
// Sharing: assignment and CopyTo share the element and its document; a change
// through one holder is seen by every other holder and by the surrounding
// document. GetNode hands out a deep copy.
//
// Text while idle: Compact keeps an element read with ReadFromXML (not an
// attached one) as the text of its whole document, shared by every holder of
// the element, and the next use by any holder parses that text again and
// takes its first fdt:DtmDeviceType, which is the element as it was. The DTM
// object compacts its device type where it goes idle (after InitNew, a load
// or a save). The kept text is never changed: elements kept as equal texts
// one after the other (every object of a device type) share one text for the
// process, held by them alone (the next use of each parses it into a
// document of its own).
//
// The element's children are kept in the schema's order: VersionInformation,
// SupportedLanguages, BusCategories, DeviceIcon*, DtmDocuments, DeviceBitmap*,
// ClassificationIds, DataSetFormats. Setters and adders place new children
// accordingly. Queries are relative to the element and resolve "fdt" through
// the selection namespaces of its document (ReadFromXML declares the common
// FDT prefixes; a document whose element is attached must carry them too).
// Values read from or written into the document never become part of a
// query or of spliced XML text.
//
// Initialization: every operation that reads or writes the element throws
// CBaseException 528 "Class is not initialized" while no element is held.
//
// Failure behaviour (after that check):
//   ReadFromXML              every failure leaves as CBaseException with
//                            "CDeviceType::ReadFromXML" in its trail; the
//                            previous element, document and dirty flag stay;
//   GetCurrentDataSetFormat, GetDeviceIcon, GetDeviceBitmap, GetDtmDocument,
//   SetDeviceTypeInformationFromFile/FromString, SetDtmDevTypeID,
//   SetDtmDevTypeIDVersion   log a failure at level 1 and return their
//                            prepared result (empty text, false, no change);
//   SetVersionInfo           rethrows as CBaseException with its position;
//   the other operations     pass the helpers' CBaseException, the DOM's
//                            _com_error and the number conversion's standard
//                            exceptions on unchanged.
//
// Dirty flag: true after default construction and after construction from
// text; cleared by ReadFromXML, Attach and ResetDirty; set by every change.
//
// Lives on: one thread at a time (the frame thread), together with every
// holder that shares its element; no lock.
#pragma once

#include "Dtm/Documents/IPersistence.h"
#include "Platform/ComDef.h"
#include "Platform/MsXml.h"
#include "Platform/Mutex.h"
#include "Platform/WinTypes.h"

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

class IDTMStatus;

class CDeviceType : public IPersistence
{
public:
    // Not initialized, dirty.
    CDeviceType();
    // Loads the text (ReadFromXML) and stays dirty; a failure leaves the constructor.
    CDeviceType(const _bstr_t& xml, IDTMStatus* status);
    CDeviceType(const CDeviceType& other) = default;
    // Shares the other's element and document; takes its status and dirty flag.
    CDeviceType& operator=(const CDeviceType& other) = default;
    ~CDeviceType() override;

    // ---- IPersistence ----
    // Loads the text without validation and takes its first fdt:DtmDeviceType
    // element, wherever it stands. No such element: 526 with the text as description.
    void ReadFromXML(const _bstr_t& xml) override;
    // The element and its subtree as the DOM serializes that node.
    _bstr_t WriteToXML() override;
    bool IsDirty() override;
    void ResetDirty() override;

    // Works on the given element of the given document from now on, in place.
    virtual void Attach(IXMLDOMDocument2Ptr document, IXMLDOMNodePtr node, IDTMStatus* status);
    // A deep copy of the element (same document, in no tree).
    virtual IXMLDOMNodePtr GetNode();
    // Keeps the element as text until its next use (see "Text while idle");
    // nothing for an attached element or without element.
    void Compact();
    // The text the element is kept as; null while it is parsed (or none is held).
    std::shared_ptr<const std::u16string> KeptText() const;

    // formatted: the date as a short date ("M/d/yyyy"); empty when it cannot
    // be turned into a calendar date. A text that is no date: _com_error.
    virtual _bstr_t GetVerInfo_Date(bool formatted);
    virtual _bstr_t GetVerInfo_Version();
    // A device type without version-information name: 558.
    virtual _bstr_t GetVerInfo_Name();
    virtual _bstr_t GetVerInfo_Vendor();
    virtual _bstr_t GetDeviceTypeInformation();
    virtual _bstr_t GetSubDeviceType();
    virtual void SetSubDeviceType(const _bstr_t& subDeviceType);
    // Unsigned decimal attributes; a missing, empty or malformed value throws
    // the conversion's standard exception.
    virtual ULONG GetManufacturerId();
    virtual ULONG GetDeviceTypeId();
    virtual void SetDeviceTypeId(ULONG deviceTypeId);
    // Protocols documents (DTMProtocolsSchema) with the bus categories that
    // carry a "supported" entry, or a "required" entry or none. A bus category
    // without entry gets a "required" entry in the element itself (the dirty
    // flag is not changed). No bus category qualifies: 536. The required
    // protocols are validated (526 when they do not).
    virtual _bstr_t ExtractSupportedProtocols();
    virtual _bstr_t ExtractRequiredProtocols();
    virtual void CopyTo(CDeviceType& target);
    // Same elements, attributes and values in any order (CXMLComparer).
    virtual bool IsEqual(CDeviceType& other);
    virtual _bstr_t GetDeviceTypeInformationPath();
    virtual _bstr_t GetDtmDevTypeID();
    virtual ULONG GetDtmDevTypeIDVersion();
    // Graphic states: 0 "device", 1 "diagnosis", 2 "oem", others "".
    virtual _bstr_t GetDeviceIcon(LONG graphicState);
    virtual _bstr_t GetDeviceBitmap(LONG graphicState);
    // Classification: 0 "help", 1 "technicalDocumentation", 2
    // "orderingInformation", 3 "miscellaneous". Language id 0: any. Kind: 0
    // file, 1 URL, 2 executable (with parameters). False when no document
    // matches or it has none of the three children (the label is then written).
    virtual bool GetDtmDocument(LONG classification, ULONG languageId, LONG& kind, _bstr_t& label, _bstr_t& location,
                                _bstr_t& parameters);
    virtual _bstr_t GetCurrentDataSetFormat();

    // ---- Construction (in place, schema order) ----
    // The file's whole content (UTF-8) becomes deviceTypeInformation; under
    // FDT 1.2.1 the path becomes deviceTypeInformationPath. A missing file
    // (572), a file above the size limit (551) or a short read change nothing.
    virtual void SetDeviceTypeInformationFromFile(const _bstr_t& path);
    virtual void SetDeviceTypeInformationFromString(const _bstr_t& information);
    virtual void SetDtmDevTypeID(const _bstr_t& dtmDevTypeID);
    // A negative version is refused (551, logged): its reader could never read it back.
    virtual void SetDtmDevTypeIDVersion(LONG version);
    // Creates fdt:VersionInformation as the first child when missing (515
    // when it cannot be found again) and sets name, vendor, version, date.
    virtual void SetVersionInfo(const _bstr_t& name, const _bstr_t& vendor, const _bstr_t& version,
                                const _bstr_t& date);
    // State 3 with an icon without graphic state already there: its path is
    // replaced. Otherwise a new icon goes before the existing ones.
    virtual void AddDeviceIcon(LONG graphicState, const _bstr_t& path);
    virtual void AddDeviceBitmap(LONG graphicState, const _bstr_t& path);
    // The new document comes first; language id 0 writes no language. A kind
    // other than 0-2 fails in the DOM before anything is added.
    virtual void AddDtmDocument(LONG classification, ULONG languageId, LONG kind, const _bstr_t& label,
                                const _bstr_t& location, const _bstr_t& parameters);
    // Communication type: 0 supported, 1 required, 2 both, others none. The
    // new bus category comes first.
    virtual void AddBusCategory(const _bstr_t& protocolId, const _bstr_t& protocolName, LONG communicationType);
    virtual void AddCurrentDataSetFormat(const _bstr_t& dataSetId, const _bstr_t& description);
    // Needs the current format first (else a level-1 log entry, no change).
    // Level of support: 0 "full", 1 "partial".
    virtual void AddSupportedDataSetFormat(const _bstr_t& dataSetId, LONG levelOfSupport, const _bstr_t& description);

    // A bus category whose protocol id equals the given one, ignoring case.
    bool HasProtocol(const _bstr_t& protocolId);

    // Files above this size are not taken into deviceTypeInformation.
    static constexpr std::uintmax_t kMaxInformationFileSize = 16u * 1024u * 1024u;

private:
    void CheckInitialized(const char16_t* method) const;
    bool HasElement() const;
    // The element and its document, parsed again from the text when kept as
    // text; null without element. A text that no longer holds a device type
    // throws 526.
    IXMLDOMNodePtr Node() const;
    IXMLDOMDocument2Ptr Document() const;
    // The text (or unsigned decimal number) at `xpath` of the element; with
    // `method`, after the check that there is an element (the error names
    // `method` as the caller): one line for each attribute's accessor.
    _bstr_t ReadText(const _bstr_t& xpath, bool required, const char16_t* method = nullptr);
    ULONG ReadNumber(const _bstr_t& xpath, const char16_t* method = nullptr);
    // A new element of the FDT data-types namespace created through the held
    // document; a failed creation is 515 at `method`.
    IXMLDOMElementPtr CreateElement(const _bstr_t& qualifiedName, const char16_t* method);
    // The container selected by `xpath`, created and placed after `leadingNames` when missing.
    IXMLDOMNodePtr GetOrCreateContainer(const _bstr_t& xpath, const _bstr_t& qualifiedName,
                                        const std::list<_bstr_t>& leadingNames, const char16_t* method);
    void SetAttribute(IXMLDOMNodePtr element, const _bstr_t& name, const _bstr_t& value);
    // Sets the attribute of the element (after the check that there is one,
    // naming `method`) and marks the device type changed; a failure is logged
    // at `method` and not raised.
    void SetAttributeLogged(const _bstr_t& name, const _bstr_t& value, const char16_t* method);

    // Shared by the holders of the element: the element and its document, or
    // (while kept as text) the text of the whole document.
    struct Element
    {
        Element(IXMLDOMNodePtr parsed, IXMLDOMDocument2Ptr parsedDocument, bool own)
            : node(std::move(parsed)), document(std::move(parsedDocument)), ownDocument(own)
        {
        }
        // Guards the change between parsed and text (a device type is read
        // on one thread at a time, but the change must never be half seen).
        Threading::CMutex lock;
        IXMLDOMNodePtr node KR70_GUARDED_BY(lock);
        IXMLDOMDocument2Ptr document KR70_GUARDED_BY(lock);
        // The whole document as text while kept as text (null while parsed);
        // shared with every other element kept as the same text.
        std::shared_ptr<const std::u16string> xml KR70_GUARDED_BY(lock);
        const bool ownDocument; // read from a text (may be kept as text)
    };
    // The process's text equal to `text`: the one kept last when equal, else a new one.
    static std::shared_ptr<const std::u16string> KeepText(std::u16string_view text);
    static std::shared_ptr<Element> MakeElement(IXMLDOMNodePtr node, IXMLDOMDocument2Ptr document, bool ownDocument);
    std::shared_ptr<Element> m_element;
    bool m_dirty = true;
    IDTMStatus* m_status = nullptr;
};
