// CDTMParameterDocumentImpl: one FDT parameter document (DTMParameterSchema)
// held as a DOM document, and its text.
//
// Two uses:
//   * The DTM's own document (initialized with the DTM object as data
//     provider): GetParameters refreshes it from the DTM and hands out its
//     text. A refresh overwrites the tag, the storage state (transient while
//     the data set has unsaved changes), the data-set state, rebuilds the
//     device type (first child of FDT) and the channel references (first
//     child of DtmDevice, absent without channels), writes
//     fdt:modifiedInDevice for an FDT 1.2.1 frame only, and finally lets the
//     DTM object put in its bus information and exported variables.
//   * A reader and editor of somebody else's document (no data provider):
//     the frame's new document, a child DTM's document. Such a document is
//     never refreshed and never translated.
//
// Loading parses without validation and without selection namespaces, so
// queries match prefixes as the document writes them (fdt:, unprefixed names
// of the default namespace). Braced text keys ("{KEY}") in attribute values
// are replaced by the current language's texts only in the DTM's own
// document: a frame's or child's value such as a tag "{x}" stays as it is.
//
// Channel references: one fdt:ChannelReference (idref = the channel path
// after its last "/") per channel of the dictionary, in its order, with
// fdt:ChannelInformation (bus categories of the channel's supported
// protocols, channel modes) when the channel describes itself. With an
// InternalTopology element, a channel whose id some fdt:ChannelReference of
// the document already names is left out; ids are compared as texts, never
// put into a query.
//
// Failure behaviour: without a document, FillTemplate throws 528 "Class is
// not initialized"; SetTag and SetDataSetState do nothing; GetTag,
// GetDataSetState, SetModifiedInDevice and IsModifiedInDevice throw 551;
// HasExportedVariables and SetBusInformation raise _com_error(E_POINTER);
// GetXML answers "" and GetDocument null. A missing FDT or DtmDevice element
// raises E_POINTER where one is needed. A text that does not load throws the
// loader's 526 and leaves no document. IsModifiedInDevice of a text other
// than "", "0", "1", "false", "true" throws std::runtime_error. GetParameters,
// FillTemplate, LoadTemplate, LoadTemplateFromFile, Translate, FillTag,
// FillStorageState, FillDeviceType and FillChannels add their position
// (COM errors 549, standard exceptions 550); a failed refresh leaves the
// document partly filled. Only FillTemplate logs (a level-5 trace).
//
// Text while idle: the DTM's own document is kept as text after its
// initialization and after each GetParameters, and parsed again on its next
// use; the text is the document's own serialization, so every answer stays
// as it was. The built-in empty document's text, which translation leaves
// as it is, is made once per process and copied by every DTM's document. The document GetDocument hands out is the one in use until the
// next GetParameters keeps it as text again: a caller uses it within its own
// call (as the export and documentation services and SetParameters do).
// Another DTM's document stays parsed.
//
// Lives on: the calling thread (the frame thread); no lock. The DOM document
// must not be used from two threads at once.
#pragma once

#include "Dtm/Functions/DTMParameterDocument.h"
#include "Platform/Fdt.h"

#include <string>

class IDTMParameterDocumentProvider;

class CDTMParameterDocumentImpl : public CDTMParameterDocument
{
public:
    CDTMParameterDocumentImpl() = default;
    ~CDTMParameterDocumentImpl() override;

    CDTMParameterDocumentImpl(const CDTMParameterDocumentImpl&) = delete;
    CDTMParameterDocumentImpl& operator=(const CDTMParameterDocumentImpl&) = delete;

    // Keeps the provider (the DTM's own document) or none (another DTM's
    // document) and loads the text, or the built-in empty document when the
    // text is null or empty.
    void Initialize(IDTMParameterDocumentProvider* provider, const _bstr_t& xml);

    // FillTemplate, then GetXML.
    _bstr_t GetParameters() override;
    // FDT data-set state 0-3; any other value is written as "default".
    void SetDataSetState(int dataSetState) override;
    // 0 for a missing or unknown text.
    int GetDataSetState() override;
    _bstr_t GetTag() override;
    // Changes an existing fdt:tag only.
    void SetTag(_bstr_t tag) override;
    _bstr_t GetXML() override;
    // Replaces the document's BusInformation by the object's fragment, after
    // a leading fdt:ChannelReferences of DtmDevice. A null object throws 551.
    void SetBusInformation(IBusInformationFragment* busInformation) override;
    // Lets the object parse the whole document text. A null object throws 551.
    void ReadBusInformation(IBusInformationFragment* busInformation) override;
    void LoadTemplate(_bstr_t xml) override;
    void LoadTemplateFromFile(_bstr_t path) override;
    // A new reference; null without a document (see "Text while idle").
    IXMLDOMDocument2Ptr GetDocument() override;
    bool HasExportedVariables() override;
    // fdt:modifiedInDevice "1" or "0" on FDT, created when missing.
    void SetModifiedInDevice(bool modified) override;
    bool IsModifiedInDevice() override;

    // Refreshes the document from the provider; nothing without one.
    void FillTemplate();
    // Translates braced text keys in the attribute values; the loads call it
    // for the DTM's own document only.
    void Translate();

    void FillTag();
    void FillStorageState();
    void FillDataSetState();
    void FillDeviceType();
    void FillChannels();
    void FillChannelInformation(IFdtChannelPtr channel, IXMLDOMNodePtr reference);
    void FillModifiedInDevice();

private:
    // Whether an fdt:ChannelReference of the document names the id.
    bool IsChannelReferenced(const _bstr_t& channelId);
    IXMLDOMElementPtr CreateElement(const char16_t* qualifiedName);
    // The parsed document, parsed again from the text when it is kept as
    // text; null without document.
    IXMLDOMDocument2Ptr Document();
    // The DTM's own document kept as text until its next use.
    void Compact();

    // The document, parsed (m_document) or as text (m_xml, while m_document
    // is null); neither before a load.
    IXMLDOMDocument2Ptr m_document;
    std::u16string m_xml;
    IDTMParameterDocumentProvider* m_provider = nullptr;
};
