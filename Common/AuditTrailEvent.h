// One FDT audit-trail event as an XML document (DTMAuditTrailSchema): an
// event about a function that was run, about a variable whose value changed
// (with its old and new state), or about the device status.
//
//   <FDT xmlns='x-schema:DTMAuditTrailSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>
//     <AuditTrailEvent>
//       <AuditTrailFunctionEvent fdt:display=''/>                      kind 0
//       <AuditTrailVariableEvent fdt:name=''>                          kind 1
//         <ChangedFrom><AuditTrailVariable fdt:display=''/></ChangedFrom>
//         <ChangedTo><AuditTrailVariable fdt:display=''/></ChangedTo>
//       </AuditTrailVariableEvent>
//       <AuditTrailDeviceStatusEvent fdt:statusFlag=''/>               kind 2
//     </AuditTrailEvent>
//   </FDT>
//
// Every operation that changes the document does nothing without a document
// or when the kind does not fit (variable operations need kind 1,
// device-status operations kind 2); attributes of the templates are changed
// only where they exist. "from" selects ChangedFrom, otherwise ChangedTo.
//
// Failure behaviour: reports nothing (a text that does not parse leaves no
// document); failing DOM calls other than in CreateFromTemplate raise
// _com_error. Belongs to one thread.
//
// The DTM library uses a reduced form of this class, Framework::CAuditTrailEvent
// (Framework/AuditTrailEvent.h), which loads through the framework's XML loader.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"
#include "Platform/WinTypes.h"

enum EAuditTrailEventKind : LONG
{
    AuditTrailEventKind_None = -1, // no template created, no document loaded
    AuditTrailEventKind_Function = 0,
    AuditTrailEventKind_Variable = 1,
    AuditTrailEventKind_DeviceStatus = 2,
};

class CAuditTrailEvent
{
public:
    CAuditTrailEvent() = default;
    virtual ~CAuditTrailEvent() = default;

    // Drops the document and loads the template of the kind (other kinds give
    // no document), then stores the kind; a failure is swallowed and leaves the kind.
    void CreateFromTemplate(LONG kind);
    // A new document from the text (none when it does not parse); its kind is
    // that of the first event element found.
    void LoadXML(const _bstr_t& xml);
    // The document's XML text; empty without a document.
    _bstr_t GetXML() const;
    void SetDescriptor(const _bstr_t& descriptor);

    void InitFunctionEvent(const _bstr_t& display);

    void InitVariableEvent(const _bstr_t& name, const _bstr_t& changedFromDisplay, const _bstr_t& changedToDisplay);
    void SetVariableDescriptor(const _bstr_t& descriptor);
    // Takes or creates (as first child) the variable's fdt:Unit and appends
    // fdt:EnumeratorVariable/fdt:Variable/fdt:EnumeratorEntry index='1' name=<unit>.
    void SetUnit(bool from, const _bstr_t& unitName);
    // Takes or creates the variable's fdt:Ranges (after a leading fdt:Unit) and
    // appends one fdt:Range with the lower and upper fdt:NumberData.
    void AddRange(bool from, const _bstr_t& lower, const _bstr_t& upper);
    void SetStatusFlag(bool from, LONG status);
    // Appends an fdt:EnumeratorEntry to the variable's fdt:StatusInformation;
    // the first entry gets index 0.
    void AddStatusInformation(bool from, const _bstr_t& name);

    void InitDeviceStatusEvent(LONG status);
    // Appends an fdt:EnumeratorEntry to the event's fdt:StatusInformation; the
    // first entry gets index 1.
    void AddDeviceStatusInformation(const _bstr_t& name);

    // 0 "ok", 1 "warning", 2 "error", 3 "invalid", anything else "".
    static _bstr_t StatusFlagToString(LONG status);

    LONG GetKind() const { return m_kind; }

private:
    IXMLDOMNodePtr ChosenVariable(bool from) const;
    IXMLDOMElementPtr AppendElement(IXMLDOMNodePtr parent, const _bstr_t& name) const;
    IXMLDOMNodePtr TakeOrAppend(IXMLDOMNodePtr parent, const _bstr_t& query, const _bstr_t& name) const;

    LONG m_kind = AuditTrailEventKind_None;
    IXMLDOMDocument2Ptr m_document;
};

// The template text of a kind; an empty text for kinds other than 0, 1 and 2.
_bstr_t GetAuditTrailEventTemplate(LONG kind);
