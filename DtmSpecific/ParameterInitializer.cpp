#include "DtmSpecific/ParameterInitializer.h"

#include "DeviceModel/Parameters/DateParameter.h"
#include "DeviceModel/Parameters/EnumParameters.h"
#include "DeviceModel/Parameters/HARTIndexArray.h"
#include "DeviceModel/Parameters/IParameterRooms.h"
#include "DeviceModel/Parameters/NumericParameter.h"
#include "DeviceModel/Parameters/ParameterFactory.h"
#include "Common/SharedText.h"
#include "DeviceModel/Parameters/StandardCollectionParameter.h"
#include "DeviceModel/Parameters/StringParameters.h"
#include "DeviceModel/Parameters/VirtualMemory.h"
#include "DtmSpecific/DictionaryTable.h"
#include "DtmSpecific/InitializerFailure.h"
#include "DtmSpecific/SharedDescription.h"
#include "DtmSpecific/TableText.h"
#include "Framework/BinaryBuffer.h"
#include "Framework/CatchChain.h"
#include "Framework/Threading/AutoLock.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using namespace kr70::transmitter;

[[noreturn]] void Fail(const char* what, std::uint32_t id)
{
    throw std::runtime_error(std::string(what) + " " + std::to_string(id));
}

// The object the factory made (and registered under the id); a null one is a
// failure of the dictionary, not a null to walk on.
template <class T>
T& Made(T* parameter, std::uint32_t id)
{
    if (parameter == nullptr)
        Fail("Parameter was not created:", id);
    return *parameter;
}

// The parameter the factory made for a row, as the classes the settings
// need (null where it is not of that class).
struct Created
{
    CPrimitiveParameter* parameter = nullptr;
    CNumericParameter* numeric = nullptr;
    CEnumParameter* enumeration = nullptr;
    CBitEnumParameter* bitEnumeration = nullptr;
};

Created Create(CParameterFactory& factory, const PrimitiveParameter& row, const CSharedDescription::Parameter& shared)
{
    const CParameterDescriptionRef& description = shared.description;
    Created created;
    switch (shared.kind)
    {
    case CreationKind::Numeric:
        created.numeric = factory.CreateNumericParameter(description, row.typeCode);
        created.parameter = created.numeric;
        break;
    case CreationKind::Enumeration:
        created.enumeration = factory.CreateEnumParameter(description, EEnum8);
        created.parameter = created.enumeration;
        break;
    case CreationKind::BitEnumeration:
        created.bitEnumeration = factory.CreateBitEnumParameter(description, EBitEnum8);
        created.parameter = created.bitEnumeration;
        break;
    case CreationKind::String:
        created.parameter = factory.CreateStringParameter(description, row.typeCode, static_cast<LONG>(row.length));
        break;
    case CreationKind::Date:
        created.parameter = factory.CreateDateParameter(description);
        break;
    case CreationKind::Unsupported:
        break;
    }
    // (The factory registers what it makes under the id: the memory holds
    // this object, whatever it held under the id before.)
    if (created.parameter == nullptr)
        Fail("No parameter class for the type code of parameter", row.id);
    return created;
}

// The entries are the process's shared list, the same the walk of the rows
// would add one by one.
void AddEntries(const Created& created, const PrimitiveParameter& row, const CSharedDescription::Parameter& shared)
{
    if (row.entries.empty())
        return;
    if (created.enumeration != nullptr)
        created.enumeration->ShareEntries(shared.entries);
    else if (created.bitEnumeration != nullptr)
        created.bitEnumeration->ShareEntries(shared.entries);
    else
        Fail("Entries given for a parameter that is no enumeration:", row.id);
}

// What the row's parameter is reset with: its entries, the format and the
// default the walk would set (shared: the default is stored before the range
// and the factor exist, as the walk stores it).
void PrepareDefault(const Created& created, const PrimitiveParameter& row, const CSharedDescription::Parameter& shared)
{
    CNumericParameter* numeric = created.numeric;
    if (row.numeric.has_value() && numeric == nullptr)
        Fail("Numeric settings given for a parameter that is not numeric:", row.id);
    if (numeric != nullptr && !shared.options)
        Fail("No numeric settings for the numeric parameter", row.id);

    AddEntries(created, row, shared);
    if (numeric != nullptr)
        numeric->ShareOptions(shared.defaultOptions);
    if (row.enumDefault.has_value())
    {
        if (created.enumeration == nullptr)
            Fail("Enumeration default given for a parameter that is no enumeration:", row.id);
        created.enumeration->SetDefaultValue(static_cast<LONG>(*row.enumDefault));
    }
}

