// Turns the "Validator" child of a control data or layout element into a
// validator. One instance per control library, reached through GetInstance.
// Several controls of one library may be open at once (one per device), each
// with its own text resource: a validator is handed the text resource of the
// control it checks input for, which outlives the control's views.
//
// Lives on: the control library's user-interface thread; nothing is locked.
#pragma once

#include "Platform/MsXml.h"

class ICustomValidatorFactory;
class ITextResource;
class IUIController;
class IValidator;

class CValidatorFactory
{
public:
    static CValidatorFactory& GetInstance();

    // Null is ignored.
    void SetCustomValidatorFactory(ICustomValidatorFactory* factory);
    // A new validator for the element's "./Validator" child, or null (no
    // child, an unknown type without a custom factory, range texts that do
    // not convert, an XML error). Its refusal messages come from
    // `textResource` (none without one), which must outlive it. The caller
    // owns the result.
    IValidator* CreateValidator(IXMLDOMNodePtr element, ITextResource* textResource);
    // The same for a control of `controller` (may be null): the messages
    // come from that controller's text resource.
    IValidator* CreateControlValidator(IXMLDOMNodePtr element, IUIController* controller);

private:
    CValidatorFactory() = default;

    ICustomValidatorFactory* m_customFactory = nullptr;
};
