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
    case 10: parameter = new CUInt8Parameter(id, name, m_pMemory); break;
    case 11: parameter = new CUInt16Parameter(id, name, m_pMemory); break;
    case 12: parameter = new CUInt24Parameter(id, name, m_pMemory); break;
    case 13: parameter = new CUInt32Parameter(id, name, m_pMemory); break;
    case 18: parameter = new CInt8Parameter(id, name, m_pMemory); break;
    case 19: parameter = new CInt16Parameter(id, name, m_pMemory); break;
    case 20: parameter = new CInt24Parameter(id, name, m_pMemory); break;
    case 21: parameter = new CInt32Parameter(id, name, m_pMemory); break;
    case 50: parameter = new CFloatParameter(id, name, m_pMemory); break;
    case 51: parameter = new CDoubleParameter(id, name, m_pMemory); break;
    default: return nullptr;
    }
    m_pMemory->RegisterParameter(parameter, id);
    if (typeCode <= 13)
        parameter->SetDisplayFormat(_bstr_t(u"%u"));
    else if (typeCode <= 21)
        parameter->SetDisplayFormat(_bstr_t(u"%d"));
    if (name.length() != 0)
        EnterName(id, name);
    return parameter;
}

CEnumParameter* CParameterFactory::CreateEnumParameter(ULONG id, const _bstr_t& name, ULONG typeCode)
{
    CEnumParameter* parameter = nullptr;
    switch (typeCode)
    {
    case 60: parameter = new CEnum8Parameter(id, name, m_pMemory); break;
    case 61: parameter = new CEnum16Parameter(id, name, m_pMemory); break;
    case 62: parameter = new CEnum24Parameter(id, name, m_pMemory); break;
    case 63: parameter = new CEnum32Parameter(id, name, m_pMemory); break;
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
    case 70: parameter = new CBitEnum8Parameter(id, name, m_pMemory); break;
    case 71: parameter = new CBitEnum16Parameter(id, name, m_pMemory); break;
    case 72: parameter = new CBitEnum24Parameter(id, name, m_pMemory); break;
    case 73: parameter = new CBitEnum32Parameter(id, name, m_pMemory); break;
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
    case 80: parameter = new CStringPackedAsciiParameter(id, name, m_pMemory, length); break;
    case 81: parameter = new CStringAsciiParameter(id, name, m_pMemory, length); break;
    case 82: parameter = new CStringBitStringParameter(id, name, m_pMemory, length); break;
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
    auto* collection = new CStandardCollectionParameter(name, id, m_pMemory, 4);
    m_pMemory->RegisterParameter(collection, id);
    EnterName(id, name);
    return collection;
}