// The settings after the reset to the default.
void ApplySettings(IVirtualMemory& memory, const Created& created, const PrimitiveParameter& row,
                   const CSharedDescription::Parameter& shared)
{
    CPrimitiveParameter& parameter = *created.parameter;
    CNumericParameter* numeric = created.numeric;

    if (row.unitText.empty() && row.unitParameter.has_value())
        parameter.SetUnitParameter(&PrimitiveParameterOf(memory, *row.unitParameter));

    // The range [minimum, maximum] and the factor.
    if (numeric != nullptr)
        numeric->ShareOptions(shared.options);

    if (row.dynamic)
        parameter.SetDynamic(true);
    if (row.signalType != SignalType::Undefined)
        parameter.SetSignalType(static_cast<LONG>(row.signalType));

    parameter.SetVisible(true);
    parameter.SetHandling(row.access);
}

void SetAction(CPrimitiveParameter& parameter, const MethodAction& action, void* runner)
{
    const ULONG method = action.methodId;
    switch (action.kind)
    {
    case ActionKind::PreEdit:
        parameter.SetPreEditAction(method, static_cast<IOperations*>(runner));
        break;
    case ActionKind::PostEdit:
        parameter.SetPostEditAction(method, static_cast<IOperations*>(runner));
        break;
    case ActionKind::PreRead:
        parameter.SetPreReadAction(method);
        break;
    case ActionKind::PreWrite:
        parameter.SetPreWriteAction(method);
        break;
    case ActionKind::PostRead:
        parameter.SetPostReadAction(method);
        break;
    case ActionKind::PostWrite:
        parameter.SetPostWriteAction(method);
        break;
    }
}

// The members of each collection, in the table's order: made once per
// process (as the collection's AddMember of each would make them), shared by
// every memory.
const std::vector<std::shared_ptr<const CStandardCollectionParameter::Members>>& CollectionMembers()
{
    static const std::vector<std::shared_ptr<const CStandardCollectionParameter::Members>> tables = [] {
        std::vector<std::shared_ptr<const CStandardCollectionParameter::Members>> made;
        made.reserve(Collections().size());
        for (const Collection& row : Collections())
        {
            auto members = std::make_shared<CStandardCollectionParameter::Members>();
            for (const CollectionMember& member : row.members)
                CStandardCollectionParameter::AddTo(*members, member.memberId, member.parameterId, EmptyText(),
                                                    EmptyText());
            made.push_back(std::move(members));
        }
        return made;
    }();
    return tables;
}

// The elements of each index array, in the table's order: made once per
// process (as the array's AddElement of each would make them), shared by
// every memory.
const std::vector<std::shared_ptr<const CHARTIndexArray::Elements>>& IndexArrayElements()
{
    static const std::vector<std::shared_ptr<const CHARTIndexArray::Elements>> lists = [] {
        std::vector<std::shared_ptr<const CHARTIndexArray::Elements>> made;
        made.reserve(IndexArrays().size());
        for (const IndexArray& row : IndexArrays())
        {
            auto elements = std::make_shared<CHARTIndexArray::Elements>();
            for (const IndexArrayElement& element : row.elements)
                CHARTIndexArray::AddTo(*elements, static_cast<LONG>(element.index), element.collectionId,
                                       kIndexElementFirstInteger, kIndexElementSecondInteger != 0, EmptyText(),
                                       EmptyText());
            made.push_back(std::move(elements));
        }
        return made;
    }();
    return lists;
}

// What building the dictionary into a memory gives the same in every memory,
// found once per process by the walk's own creation and reset over a memory
// of its own.
struct DictionaryImage
{
    // The bytes the values hold once each primitive parameter is reset to its
    // default, in creation order from the first one's offset: each value
    // starts as the zeros it is placed with, and the defaults come from the
    // tables and the shared description. Empty when that walk fails: each
    // memory then resets its parameters one by one and fails where it fails.
    std::vector<BYTE> defaults;
    // The bytes the objects of the dictionary's parameters, collections and
    // index arrays take in a room of the factory.
    std::size_t roomSize = 0;
};

const DictionaryImage& Image()
{
    static const DictionaryImage image = [] {
        DictionaryImage made;
        try
        {
            CVirtualMemory memory(nullptr, nullptr, _bstr_t(u""), false);
            CParameterFactory factory(&memory, nullptr);
            CParameterRoom counting(0);
            factory.UseRoom(&counting);
            const std::vector<PrimitiveParameter>& rows = PrimitiveParameters();
            const std::vector<CSharedDescription::Parameter>& shared = CSharedDescription::Parameters();
            for (std::size_t i = 0; i < rows.size(); ++i)
            {
                const Created created = Create(factory, rows[i], shared[i]);
                PrepareDefault(created, rows[i], shared[i]);
                created.parameter->ResetToDefault();
            }
            const CBinaryBuffer& buffer = *memory.GetBuffer(false);
            std::vector<BYTE> defaults(buffer.GetData(), buffer.GetData() + buffer.GetLength());
            const std::vector<CParameterDescriptionRef>& structures = CSharedDescription::StructureDescriptions();
            std::size_t next = 0;
            for (std::size_t c = 0; c < Collections().size(); ++c)
                factory.CreateStandardCollection(structures[next++]);
            for (std::size_t a = 0; a < IndexArrays().size(); ++a)
                factory.CreateHARTIndexArray(structures[next++]);
            made.defaults = std::move(defaults);
            made.roomSize = counting.Used();
        }
        catch (...)
        {
            made = DictionaryImage();
        }
        return made;
    }();
    return image;
}

} // namespace

