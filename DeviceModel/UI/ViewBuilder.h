// CViewBuilder: the "ViewData" documents of IViewBuilder.h over the
// parameter memory of the request (not owned), the description builder of the
// UI service (not owned) and the device methods (not owned, may be null).
//
// Failure behaviour: a request never throws. A failure that ends it (a text
// that does not parse, a list that fails validation, a tag that is neither a
// parameter id nor a method name, an XML error) is logged at level 1 with
// the source "Error in GetViewData()" and answered with "<ViewData />": an
// answer of an earlier request could belong to another view or memory, so it
// is never handed out again.
#pragma once

#include "Common/SharedText.h"
#include "DeviceModel/UI/ElementText.h"
#include "DeviceModel/UI/IViewBuilder.h"
#include "Platform/MsXml.h"

#include <optional>

class IMethodLookup;

class CViewBuilder : public IViewBuilder
{
public:
    CViewBuilder(IParameterDescriptionBuilder* descriptionBuilder, IMethodLookup* methods, IVirtualMemory* memory);

    _bstr_t GetViewData(const _bstr_t& listOfControls) override;
    _bstr_t GetViewData(const _bstr_t& layoutDescription, LONG viewId) override;
    void SetMemory(IVirtualMemory* memory) override;
    void SetParameterDescriptionBuilder(IParameterDescriptionBuilder* builder) override;

    // The preEditActionFlag of GetViewData(listOfControls) without the rest
    // of its work: true when a listed parameter has a pre-edit action. A
    // list that fails is logged as GetViewData logs it, and answers false.
    bool AsksForPreEditActions(const _bstr_t& listOfControls);

    // The view data assembled and translated by the last request that got so far.
    const _bstr_t& GetLastAssembledViewData() const { return m_lastAssembled; }
    const _bstr_t& GetLastTranslatedViewData() const { return m_lastTranslated; }

private:
    _bstr_t Describe(ULONG parameterId, bool enabled);
    // The parameter of the tag (a decimal id; throws otherwise) has a pre-edit action.
    bool HasPreEditAction(const _bstr_t& tag);
    // Appends the method entry of the tag, if the tag names a method.
    void AppendMethodEntry(_bstr_t& viewData, const _bstr_t& tag);
    // The method entry of the tag; none when the tag names no method.
    std::optional<CElementText> MethodEntry(const _bstr_t& tag);
    // The answer of the list form from the entries as text (a description
    // builder that answers text only): parsed, flagged, translated.
    _bstr_t AssembleText(const _bstr_t& entries, bool preEdit);
    _bstr_t Translate(const _bstr_t& viewData);

    IVirtualMemory* m_pMemory;
    IParameterDescriptionBuilder* m_pDescriptionBuilder;
    IMethodLookup* m_pMethods;
    _bstr_t m_lastTranslated{EmptyText()};
    _bstr_t m_lastAssembled{EmptyText()};
};
