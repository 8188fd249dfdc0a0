/*
 * Builds parameter objects over one memory and hands out the bytes they are made in. An overload
 * taking an id and a name wraps them in a new description block and calls the overload taking a
 * block, where the work is done: choose the class by type code, make the object through Make,
 * register it, do the family's set-up and enter the name. Make asks the room for space first and
 * falls back to new when Take gives null. The order matters, because the reset of strings and
 * dates looks the parameter up in the memory and so needs it registered.
 */
#include "DeviceModel/Parameters/ParameterFactory.h"

#include "DeviceModel/Parameters/DateParameter.h"
#include "DeviceModel/Parameters/EnumParameters.h"
#include "DeviceModel/Parameters/HARTIndexArray.h"
#include "DeviceModel/Parameters/ICommonServices.h"
#include "DeviceModel/Parameters/INameLookup.h"
#include "DeviceModel/Parameters/NumericParameters.h"
#include "DeviceModel/Parameters/StandardCollectionParameter.h"
#include "DeviceModel/Parameters/StringParameters.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Contracts/ParameterTypes.h"

#include <memory>

namespace
{
// The integer parameters' display formats, shared by every parameter the
// factory makes (a later change gives a parameter options of its own).
CSharedRef<CNumericOptions> FormatOptions(bool isUnsigned)
{
    // Function-local statics are built once, at the first call, and the language makes that safe
    // between threads. Later calls hand out another reference to the same block, so a description
    // with hundreds of integer parameters holds two option blocks for their formats rather than
    // one each.
    static const CSharedRef<CNumericOptions> unsignedFormat = [] {
        auto options = std::make_unique<CNumericOptions>();
        options->m_displayFormat = _bstr_t(u"%u");
        return ShareBlock(std::move(options));
    }();
    static const CSharedRef<CNumericOptions> signedFormat = [] {
        auto options = std::make_unique<CNumericOptions>();
        options->m_displayFormat = _bstr_t(u"%d");
        return ShareBlock(std::move(options));
    }();
    return isUnsigned ? unsignedFormat : signedFormat;
}
} // namespace

// Size 0 allocates nothing, and the null block is what marks a counting room for Take. Otherwise
// the bytes are raw: no object exists in them until Make constructs one there.
CParameterRoom::CParameterRoom(std::size_t size)
    : m_pBlock(size != 0 ? static_cast<unsigned char*>(::operator new(size)) : nullptr), m_size(size)
{
}

// Gives back the bytes without running any destructor, so the objects made in the room must have
// been ended before. For a counting room the pointer is null, which operator delete accepts.
CParameterRoom::~CParameterRoom()
{
    ::operator delete(m_pBlock);
}

void* CParameterRoom::Take(std::size_t size, std::size_t alignment)
{
    // Rounds the next free offset up to a multiple of the alignment: with 13 bytes used and
    // alignment 8, (13 + 7) / 8 * 8 gives 16, and 3 bytes stay as padding. With 16 used it stays
    // 16.
    const std::size_t at = (m_used + alignment - 1) / alignment * alignment;
    // The block comes from plain operator new, which aligns its start only up to the default
    // alignment. For a stricter type an aligned offset would not give an aligned address, so it is
    // refused and Make uses new.
    if (alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__ || at + size > m_size)
    {
        // A counting room (or a full one) counts what a room would need.
        if (m_pBlock == nullptr)
            m_used = at + size;
        // A room with a block keeps m_used as it was on a refusal, so a smaller object asked for
        // later may still fit in the rest.
        return nullptr;
    }
    m_used = at + size;
    return m_pBlock + at;
}

CParameterFactory::CParameterFactory(IVirtualMemory* memory, ICommonServices* commonServices)
    : m_pMemory(memory), m_pCommonServices(commonServices)
{
}

void CParameterFactory::EnterName(ULONG id, const _bstr_t& name)
{
    // Without common services no name is entered and the parameter is still complete. The length
    // is 0 for a null _bstr_t as well as for an empty one, so the lookup receives an empty text in
    // both cases.
    if (m_pCommonServices != nullptr)
        m_pCommonServices->GetNameLookup()->AddName(id, name.length() != 0 ? name : _bstr_t(u""));
}

