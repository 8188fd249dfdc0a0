// CParameterFactory: the one way parameters come into being. Given an id, a
// name and a type code it constructs the class of the code over the target
// memory (which places the value at the end of the memory's buffer),
// registers it in the memory, does the family's set-up (display format "%u"
// or "%d" for integers; strings and the date reset to their default) and
// enters the name in the name lookup of the common services (when given).
//
// Type codes: 10-13 unsigned, 18-21 signed integers (1, 2, 3, 4 bytes), 50
// float, 51 double, 60-63 enumerations, 70-73 bit enumerations, 80 packed
// ASCII, 81 ASCII, 82 bit string, 90 date.
//
// Lives on: the initializing thread; created on the stack, owns nothing.
//
// Failure behaviour: a type code that an operation does not handle gives
// null and changes nothing; construction failures (a packed-ASCII length not
// a multiple of 4, std::bad_alloc) pass through.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class CBitEnumParameter;
class CDateParameter;
class CEnumParameter;
class CHARTIndexArray;
class CNumericParameter;
class CStandardCollectionParameter;
class CStringParameter;
class ICommonServices;
class IVirtualMemory;

class CParameterFactory
{
public:
    // The memory and the services are not owned; services may be null.
    CParameterFactory(IVirtualMemory* memory, ICommonServices* commonServices);
    virtual ~CParameterFactory() = default;

    // An empty name is registered but not entered in the name lookup.
    CNumericParameter* CreateNumericParameter(ULONG id, const _bstr_t& name, ULONG typeCode);
    CEnumParameter* CreateEnumParameter(ULONG id, const _bstr_t& name, ULONG typeCode);
    CBitEnumParameter* CreateBitEnumParameter(ULONG id, const _bstr_t& name, ULONG typeCode);
    CStringParameter* CreateStringParameter(ULONG id, const _bstr_t& name, ULONG typeCode, LONG length);
    CDateParameter* CreateDateParameter(ULONG id, const _bstr_t& name);
    CHARTIndexArray* CreateHARTIndexArray(ULONG id, const _bstr_t& name);
    CStandardCollectionParameter* CreateStandardCollection(ULONG id, const _bstr_t& name);

private:
    void EnterName(ULONG id, const _bstr_t& name);

    IVirtualMemory* m_pMemory;
    ICommonServices* m_pCommonServices;
};
