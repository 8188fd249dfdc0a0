// A parameter of a parameter memory, as the DTM object sees it.
//
// Every parameter answers IParameter; a primitive parameter (one value of a
// type code) also answers IPrimitiveParameter, found with dynamic_cast:
// only primitive parameters have a value wrapper and post-edit actions.
//
// Lives on: the thread that uses the memory; the parameter model guards its
// values itself.
#pragma once

#include "Platform/WinTypes.h"

// The value of a primitive parameter in its memory's current buffer.
class IValueWrapper
{
public:
    virtual ~IValueWrapper() = default;

    // Unsigned 8-bit setter. Compares with the current value; when it
    // differs, writes the byte into the memory's current buffer and notifies
    // the memory's observers of the change; an equal value changes nothing.
    // `index` is not read by this setter (callers pass 0xFFFF).
    virtual void SetValue(BYTE value, ULONG index) = 0;
};

// The actions that the device description attaches to a parameter.
class IParameterAction
{
public:
    virtual ~IParameterAction() = default;

    // The method id of the parameter's post-edit action; 0 when it has none.
    virtual ULONG GetPostEditAction() = 0;
};

class IParameter
{
public:
    virtual ~IParameter() = default;

    virtual ULONG GetId() = 0;
};

class IPrimitiveParameter : public IParameter, public IParameterAction
{
public:
    // The wrapper of the parameter's value (owned by the parameter).
    virtual IValueWrapper& GetValueWrapper() = 0;
};