void CParameterInitializer::Initialize()
{
    CBaseException failure;
    try
    {
        Build();
    }
    KR70_CATCH_CAPTURE(failure, u"CParameterInitializer::Initialize")
    LogInitializerFailure(failure);
}

void CParameterInitializer::Build()
{
    if (m_pMemory == nullptr)
        throw std::invalid_argument("The parameter dictionary has no target memory");
    IVirtualMemory& memory = *m_pMemory;
    CParameterFactory factory(m_pMemory, m_pCommonServices);
    const DictionaryImage& image = Image();
    // The dictionary's objects in one block of the memory's instead of an
    // allocation each.
    if (auto* own = dynamic_cast<IParameterRooms*>(m_pMemory); own != nullptr && image.roomSize != 0)
        factory.UseRoom(own->AdoptRoom(std::make_unique<CParameterRoom>(image.roomSize)));

    const std::vector<PrimitiveParameter>& rows = PrimitiveParameters();
    const std::vector<CSharedDescription::Parameter>& shared = CSharedDescription::Parameters();

    // The values the resets give, written as one block where they would land
    // in the main buffer at the offsets the parameters are placed at (no
    // working copy, the byte order every buffer is made with). Resets at
    // creation notify nobody: no parameter has a relation yet. The buffer
    // grows once to the size it ends with.
    const std::vector<BYTE>& defaults = image.defaults;
    CBinaryBuffer* main = memory.GetBuffer(false);
    const bool inOneBlock = !defaults.empty() && main != nullptr && memory.GetBuffer(true) == main &&
                            main->GetByteOrder() == 0;
    const ULONG start = inOneBlock ? main->GetLength() : 0;
    if (inOneBlock)
        main->EnsureSize(start + static_cast<ULONG>(defaults.size()));
    // The bytes of the parameters that passed their reset: also when the
    // dictionary fails later, they hold their defaults, as one by one. (The
    // buffer's bytes are given anew: a write inside the data would grow the
    // storage by its length.)
    ULONG reset = 0;
    const auto writeDefaults = [&] {
        if (reset == 0)
            return;
        CValuesGuard lock(memory.ValuesLock());
        std::vector<BYTE> bytes(main->GetData(), main->GetData() + main->GetLength());
        std::copy_n(defaults.begin(), reset, bytes.begin() + start);
        main->Assign(static_cast<ULONG>(bytes.size()), bytes.data());
    };
    try
    {
        for (std::size_t i = 0; i < rows.size(); ++i)
        {
            const Created created = Create(factory, rows[i], shared[i]);
            PrepareDefault(created, rows[i], shared[i]);
            if (inOneBlock)
                reset = std::min(main->GetLength() - start, static_cast<ULONG>(defaults.size()));
            else
                created.parameter->ResetToDefault();
            ApplySettings(memory, created, rows[i], shared[i]);
        }
    }
    catch (...)
    {
        writeDefaults();
        throw;
    }
    writeDefaults();

    for (const UnitRelation& relation : UnitRelations())
    {
        CPrimitiveParameter& unit = PrimitiveParameterOf(memory, relation.unitParameter);
        for (std::uint32_t related : relation.related)
            unit.AddRelatedParameter(&PrimitiveParameterOf(memory, related));
    }

    const std::vector<CParameterDescriptionRef>& structures = CSharedDescription::StructureDescriptions();
    const auto& members = CollectionMembers();
    std::size_t next = 0;
    const std::vector<Collection>& collections = Collections();
    for (std::size_t c = 0; c < collections.size(); ++c)
        Made(factory.CreateStandardCollection(structures[next++]), collections[c].id)
            .ShareMembers(members[c]);

    const auto& elements = IndexArrayElements();
    const std::vector<IndexArray>& arrays = IndexArrays();
    for (std::size_t a = 0; a < arrays.size(); ++a)
        Made(factory.CreateHARTIndexArray(structures[next++]), arrays[a].id).ShareElements(elements[a]);

    for (const MethodAction& action : MethodActions())
        SetAction(PrimitiveParameterOf(memory, action.parameterId), action, m_pCustomData);
}