CNumericParameter* CParameterFactory::CreateNumericParameter(ULONG id, const _bstr_t& name, ULONG typeCode)
{
    // The temporary reference lives until the call returns; by then the parameter holds its own
    // reference, which keeps the block alive.
    return CreateNumericParameter(DescribeParameter(id, name), typeCode);
}

CEnumParameter* CParameterFactory::CreateEnumParameter(ULONG id, const _bstr_t& name, ULONG typeCode)
{
    return CreateEnumParameter(DescribeParameter(id, name), typeCode);
}

CBitEnumParameter* CParameterFactory::CreateBitEnumParameter(ULONG id, const _bstr_t& name, ULONG typeCode)
{
    return CreateBitEnumParameter(DescribeParameter(id, name), typeCode);
}

CStringParameter* CParameterFactory::CreateStringParameter(ULONG id, const _bstr_t& name, ULONG typeCode,
                                                           LONG length)
{
    return CreateStringParameter(DescribeParameter(id, name), typeCode, length);
}

CDateParameter* CParameterFactory::CreateDateParameter(ULONG id, const _bstr_t& name)
{
    return CreateDateParameter(DescribeParameter(id, name));
}

CHARTIndexArray* CParameterFactory::CreateHARTIndexArray(ULONG id, const _bstr_t& name)
{
    return CreateHARTIndexArray(DescribeParameter(id, name));
}

CStandardCollectionParameter* CParameterFactory::CreateStandardCollection(ULONG id, const _bstr_t& name)
{
    return CreateStandardCollection(DescribeParameter(id, name));
}

CNumericParameter* CParameterFactory::CreateNumericParameter(const CParameterDescriptionRef& description,
                                                             ULONG typeCode)
{
    if (!description)
        return nullptr;
    const ULONG id = description->id;
    // A reference into the block, not a copy; it stays valid because the caller's description is
    // held throughout the call.
    const _bstr_t& name = description->name;
    CNumericParameter* parameter = nullptr;
    switch (typeCode)
    {
    case EUInt8: parameter = Make<CUInt8Parameter>(description, m_pMemory); break;
    case EUInt16: parameter = Make<CUInt16Parameter>(description, m_pMemory); break;
    case EUInt24: parameter = Make<CUInt24Parameter>(description, m_pMemory); break;
    case EUInt32: parameter = Make<CUInt32Parameter>(description, m_pMemory); break;
    case EInt8: parameter = Make<CInt8Parameter>(description, m_pMemory); break;
    case EInt16: parameter = Make<CInt16Parameter>(description, m_pMemory); break;
    case EInt24: parameter = Make<CInt24Parameter>(description, m_pMemory); break;
    case EInt32: parameter = Make<CInt32Parameter>(description, m_pMemory); break;
    case EFloat: parameter = Make<CFloatParameter>(description, m_pMemory); break;
    case EDouble: parameter = Make<CDoubleParameter>(description, m_pMemory); break;
    // An unhandled code leaves before anything is made or registered, so the memory, the room and
    // the name lookup stay as they were.
    default: return nullptr;
    }
    m_pMemory->RegisterParameter(parameter, id);
    // The switch has already refused unknown codes, so the two comparisons suffice. Code 13
    // (EUInt32) passes both and gets "%u"; 18 (EInt8) passes only the first and gets "%d"; 50
    // (EFloat) passes neither and keeps the options it was constructed with.
    if (typeCode <= EInt32)
        parameter->ShareOptions(FormatOptions(typeCode <= EUInt32));
    // An empty name is held back here, since EnterName itself would enter it as an empty text.
    if (name.length() != 0)
        EnterName(id, name);
    return parameter;
}

