// Documentation and printing of the DTM's functions: the FDT documentation
// document of one function, built from the layout of its user interface (the
// functions registered with a UI kind) or from registered sections of
// parameter ids, or a user documentation text that replaces it; and print
// requests relayed to the frame.
//
// The DTM object registers the sections of its offline (2) and online (3)
// functions once the device model is initialized; the device model hands the
// service its UI service.
//
// Lives on: registrations on the frame's thread during the device model's
// set-up; documentation requests and user texts on the DTM worker, one at a
// time; print requests on the worker or the frame's thread. No lock.
//
// Failure behaviour: no operation raises. RequestPrinting and
// RegisterFunctionDocumentation log their failures; GetDocumentation logs,
// tells the frame and answers what it built before the failure;
// GetDocumentationForFunctionCall answers the empty text for a function-call
// document it cannot read.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class IUIService;

class IDocumentationService
{
public:
    virtual ~IDocumentationService() = default;

    // Asks the frame to print the function when the function manager says it
    // is printable and enabled.
    virtual void RequestPrinting(LONG functionId) = 0;
    // Stores the user documentation text of the function; false when one is
    // stored already (it stays).
    virtual bool RegisterFunctionDocumentation(LONG functionId, const _bstr_t& text) = 0;
    // A documentation of sections for the function, with section 0 named
    // `defaultSectionName`; false when the function has one.
    virtual bool AddDocumentation(LONG functionId, const _bstr_t& title, const _bstr_t& defaultSectionName) = 0;
    // False without a documentation of the function or for a section id it holds.
    virtual bool AddDocumentationSection(LONG sectionId, const _bstr_t& name, LONG functionId) = 0;
    virtual bool RemoveDocumentationSection(LONG sectionId, LONG functionId) = 0;
    // False without a documentation of the function; an unknown section adds
    // nothing and still answers true.
    virtual bool AddSectionParameter(ULONG parameterId, LONG functionId, LONG sectionId) = 0;
    // Removes every occurrence; false without the documentation or the section.
    virtual bool RemoveSectionParameter(ULONG parameterId, LONG functionId, LONG sectionId) = 0;
    // The document of the function (empty for an unknown one). `online`: the
    // online control's values older than 10 s are read from the device first.
    virtual _bstr_t GetDocumentation(LONG functionId, bool online) = 0;
    // The same for the function named by an FDT function-call document.
    virtual _bstr_t GetDocumentationForFunctionCall(const _bstr_t& functionCall, bool online) = 0;
    virtual void SetDefaultSectionName(const _bstr_t& name, LONG functionId) = 0;
    // Removes the stored user documentation text; true when there was one.
    virtual bool RemoveDocumentation(LONG functionId) = 0;
    // A documentation that mirrors the layout of the user interface of `uiKind`
    // (1 offline, 2 online: also the memory whose values are shown); false
    // when the function has a documentation (its kind stays).
    virtual bool AddSection(LONG functionId, LONG uiKind, const _bstr_t& title, const _bstr_t& defaultSectionName) = 0;
    // Not owned; set before the first layout-based document is asked for.
    virtual void SetUIService(IUIService* uiService) = 0;
};
