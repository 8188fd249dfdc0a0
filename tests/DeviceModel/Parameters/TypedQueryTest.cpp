// The typed queries through which the other sub-rooms of the device model ask
// a parameter for its kind: every class the factory makes answers its own
// query and no other, and the facets read the possible values and bits in
// the width of the type.
#include "ParameterTestSupport.h"

#include "DeviceModel/Parameters/DateParameter.h"
#include "DeviceModel/Parameters/EnumParameters.h"
#include "DeviceModel/Parameters/HARTIndexArray.h"
#include "DeviceModel/Parameters/NumericParameter.h"
#include "Dtm/DeviceModel/ParameterFacets.h"
#include "DeviceModel/Parameters/ParameterFactory.h"
#include "DeviceModel/Parameters/StandardCollectionParameter.h"
#include "DeviceModel/Parameters/StringParameters.h"
#include "DeviceModel/Parameters/VirtualMemory.h"
#include "Framework/BaseException.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace paramtest;

namespace
{

class TypedQueryTest : public ParameterTest
{
protected:
    // Only the memory belongs to the fixture. Each test makes its own factory on it, and the
    // parameters stay with the memory after that factory is gone.
    TypedQueryTest() : m_memory(nullptr, &m_services, _bstr_t(u"OfflineParameters"), false) {}
    CVirtualMemory m_memory;
};

// None is a valid answer, not an error: the date is a primitive without a facet.
enum class QueryKind
{
    None,
    Numeric,
    Enum,
    BitEnum,
    Text,
};

// What a primitive parameter answers: its one kind's facet or none.
QueryKind AnsweredKind(IPrimitiveParameter& parameter)
{
    // All four queries are asked even after one has answered, so that a parameter claiming two
    // kinds is noticed instead of being hidden by the first.
    std::vector<QueryKind> answered;
    if (parameter.AsNumeric())
        answered.push_back(QueryKind::Numeric);
    if (parameter.AsEnum())
        answered.push_back(QueryKind::Enum);
    if (parameter.AsBitEnum())
        answered.push_back(QueryKind::BitEnum);
    if (parameter.AsText())
        answered.push_back(QueryKind::Text);
    if (answered.size() > 1)
        ADD_FAILURE() << "parameter " << parameter.AsParameter().GetId() << " answers " << answered.size() << " kinds";
    // With several answers the failure is already recorded, and the first is returned just so that
    // the caller can go on.
    return answered.empty() ? QueryKind::None : answered.front();
}

// A parameter of no class of the device model's, which counts its destruction.
class ForeignParameter final : public IParameter
{
public:
    // Holds a reference, so the counter has to outlive the object. The test reads it after the
    // object is gone.
    explicit ForeignParameter(int& destroyed) : m_destroyed(destroyed) {}
    ~ForeignParameter() override { ++m_destroyed; }
    bool SetData(const BYTE*) override { return false; }
    ULONG GetSize() override { return 0; }
    const BYTE* GetData() override { return nullptr; }
    IValueWrapper* GetValueWrapper() override { return nullptr; }
    _bstr_t GetEngineeringValue() override { return _bstr_t(u""); }
    bool SetFromEngineeringValue(const _bstr_t&, _bstr_t&) override { return false; }
    _bstr_t GetUnitText() override { return _bstr_t(u""); }
    _bstr_t GetHelp() override { return _bstr_t(u""); }
    _bstr_t GetLabel() override { return _bstr_t(u""); }
    const BYTE* GetRawData() override { return nullptr; }
    // It claims to be a primitive, so a memory that went by the kind alone would accept it; the
    // refusal has to come from its class.
    LONG GetKind() override { return EPrimitive; }
    _bstr_t GetAdditionalDescription() override { return _bstr_t(u""); }
    ULONG GetId() const override { return 7; }
    // Returns a reference, which is why the name is kept as a member and not made on the spot.
    const _bstr_t& GetName() const override { return m_name; }
    void SetLabel(const _bstr_t&) override {}
    void SetHelp(const _bstr_t&) override {}
    LONGLONG GetTimeOfLastChange() const override { return 0; }

private:
    int& m_destroyed;
    _bstr_t m_name{u"foreign"};
};

} // namespace

