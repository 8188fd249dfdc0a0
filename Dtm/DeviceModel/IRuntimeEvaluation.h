// Access to the value wrapper of a parameter.
//
// Failure behaviour: parameters without a value of their own throw a
// std::exception with the translated "DATATYPE_UNSUPPORTED_OPERATION".
#pragma once

class IValueWrapper;

class IRuntimeEvaluation
{
public:
    virtual ~IRuntimeEvaluation() = default;

    // The wrapper, owned by the parameter.
    virtual IValueWrapper* GetValueWrapper() = 0;
};
