// Turns the "Validator" child of a control data or layout element into a
// validator. One instance per control library, reached through GetInstance.
//
// Lives on: the control library's user-interface thread; nothing is locked.
#pragma once

#include "Platform/MsXml.h"

#include <vector>

class ICustomValidatorFactory;
class ITextResource;
class IValidator;

class CValidatorFactory
{
public:
    static CValidatorFactory& GetInstance();

    // Null is ignored. Validators take the text resource at their creation.
    void SetTextResource(ITextResource* textResource);
    // Removes `textResource` when a control that set it goes, so that
    // validators made later for another control of the library never get a
    // text resource that is gone: the one set before it comes back.
    void ResetTextResource(ITextResource* textResource);
    ITextResource* GetTextResource() const;
    // Null is ignored.
    void SetCustomValidatorFactory(ICustomValidatorFactory* factory);
    // A new validator for the element's "./Validator" child, or null (no
    // child, an unknown type without a custom factory, range texts that do
    // not convert, an XML error). The caller owns the result.
    IValidator* CreateValidator(IXMLDOMNodePtr element);

private:
    CValidatorFactory() = default;

    ICustomValidatorFactory* m_customFactory = nullptr;
    ITextResource* m_textResource = nullptr;
    std::vector<ITextResource*> m_earlierTextResources;
};
