// CDTMInformationDocumentImpl: holds one DTM information document, edits and
// queries it and hands out its text (IDtmInformation::GetInformation).
//
// Loading parses the user's text or file without validation, declares the
// common FDT prefixes for queries and then replaces every attribute value
// written as a braced text key ("{KEY}") by the key's text in the current
// language: the template is the DTM's own branding data, never a frame
// document. Loading always drops the previous document first; after a failed
// load there is none.
//
// Device types: GetDeviceType attaches a CDeviceType to the index-th
// fdt:DtmDeviceType under DtmDeviceTypes (from 0), which then reads and edits
// that element of this document in place; AddDeviceType appends a copy of a
// device type's element, so later edits of that device type do not reach the
// document. ContainsDeviceType compares dtmDevTypeID and version-information
// name exactly, in code.
//
// The status provider (not owned) tells whether the frame speaks FDT 1.2.1:
// only then are the FDT version's release and build written and read. It is
// handed on to every attached device type.
//
// Failure behaviour: GetXML without a document throws CBaseException 528.
// SetFdtVersion, GetFdtVersion, SetVersionInformation, AddSchemaPath,
// AddDeviceType, LoadTemplate, LoadTemplateFromFile, Translate,
// GetDeviceTypeCount and GetDeviceType rethrow every failure as
// CBaseException with their position added (COM errors 549, standard
// exceptions 550 such as the number conversion's "Input is empty", thrown
// texts 512, others 516); without a document they fail with 551 (version
// operations) or 549 (E_POINTER, the others). GetXML, GetDocument and
// ContainsDeviceType let failures pass unchanged. Nothing is logged.
//
// Lives on: the calling thread (the frame thread); an instance and the device
// types attached to it must not be used from two threads at once. The names
// kept by GetDeviceTypeNames are process-wide, immutable once kept, behind a
// lock of their own.
#pragma once

#include "Dtm/Documents/DTMInformationDocument.h"

#include <memory>
#include <string>
#include <vector>

class IDTMStatus;

class CDTMInformationDocumentImpl : public CDTMInformationDocument
{
public:
    CDTMInformationDocumentImpl() = default;
    ~CDTMInformationDocumentImpl() override;

    CDTMInformationDocumentImpl(const CDTMInformationDocumentImpl&) = delete;
    CDTMInformationDocumentImpl& operator=(const CDTMInformationDocumentImpl&) = delete;

    void SetStatusProvider(IDTMStatus* statusProvider);

    // "//FDTVersion": major and minor, plus release and build under FDT 1.2.1.
    // Without an FDTVersion element nothing happens.
    void SetFdtVersion(ULONG major, ULONG minor, ULONG release, ULONG build) override;
    // Release and build read 0 unless the frame speaks FDT 1.2.1. Each value
    // is written as soon as it is read, so a failure leaves the earlier ones set.
    void GetFdtVersion(ULONG& major, ULONG& minor, ULONG& release, ULONG& build) override;
    void SetVersionInformation(const _bstr_t& name, const _bstr_t& vendor, const _bstr_t& version,
                               const _bstr_t& date) override;
    // Creates DtmSchemaPaths after DtmInfo's leading FDTVersion and
    // fdt:VersionInformation when missing; the path added last comes first.
    void AddSchemaPath(const _bstr_t& busCategory, const _bstr_t& path) override;
    // A null device type does nothing.
    void AddDeviceType(CDeviceType* deviceType) override;
    _bstr_t GetXML() override;
    void LoadTemplate(const _bstr_t& xml) override;
    void LoadTemplateFromFile(const _bstr_t& path) override;
    // A new reference, null without a document.
    IXMLDOMDocument2Ptr GetDocument() override;
    int GetDeviceTypeCount() override;
    // False (and the device type untouched) when the index is out of range.
    bool GetDeviceType(int index, CDeviceType& deviceType) override;
    bool ContainsDeviceType(CDeviceType* candidate) override;

    // Replaces braced text keys in the attribute values of the document.
    void Translate();

    // The version-information names of the device types, in order, that
    // LoadTemplate of the text and GetDeviceType give with the calling
    // thread's language table. Kept once per process for each text and
    // table identity (DeviceTypeNames), so that checking a frame's device
    // type against the DTM's own parses nothing once any object of the
    // process did so with the same languages. Otherwise this document loads
    // the text (LoadTemplate's failures pass on) and reads the names; null
    // when a name cannot be read: the document stays loaded, so that the
    // caller reads them one by one and meets the failure where it would.
    std::shared_ptr<const std::vector<std::u16string>> GetDeviceTypeNames(const _bstr_t& xml);

private:
    class DeviceTypeNames;

    bool IsFdt121() const;

    IXMLDOMDocument2Ptr m_document;
    IDTMStatus* m_statusProvider = nullptr;
};

// Makes CreateDTMInformationDocument (DTMInformationDocumentFactory.h) answer
// new instances of this class; called once at start-up of the DTM library.
void InstallDTMInformationDocumentFactory();