TEST_F(TypedQueryTest, AMemoryRefusesAParameterOfAnotherClassOwnsItAndKeepsItsOwn)
{
    CParameterFactory factory(&m_memory, &m_services);
    CNumericParameter* own = factory.CreateNumericParameter(7, _bstr_t(u"own"), EUInt8);
    // The interface takes any IParameter, which is what lets a foreign class get as far as the
    // check made at run time.
    IVirtualMemory& memory = m_memory;
    int destroyed = 0;
    // In place of a parameter it holds and under a new id: refused, and
    // deleted, as the memory was handed it.
    EXPECT_THROW(memory.RegisterParameter(new ForeignParameter(destroyed), 7), std::invalid_argument);
    // Exactly one destruction for each refused call: the memory deletes the object before the
    // exception reaches the caller, who must not delete it again.
    EXPECT_EQ(1, destroyed);
    EXPECT_THROW(memory.RegisterParameter(new ForeignParameter(destroyed), 8), std::invalid_argument);
    EXPECT_EQ(2, destroyed);
    // The refused replacement must not have removed the parameter it was meant to replace. The
    // casts make both sides pointers to the same interface.
    EXPECT_EQ(static_cast<IParameter*>(own), memory.GetParameter(7));
    EXPECT_EQ(static_cast<IPrimitiveParameter*>(own), memory.GetPrimitiveParameter(7));
    EXPECT_FALSE(memory.HasParameter(8));
    // The list of ids is checked as well as the lookup, so a refused registration cannot leave 8
    // behind or enter 7 twice.
    EXPECT_EQ(std::list<ULONG>{7}, memory.GetReadableParameterIds());
}

TEST_F(TypedQueryTest, EveryKindTheFactoryMakesAnswersItsOwnQueryAndNoOther)
{
    CParameterFactory factory(&m_memory, &m_services);
    struct Row
    {
        ULONG typeCode;
        QueryKind kind;
    };
    // The kind serves twice: it selects the factory method below and is the answer expected from
    // the finished parameter. A new type code needs a row here to be covered.
    const std::vector<Row> rows = {
        {EUInt8, QueryKind::Numeric}, {EUInt16, QueryKind::Numeric}, {EUInt24, QueryKind::Numeric},
        {EUInt32, QueryKind::Numeric}, {EInt8, QueryKind::Numeric}, {EInt16, QueryKind::Numeric},
        {EInt24, QueryKind::Numeric}, {EInt32, QueryKind::Numeric}, {EFloat, QueryKind::Numeric},
        {EDouble, QueryKind::Numeric},
        {EEnum8, QueryKind::Enum}, {EEnum16, QueryKind::Enum}, {EEnum24, QueryKind::Enum}, {EEnum32, QueryKind::Enum},
        {EBitEnum8, QueryKind::BitEnum}, {EBitEnum16, QueryKind::BitEnum}, {EBitEnum24, QueryKind::BitEnum},
        {EBitEnum32, QueryKind::BitEnum},
        {EPackedAscii, QueryKind::Text}, {EAscii, QueryKind::Text}, {EBitString, QueryKind::Text},
        {EDate, QueryKind::None},
    };
    // Ids follow the order of the rows, 100 to 121. The structures below refer to 100 and 101, the
    // first two rows, and use 200 and 201 themselves, so the rows must not grow into that range.
    ULONG id = 100;
    for (const Row& row : rows)
    {
        SCOPED_TRACE("type code " + std::to_string(row.typeCode));
        CPrimitiveParameter* made = nullptr;
        switch (row.kind)
        {
        case QueryKind::Numeric: made = factory.CreateNumericParameter(id, _bstr_t(u""), row.typeCode); break;
        case QueryKind::Enum: made = factory.CreateEnumParameter(id, _bstr_t(u""), row.typeCode); break;
        case QueryKind::BitEnum: made = factory.CreateBitEnumParameter(id, _bstr_t(u""), row.typeCode); break;
        // Eight suits all three text types: it is a multiple of four for packed ASCII and a whole
        // byte for a bit string.
        case QueryKind::Text: made = factory.CreateStringParameter(id, _bstr_t(u""), row.typeCode, 8); break;
        case QueryKind::None: made = factory.CreateDateParameter(id, _bstr_t(u"")); break;
        }
        ASSERT_NE(nullptr, made);
        // Shows that the factory kept the requested type. The date is made without a type code, so
        // for it this checks the one the class reports by itself.
        ASSERT_EQ(row.typeCode, made->GetType());
        // Asked as every other sub-room asks: through the memory's contract.
        IParameter* parameter = m_memory.GetParameter(id);
        ASSERT_EQ(made, parameter->AsPrimitive());
        EXPECT_EQ(row.kind, AnsweredKind(*parameter->AsPrimitive()));
        // A primitive has no elements and answers null, whereas the structures below throw for an
        // id they do not hold.
        EXPECT_EQ(nullptr, parameter->GetElement(0));
        ++id;
    }

    // A collection and an index array have no value of their own: no
    // primitive, but their members and elements.
    CStandardCollectionParameter* collection = factory.CreateStandardCollection(200, _bstr_t(u""));
    // Member 7 stands for parameter 100; the two numbers are independent of each other.
    collection->AddMember(7, 100, _bstr_t(u""), _bstr_t(u""));
    CHARTIndexArray* array = factory.CreateHARTIndexArray(201, _bstr_t(u""));
    // Element 3 names parameter 101 directly, with -1 in the place where the next element gives a
    // member of a collection.
    array->AddElement(3, 101, -1, false, _bstr_t(u""), _bstr_t(u""));
    array->AddElement(4, 200, 7, false, _bstr_t(u""), _bstr_t(u"")); // member 7 of the collection
    for (ULONG structure : {200u, 201u})
        EXPECT_EQ(nullptr, m_memory.GetParameter(structure)->AsPrimitive()) << structure;
    EXPECT_EQ(m_memory.GetParameter(100), m_memory.GetParameter(200)->GetElement(7));
    EXPECT_EQ(m_memory.GetParameter(101), m_memory.GetParameter(201)->GetElement(3));
    // Two steps in one call: element 4 leads to collection 200, and its member 7 to parameter 100.
    // The caller gets the parameter at the end, not the collection.
    EXPECT_EQ(m_memory.GetParameter(100), m_memory.GetParameter(201)->GetElement(4));
    EXPECT_THROW(m_memory.GetParameter(200)->GetElement(8), std::exception);
    EXPECT_THROW(m_memory.GetParameter(201)->GetElement(5), CBaseException);
}