CEnumParameter* CParameterFactory::CreateEnumParameter(const CParameterDescriptionRef& description, ULONG typeCode)
{
    if (!description)
        return nullptr;
    const ULONG id = description->id;
    const _bstr_t& name = description->name;
    CEnumParameter* parameter = nullptr;
    switch (typeCode)
    {
    case EEnum8: parameter = Make<CEnum8Parameter>(description, m_pMemory); break;
    case EEnum16: parameter = Make<CEnum16Parameter>(description, m_pMemory); break;
    case EEnum24: parameter = Make<CEnum24Parameter>(description, m_pMemory); break;
    case EEnum32: parameter = Make<CEnum32Parameter>(description, m_pMemory); break;
    default: return nullptr;
    }
    m_pMemory->RegisterParameter(parameter, id);
    EnterName(id, name);
    return parameter;
}

CBitEnumParameter* CParameterFactory::CreateBitEnumParameter(const CParameterDescriptionRef& description,
                                                             ULONG typeCode)
{
    if (!description)
        return nullptr;
    const ULONG id = description->id;
    const _bstr_t& name = description->name;
    CBitEnumParameter* parameter = nullptr;
    switch (typeCode)
    {
    case EBitEnum8: parameter = Make<CBitEnum8Parameter>(description, m_pMemory); break;
    case EBitEnum16: parameter = Make<CBitEnum16Parameter>(description, m_pMemory); break;
    case EBitEnum24: parameter = Make<CBitEnum24Parameter>(description, m_pMemory); break;
    case EBitEnum32: parameter = Make<CBitEnum32Parameter>(description, m_pMemory); break;
    default: return nullptr;
    }
    m_pMemory->RegisterParameter(parameter, id);
    EnterName(id, name);
    return parameter;
}

CStringParameter* CParameterFactory::CreateStringParameter(const CParameterDescriptionRef& description,
                                                           ULONG typeCode, LONG length)
{
    if (!description)
        return nullptr;
    const ULONG id = description->id;
    const _bstr_t& name = description->name;
    CStringParameter* parameter = nullptr;
    switch (typeCode)
    {
    case EPackedAscii: parameter = Make<CStringPackedAsciiParameter>(description, m_pMemory, length); break;
    case EAscii: parameter = Make<CStringAsciiParameter>(description, m_pMemory, length); break;
    case EBitString: parameter = Make<CStringBitStringParameter>(description, m_pMemory, length); break;
    default: return nullptr;
    }
    m_pMemory->RegisterParameter(parameter, id);
    // The reset goes to the object that the memory answers for the id, so it has to follow the
    // registration. When that answer is null or not a primitive parameter, the cast gives null and
    // the reset is skipped, while the name is still entered and the new parameter returned.
    if (auto* registered = dynamic_cast<CPrimitiveParameter*>(m_pMemory->GetParameter(id)))
        registered->ResetToDefault();
    EnterName(id, name);
    return parameter;
}

CDateParameter* CParameterFactory::CreateDateParameter(const CParameterDescriptionRef& description)
{
    if (!description)
        return nullptr;
    const ULONG id = description->id;
    const _bstr_t& name = description->name;
    auto* parameter = Make<CDateParameter>(description, m_pMemory);
    m_pMemory->RegisterParameter(parameter, id);
    // Reset through the memory's own answer for the id, after registering, as for strings.
    if (auto* registered = dynamic_cast<CPrimitiveParameter*>(m_pMemory->GetParameter(id)))
        registered->ResetToDefault();
    EnterName(id, name);
    return parameter;
}

CHARTIndexArray* CParameterFactory::CreateHARTIndexArray(const CParameterDescriptionRef& description)
{
    if (!description)
        return nullptr;
    const ULONG id = description->id;
    const _bstr_t& name = description->name;
    auto* array = Make<CHARTIndexArray>(description, m_pMemory);
    m_pMemory->RegisterParameter(array, id);
    EnterName(id, name);
    return array;
}

CStandardCollectionParameter* CParameterFactory::CreateStandardCollection(
    const CParameterDescriptionRef& description)
{
    if (!description)
        return nullptr;
    const ULONG id = description->id;
    const _bstr_t& name = description->name;
    // A collection has no type code to choose from, so the constructor always receives
    // EReferenceStruct.
    auto* collection = Make<CStandardCollectionParameter>(description, m_pMemory, EReferenceStruct);
    m_pMemory->RegisterParameter(collection, id);
    EnterName(id, name);
    return collection;
}
