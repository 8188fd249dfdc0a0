// The byte view of a parameter that the HART command assembly uses.
//
// Failure behaviour: parameters without a value of their own (index arrays,
// collections) throw a std::exception with the translated
// "DATATYPE_UNSUPPORTED_OPERATION" from SetData and GetData.
#pragma once

#include "Platform/WinTypes.h"

class ITransmittable
{
public:
    virtual ~ITransmittable() = default;

    // Writes the bytes as a value from the device; see CPrimitiveParameter::SetData.
    virtual bool SetData(const BYTE* data) = 0;
    // The value's byte count.
    virtual ULONG GetSize() = 0;
    // The value's bytes in the memory's main buffer.
    virtual const BYTE* GetData() = 0;
};