TEST_F(TypedQueryTest, TheFacetsReadEachPossibleValueAndBitInTheWidthOfItsTypeAndStopAtTheEnd)
{
    CParameterFactory factory(&m_memory, &m_services);
    ULONG id = 300;
    for (ULONG typeCode : {EEnum8, EEnum16, EEnum24, EEnum32})
    {
        SCOPED_TRACE("type code " + std::to_string(typeCode));
        CEnumParameter* made = factory.CreateEnumParameter(id++, _bstr_t(u""), typeCode);
        made->AddPossibleValue(3, _bstr_t(u"THREE"), _bstr_t(u"help3"));
        // 200 needs the highest bit of a byte. Read as a signed 8-bit number it would be -56 and
        // widen to a huge ULONG, so the 8-bit row shows that the facet widens without a sign.
        made->AddPossibleValue(200, _bstr_t(u"TWO_HUNDRED"), _bstr_t(u""));
        const CEnumFacet enumeration = made->AsEnum();
        // An empty facet tests as false. The ASSERT stops here, before the calls below are made on
        // one.
        ASSERT_TRUE(enumeration);
        ASSERT_EQ(2, enumeration.GetPossibleValueCount());
        std::vector<ULONG> values;
        ULONG value = 0;
        // The loop has no other end than the false result after the last entry, which is the way
        // callers are meant to walk the entries.
        for (LONG index = 0; enumeration.PossibleValueAt(index, value); ++index)
            values.push_back(value);
        EXPECT_EQ((std::vector<ULONG>{3, 200}), values);
        // A negative index is refused like one past the end.
        EXPECT_FALSE(enumeration.PossibleValueAt(-1, value));
        EXPECT_EQ("TWO_HUNDRED", Utf8(enumeration.LabelOf(200)));
        EXPECT_EQ("help3", Utf8(enumeration.HelpOf(3)));
    }

    // The export writes the 8- and 32-bit bit enumerations' bits; the others
    // answer none.
    const struct
    {
        ULONG typeCode;
        std::vector<ULONG> bits;
    } bitRows[] = {{EBitEnum8, {0x01, 0x80}}, {EBitEnum16, {}}, {EBitEnum24, {}}, {EBitEnum32, {0x01, 0x80}}};
    // The 16- and 24-bit types still give the count, the mask by index and the label. Only
    // PossibleBitAt answers false from index 0 on, so their list stays empty although both bits
    // are defined.
    for (const auto& row : bitRows)
    {
        SCOPED_TRACE("type code " + std::to_string(row.typeCode));
        CBitEnumParameter* made = factory.CreateBitEnumParameter(id++, _bstr_t(u""), row.typeCode);
        made->AddPossibleValue(0x01, _bstr_t(u"LOW"), _bstr_t(u""));
        made->AddPossibleValue(0x80, _bstr_t(u"HIGH"), _bstr_t(u""));
        const CBitEnumFacet bits = made->AsBitEnum();
        ASSERT_TRUE(bits);
        EXPECT_EQ(2, bits.GetBitCount());
        EXPECT_EQ(0x80, bits.GetBitValueAt(1));
        EXPECT_EQ("HIGH", Utf8(bits.GetBitLabel(0x80)));
        std::vector<ULONG> read;
        ULONG bit = 0;
        // For the 8- and 32-bit types this stops after two bits; for the other two the body never
        // runs.
        for (LONG index = 0; bits.PossibleBitAt(index, bit); ++index)
            read.push_back(bit);
        EXPECT_EQ(row.bits, read);
    }
}
