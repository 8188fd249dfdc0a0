// CParameterFactory: the one way parameters come into being. Given an id, a
// name and a type code it constructs the class of the code over the target
// memory (which places the value at the end of the memory's buffer),
// registers it in the memory, does the family's set-up (display format "%u"
// or "%d" for integers; strings and the date reset to their default) and
// enters the name in the name lookup of the common services (when given).
//
// What never changes about a parameter (its id, name and texts) is one
// description block (ParameterBase.h): made here for each parameter, or
// given by a description that shares one block per parameter among its
// memories.
//
// Type codes: 10-13 unsigned, 18-21 signed integers (1, 2, 3, 4 bytes), 50
// float, 51 double, 60-63 enumerations, 70-73 bit enumerations, 80 packed
// ASCII, 81 ASCII, 82 bit string, 90 date.
//
// Room: a description that builds the same parameters into many memories
// knows how many bytes their objects take and may give the factory one block
// (CParameterRoom, owned by the memory) to make them in, one after the other,
// instead of an allocation each; what does not fit is made with new. The
// memory ends the objects in its room and frees the block after the last.
//
// Lives on: the initializing thread; created on the stack, owns nothing.
//
// Failure behaviour: a type code that an operation does not handle gives
// null and changes nothing; construction failures (a packed-ASCII length not
// a multiple of 4, std::bad_alloc) pass through (a failed construction in the
// room leaves its bytes unused).
#pragma once

#include "DeviceModel/Parameters/ParameterBase.h"
#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

class CBitEnumParameter;
class CDateParameter;
class CEnumParameter;
class CHARTIndexArray;
class CNumericParameter;
class CStandardCollectionParameter;
class CStringParameter;
class ICommonServices;
class IVirtualMemory;

// One block of bytes that parameter objects are made in, in order. A room of
// size 0 hands out nothing but counts what was asked of it (Used): the size
// a room for the same parameters needs.
class CParameterRoom
{
public:
    explicit CParameterRoom(std::size_t size);
    ~CParameterRoom();
    CParameterRoom(const CParameterRoom&) = delete;
    CParameterRoom& operator=(const CParameterRoom&) = delete;

    // Room for an object of the size and alignment, or null when it does not fit.
    void* Take(std::size_t size, std::size_t alignment);
    // The object lies in the block.
    bool Holds(const void* object) const
    {
        const auto* at = static_cast<const unsigned char*>(object);
        return at >= m_pBlock && at < m_pBlock + m_size;
    }
    // The bytes handed out (or asked for, in a counting room) so far.
    std::size_t Used() const { return m_used; }

    // The room made before this one for the same owner (kept with it).
    std::unique_ptr<CParameterRoom> m_pEarlier;

private:
    unsigned char* m_pBlock;
    std::size_t m_size;
    std::size_t m_used = 0;
};

class CParameterFactory
{
public:
    // The memory and the services are not owned; services may be null.
    CParameterFactory(IVirtualMemory* memory, ICommonServices* commonServices);
    virtual ~CParameterFactory() = default;

    // Makes the parameters from now on in the room (not owned: the memory's
    // own, or a counting room); null: each with new.
    void UseRoom(CParameterRoom* room) { m_pRoom = room; }

    // Each parameter gets a description block of its own with the id and
    // the name. An empty name is registered but not entered in the name
    // lookup.
    CNumericParameter* CreateNumericParameter(ULONG id, const _bstr_t& name, ULONG typeCode);
    CEnumParameter* CreateEnumParameter(ULONG id, const _bstr_t& name, ULONG typeCode);
    CBitEnumParameter* CreateBitEnumParameter(ULONG id, const _bstr_t& name, ULONG typeCode);
    CStringParameter* CreateStringParameter(ULONG id, const _bstr_t& name, ULONG typeCode, LONG length);
    CDateParameter* CreateDateParameter(ULONG id, const _bstr_t& name);
    CHARTIndexArray* CreateHARTIndexArray(ULONG id, const _bstr_t& name);
    CStandardCollectionParameter* CreateStandardCollection(ULONG id, const _bstr_t& name);

    // The same over a description block that the caller may share among
    // many memories (its id and name; its label, help and unit keys are the
    // parameter's from the start). A null description gives null.
    CNumericParameter* CreateNumericParameter(const CParameterDescriptionRef& description, ULONG typeCode);
    CEnumParameter* CreateEnumParameter(const CParameterDescriptionRef& description, ULONG typeCode);
    CBitEnumParameter* CreateBitEnumParameter(const CParameterDescriptionRef& description, ULONG typeCode);
    CStringParameter* CreateStringParameter(const CParameterDescriptionRef& description, ULONG typeCode,
                                            LONG length);
    CDateParameter* CreateDateParameter(const CParameterDescriptionRef& description);
    CHARTIndexArray* CreateHARTIndexArray(const CParameterDescriptionRef& description);
    CStandardCollectionParameter* CreateStandardCollection(const CParameterDescriptionRef& description);

private:
    void EnterName(ULONG id, const _bstr_t& name);
    // The object in the room when it fits there, else with new.
    template <class T, class... TArgs>
    T* Make(TArgs&&... args)
    {
        if (m_pRoom != nullptr)
            if (void* place = m_pRoom->Take(sizeof(T), alignof(T)))
                return ::new (place) T(std::forward<TArgs>(args)...);
        return new T(std::forward<TArgs>(args)...);
    }

    IVirtualMemory* m_pMemory;
    ICommonServices* m_pCommonServices;
    CParameterRoom* m_pRoom = nullptr;
};
