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
std::shared_ptr<const CNumericOptions> FormatOptions(bool isUnsigned)
{
    static const std::shared_ptr<const CNumericOptions> unsignedFormat = [] {
        auto options = std::make_shared<CNumericOptions>();
        options->m_displayFormat = _bstr_t(u"%u");
        return options;
    }();
    static const std::shared_ptr<const CNumericOptions> signedFormat = [] {
        auto options = std::make_shared<CNumericOptions>();
        options->m_displayFormat = _bstr_t(u"%d");
        return options;
    }();
    return isUnsigned ? unsignedFormat : signedFormat;
}
} // namespace

CParameterFactory::CParameterFactory(IVirtualMemory* memory, ICommonServices* commonServices)
    : m_pMemory(memory), m_pCommonServices(commonServices)
{
}

void CParameterFactory::EnterName(ULONG id, const _bstr_t& name)
{
    if (m_pCommonServices != nullptr)
        m_pCommonServices->GetNameLookup()->AddName(id, name.length() != 0 ? name : _bstr_t(u""));
}

CNumericParameter* CParameterFactory::CreateNumericParameter(ULONG id, const _bstr_t& name, ULONG typeCode)
{
    CNumericParameter* parameter = nullptr;
    switch (typeCode)
    {
    case EUInt8: parameter = new CUInt8Parameter(id, name, m_pMemory); break;
    case EUInt16: parameter = new CUInt16Parameter(id, name, m_pMemory); break;
    case EUInt24: parameter = new CUInt24Parameter(id, name, m_pMemory); break;
    case EUInt32: parameter = new CUInt32Parameter(id, name, m_pMemory); break;
    case EInt8: parameter = new CInt8Parameter(id, name, m_pMemory); break;
    case EInt16: parameter = new CInt16Parameter(id, name, m_pMemory); break;
    case EInt24: parameter = new CInt24Parameter(id, name, m_pMemory); break;
    case EInt32: parameter = new CInt32Parameter(id, name, m_pMemory); break;
    case EFloat: parameter = new CFloatParameter(id, name, m_pMemory); break;
    case EDouble: parameter = new CDoubleParameter(id, name, m_pMemory); break;
    default: return nullptr;
    }
    m_pMemory->RegisterParameter(parameter, id);
    if (typeCode <= EInt32)
        parameter->ShareOptions(FormatOptions(typeCode <= EUInt32));
    if (name.length() != 0)
        EnterName(id, name);
    return parameter;
}

CEnumParameter* CParameterFactory::CreateEnumParameter(ULONG id, const _bstr_t& name, ULONG typeCode)
{
    CEnumParameter* parameter = nullptr;
    switch (typeCode)
    {
    case EEnum8: parameter = new CEnum8Parameter(id, name, m_pMemory); break;
    case EEnum16: parameter = new CEnum16Parameter(id, name, m_pMemory); break;
    case EEnum24: parameter = new CEnum24Parameter(id, name, m_pMemory); break;
    case EEnum32: parameter = new CEnum32Parameter(id, name, m_pMemory); break;
    default: return nullptr;
    }
    m_pMemory->RegisterParameter(parameter, id);
    EnterName(id, name);
    return parameter;
}

CBitEnumParameter* CParameterFactory::CreateBitEnumParameter(ULONG id, const _bstr_t& name, ULONG typeCode)
{
    CBitEnumParameter* parameter = nullptr;
    switch (typeCode)
    {
    case EBitEnum8: parameter = new CBitEnum8Parameter(id, name, m_pMemory); break;
    case EBitEnum16: parameter = new CBitEnum16Parameter(id, name, m_pMemory); break;
    case EBitEnum24: parameter = new CBitEnum24Parameter(id, name, m_pMemory); break;
    case EBitEnum32: parameter = new CBitEnum32Parameter(id, name, m_pMemory); break;
    default: return nullptr;
    }
    m_pMemory->RegisterParameter(parameter, id);
    EnterName(id, name);
    return parameter;
}

CStringParameter* CParameterFactory::CreateStringParameter(ULONG id, const _bstr_t& name, ULONG typeCode,
                                                           LONG length)
{
    CStringParameter* parameter = nullptr;
    switch (typeCode)
    {
    case EPackedAscii: parameter = new CStringPackedAsciiParameter(id, name, m_pMemory, length); break;
    case EAscii: parameter = new CStringAsciiParameter(id, name, m_pMemory, length); break;
    case EBitString: parameter = new CStringBitStringParameter(id, name, m_pMemory, length); break;
    default: return nullptr;
    }
    m_pMemory->RegisterParameter(parameter, id);
    if (auto* registered = dynamic_cast<CPrimitiveParameter*>(m_pMemory->GetParameter(id)))
        registered->ResetToDefault();
    EnterName(id, name);
    return parameter;
}

CDateParameter* CParameterFactory::CreateDateParameter(ULONG id, const _bstr_t& name)
{
    auto* parameter = new CDateParameter(id, name, m_pMemory);
    m_pMemory->RegisterParameter(parameter, id);
    if (auto* registered = dynamic_cast<CPrimitiveParameter*>(m_pMemory->GetParameter(id)))
        registered->ResetToDefault();
    EnterName(id, name);
    return parameter;
}

CHARTIndexArray* CParameterFactory::CreateHARTIndexArray(ULONG id, const _bstr_t& name)
{
    auto* array = new CHARTIndexArray(name, id, m_pMemory);
    m_pMemory->RegisterParameter(array, id);
    EnterName(id, name);
    return array;
}

CStandardCollectionParameter* CParameterFactory::CreateStandardCollection(ULONG id, const _bstr_t& name)
{
    auto* collection = new CStandardCollectionParameter(name, id, m_pMemory, EReferenceStruct);
    m_pMemory->RegisterParameter(collection, id);
    EnterName(id, name);
    return collection;
}
