// A replaceable factory for validator types that CValidatorFactory does not
// know. The system installs none.
#pragma once

#include "Platform/MsXml.h"

class IValidator;

class ICustomValidatorFactory
{
public:
    virtual ~ICustomValidatorFactory() = default;
    // `element` is the element that holds the "Validator" child. The caller
    // owns the result.
    virtual IValidator* CreateValidator(IXMLDOMNodePtr element) = 0;
};
