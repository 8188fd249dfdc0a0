// The factory and the initializer bases, index arrays and collections, the
// method local-variable memory and the name lookup.
#include "ParameterTestSupport.h"

#include "DeviceModel/Parameters/EnumParameters.h"
#include "DeviceModel/Parameters/HARTIndexArray.h"
#include "DeviceModel/Parameters/INameLookup.h"
#include "DeviceModel/Parameters/LookupService.h"
#include "DeviceModel/Parameters/MethodVariableVM.h"
#include "DeviceModel/Parameters/NumericParameters.h"
#include "DeviceModel/Parameters/ParameterFactory.h"
#include "DeviceModel/Parameters/SharedBlock.h"
#include "DeviceModel/Parameters/StandardCollectionParameter.h"
#include "DeviceModel/Parameters/StringParameters.h"
#include "Dtm/DeviceModel/IOperations.h"
#include "support/MethodDoubles.h"
#include "Framework/BaseException.h"

#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

using namespace paramtest;

namespace
{

// The services belong to the base class, so they are constructed before the memory that points to
// them and destroyed after it.
class StructureTest : public ParameterTest
{
protected:
    StructureTest() : m_memory(nullptr, &m_services, _bstr_t(u"OfflineParameters"), false) {}
    CVirtualMemory m_memory;
};

// Creates ten parameters, then fails as a generated dictionary might.
class FailingDictionary : public CParameterInitializerBase
{
public:
    using CParameterInitializerBase::CParameterInitializerBase;
    void Initialize() override
    {
        CParameterFactory factory(m_pMemory, m_pCommonServices);
        for (ULONG id = 1; id <= 10; ++id)
            factory.CreateNumericParameter(id, _bstr_t(u""), 10);
        // This creation is the one that throws. Ids 1 to 10 are registered by then, which lets the
        // test tell a partly filled memory from one that was rolled back.
        factory.CreateStringParameter(11, _bstr_t(u"broken"), 80, 5);
    }
};

// Counts the relation evaluations of the whole dictionary.
class RelatedDictionary : public CParameterInitializerBase
{
public:
    using CParameterInitializerBase::CParameterInitializerBase;
    void Initialize() override
    {
        CParameterFactory factory(m_pMemory, m_pCommonServices);
        for (ULONG id = 1; id <= 3; ++id)
            factory.CreateNumericParameter(id, _bstr_t(u"x"), 10)->AddRelation(new Relation(*this));
        // Taken as the last step of Initialize, this records how many relations ran while the
        // parameters were being created. The test expects 0, which shows that evaluation waits
        // until the dictionary is complete.
        createdBeforeEvaluation = evaluations;
    }
    // Counts into the dictionary through a reference, so the dictionary must still exist whenever
    // its relations are evaluated.
    struct Relation : IParameterRelation
    {
        explicit Relation(RelatedDictionary& owner) : m_owner(owner) {}
        void Evaluate() override { ++m_owner.evaluations; }
        void EvaluateReverse() override {}
        RelatedDictionary& m_owner;
    };
    int evaluations = 0;
    // Starts at -1 so that the expected 0 can only come from Initialize having run to its end.
    int createdBeforeEvaluation = -1;
};

} // namespace

// Follows one factory through its effects: a parameter is placed at the end of the memory's
// buffer, gets a display format that suits its type and is entered in the name lookup. The second
// half checks that a refused type code leaves all of these untouched.
TEST_F(StructureTest, FactoryPlacesRegistersSetsUpAndNamesEachKind)
{
    CParameterFactory factory(&m_memory, &m_services);
    CNumericParameter* counter = factory.CreateNumericParameter(1, _bstr_t(u"N"), 13);
    ASSERT_NE(nullptr, counter);
    // The first parameter starts at offset 0, and its four bytes are the whole buffer so far.
    EXPECT_EQ(0u, counter->GetValueWrapper()->GetOffset());
    EXPECT_EQ(4u, m_memory.GetBuffer(false)->GetLength());
    EXPECT_EQ("%u", Utf8(counter->GetDisplayFormat()));
    // Code 13 is unsigned and shows with %u, while the signed code 21 shows with %d.
    EXPECT_EQ("%d", Utf8(factory.CreateNumericParameter(2, _bstr_t(u""), 21)->GetDisplayFormat()));
    EXPECT_EQ("N", Utf8(m_services.GetNameLookup()->GetNameForID(1)));
    EXPECT_FALSE(m_services.GetNameLookup()->HasID(2)); // an empty numeric name is not entered
    factory.CreateEnumParameter(3, _bstr_t(u""), 60);
    EXPECT_TRUE(m_services.GetNameLookup()->HasID(3)); // the other kinds enter it

    // Codes outside an operation's family change nothing.
    const ULONG length = m_memory.GetBuffer(false)->GetLength();
    // Each call passes a code that its operation does not handle, and id 9 is used throughout. The
    // checks after the calls then cover the buffer length, the registration and the name for all
    // four at once.
    EXPECT_EQ(nullptr, factory.CreateNumericParameter(9, _bstr_t(u"enum"), 60));
    EXPECT_EQ(nullptr, factory.CreateEnumParameter(9, _bstr_t(u"num"), 10));
    EXPECT_EQ(nullptr, factory.CreateBitEnumParameter(9, _bstr_t(u"num"), 60));
    EXPECT_EQ(nullptr, factory.CreateStringParameter(9, _bstr_t(u"num"), 90, 4));
    EXPECT_EQ(length, m_memory.GetBuffer(false)->GetLength());
    EXPECT_FALSE(m_memory.HasParameter(9));
    EXPECT_FALSE(m_services.GetNameLookup()->HasID(9));

    // Float then double in a fresh memory: offsets 0 and 4 of 12 bytes;
    // without common services nothing is named.
    CVirtualMemory fresh(nullptr, nullptr, _bstr_t(u"WorkingVM"), false);
    CParameterFactory unnamed(&fresh, nullptr);
    unnamed.CreateNumericParameter(1, _bstr_t(u"f"), 50);
    EXPECT_EQ(4u, unnamed.CreateNumericParameter(2, _bstr_t(u"d"), 51)->GetValueWrapper()->GetOffset());
    EXPECT_EQ(12u, fresh.GetBuffer(false)->GetLength());
    EXPECT_FALSE(m_services.GetNameLookup()->HasName(_bstr_t(u"f")));
}

// The custom initializer wraps a dictionary's Initialize: an exception from it ends the filling
// but does not reach the caller, and relations are evaluated after it has finished. The two
// dictionaries above show one half each.
TEST_F(StructureTest, CustomInitializerKeepsWhatWasCreatedBeforeAFailureAndEvaluatesRelationsOnce)
{
    CParameterInitializerCustom<FailingDictionary> failing(&m_services, &m_memory, nullptr);
    // Counted just before the call, since the log may already hold lines from the setup.
    const std::size_t logged = m_log.Entries().size();
    failing.Initialize(); // returns normally
    for (ULONG id = 1; id <= 10; ++id)
        EXPECT_TRUE(m_memory.HasParameter(id)) << id;
    EXPECT_FALSE(m_memory.HasParameter(11));
    EXPECT_EQ(logged, m_log.Entries().size()); // swallowed without a log line

    CVirtualMemory other(nullptr, &m_services, _bstr_t(u"OnlineParameters"), true);
    CParameterInitializerCustom<RelatedDictionary> related(&m_services, &other, nullptr);
    related.Initialize();
    EXPECT_EQ(0, related.createdBeforeEvaluation);
    // Three parameters with one relation each give three evaluations; a second pass over the
    // dictionary would give six.
    EXPECT_EQ(3, related.evaluations);
}

// Builds on the test dictionary, where array 15 already maps index 0 to collection 14. The added
// elements cover the three ways an element can resolve: to the whole parameter, to a fixed member,
// and to a member chosen by another parameter's value.
TEST_F(StructureTest, IndexArraysAndCollectionsResolveTheirEntries)
{
    TestDictionary(&m_memory, &m_services, nullptr).Initialize();
    auto& array = dynamic_cast<CHARTIndexArray&>(*m_memory.GetParameter(15));
    auto& collection = dynamic_cast<CStandardCollectionParameter&>(*m_memory.GetParameter(14));
    CParameterFactory factory(&m_memory, &m_services);
    CStandardCollectionParameter* second = factory.CreateStandardCollection(16, _bstr_t(u"second_entry"));
    // Members are added as 2 and then 1, so a member's id is not its position in the collection.
    second->AddMember(2, 3, _bstr_t(u""), _bstr_t(u""));
    second->AddMember(1, 4, _bstr_t(u""), _bstr_t(u""));
    array.AddElement(2, 16, -1, false, _bstr_t(u""), _bstr_t(u""));
    array.AddElement(1, 14, 1, false, _bstr_t(u""), _bstr_t(u""));   // selects member 1
    array.AddElement(3, 14, 1, true, _bstr_t(u""), _bstr_t(u""));    // the member id is parameter 1's value
    _bstr_t error;
    // Element 3 reads its member id from parameter 1. With 0 stored there it picks member 0 of
    // collection 14, which is parameter 1 itself, as the check on index 3 below expects.
    ASSERT_TRUE(m_memory.GetPrimitiveParameter(1)->SetFromEngineeringValue(_bstr_t(u"0"), error));

    EXPECT_EQ(second, array.GetParameterAtIndex(2));
    // Element 1 has the fixed member id 1, and member 1 of collection 14 is parameter 2.
    EXPECT_EQ(m_memory.GetParameter(2), array.GetParameterAtIndex(1));
    EXPECT_EQ(m_memory.GetParameter(1), array.GetParameterAtIndex(3));
    EXPECT_EQ(4, array.GetElementCount());
    std::vector<LONG> order;
    for (const ArrayElement& element : array.GetElements())
        order.push_back(element.indexValue);
    // Elements keep the order of the AddElement calls and are not sorted by index, so code walking
    // this list must not treat a position as an index.
    EXPECT_EQ((std::vector<LONG>{0, 2, 1, 3}), order); // as added
    EXPECT_EQ(0u, array.GetSize()); // collections have no size
    array.SetElementSize(5);
    // The size set for an element is returned as it is: with four elements and a size of 5 the
    // array reports 5, not 20.
    EXPECT_EQ(5u, array.GetSize());

    try
    {
        // Indexes 0 to 3 are taken, so 4 is the first one without an element.
        array.GetParameterAtIndex(4);
        ADD_FAILURE() << "no exception";
    }
    catch (const CBaseException& failure)
    {
        EXPECT_EQ(Text(u"COLLECTION_PARAMETER_NOT_FOUND"), Utf8(failure.GetMessage()));
        EXPECT_NE(std::string::npos, Utf8(failure.GetPosition()).find("CHARTIndexArray::GetParameterAtIndex"));
    }
    // Both calls reuse an index or member id that is taken, with a different parameter id. The
    // duplicate is therefore judged by the index alone, and the counts checked after the loop show
    // that the refused entry was not kept.
    for (auto duplicate : {std::function<void()>([&] { array.AddElement(1, 0, -1, false, _bstr_t(u""), _bstr_t(u"")); }),
                           std::function<void()>([&] { collection.AddMember(1, 7, _bstr_t(u""), _bstr_t(u"")); })})
    {
        try
        {
            duplicate();
            ADD_FAILURE() << "no exception";
        }
        catch (const std::exception& failure)
        {
            EXPECT_EQ(Text(u"COLLECTION_DUPLICATE_PARAMETER"), failure.what());
        }
    }
    EXPECT_EQ(4, array.GetElementCount());
    EXPECT_EQ(2, collection.GetMemberCount());
    try
    {
        // This collection holds members 2 and 1 only, so 3 has to be reported as not found.
        second->GetMember(3);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::exception& failure)
    {
        EXPECT_EQ(Text(u"COLLECTION_PARAMETER_NOT_FOUND"), failure.what());
    }
    // Member 1 is parameter 2, so the collection must hand out the same data as that parameter
    // does.
    EXPECT_EQ(m_memory.GetPrimitiveParameter(2)->GetRawData(), collection.GetMemberData(1));
    CStandardCollectionParameter* nested = factory.CreateStandardCollection(17, _bstr_t(u"nested"));
    nested->AddMember(0, 14, _bstr_t(u""), _bstr_t(u""));
    // Member 0 is itself a collection. It can be added as a member, but it has no raw data to
    // return, so asking for that throws.
    EXPECT_THROW(nested->GetMemberData(0), std::exception);

    // Neither has a value of its own.
    for (IParameter* parameter : {static_cast<IParameter*>(&array), static_cast<IParameter*>(&collection)})
    {
        try
        {
            // Reading goes through the common interface, as a caller that does not know the kind
            // would do it. Such a caller must be ready for an exception here, while the additional
            // description can still be read and is an empty element.
            parameter->GetEngineeringValue();
            ADD_FAILURE() << "no exception";
        }
        catch (const std::exception& failure)
        {
            EXPECT_EQ(Text(u"DATATYPE_UNSUPPORTED_OPERATION"), failure.what());
        }
        EXPECT_THROW(parameter->GetValueWrapper(), std::exception);
        EXPECT_THROW(parameter->GetData(), std::exception);
        EXPECT_EQ("<AdditionalDescription/>", Utf8(parameter->GetAdditionalDescription()));
    }
    EXPECT_EQ(0u, collection.GetSize());
}

// The memory finds its variables by their names, and its lookups fail in two ways: an unknown name
// gives null and a log entry, while a known name of the wrong kind throws.
TEST_F(StructureTest, MethodLocalVariablesAreFoundByName)
{
    CMethodVariableVM locals(nullptr, &m_services, _bstr_t(u"MethodLocalVariables"));
    EXPECT_FALSE(locals.IsOnline());
    // The factory gets no common services, so these names are not entered in the shared name
    // lookup; the memory finds them through its own registrations.
    CParameterFactory factory(&locals, nullptr);
    CNumericParameter* counter = factory.CreateNumericParameter(1, _bstr_t(u"counter"), 21);
    CStringParameter* message = factory.CreateStringParameter(2, _bstr_t(u"message"), 81, 16);
    // A second variable of the same name is not registered, even under another id.
    auto* shadow = new CInt32Parameter(DescribeParameter(3, _bstr_t(u"counter")), &locals);
    // Registration refuses the repeated name without an exception, so only HasParameter tells the
    // caller that the object was not taken over.
    locals.RegisterParameter(shadow, 3);
    EXPECT_FALSE(locals.HasParameter(3));
    delete shadow; // it stayed the caller's
    // A null parameter must be tolerated; this call passes if it simply returns.
    locals.RegisterParameter(nullptr, 4);

    EXPECT_EQ(counter, locals.GetLocalVariable(_bstr_t(u"counter")));
    EXPECT_EQ(counter, locals.GetNumericLocalVariable(_bstr_t(u"counter")));
    EXPECT_EQ(message, locals.GetPrimitiveLocalVariable(_bstr_t(u"message")));
    EXPECT_THROW(locals.GetNumericLocalVariable(_bstr_t(u"message")), std::exception);

    EXPECT_EQ(nullptr, locals.GetLocalVariable(_bstr_t(u"missing")));
    // Names are case-sensitive: Counter does not find counter and counts as a second missing
    // variable.
    EXPECT_EQ(nullptr, locals.GetPrimitiveLocalVariable(_bstr_t(u"Counter")));
    const auto violations = m_log.WithMessage("Access violation!");
    // Exactly the two unknown names are logged under this message. The refused duplicate, the null
    // registration and the request for the wrong kind add no such entry.
    ASSERT_EQ(2u, violations.size());
    EXPECT_EQ("Local variable missing does not exist", violations[0].details);
    EXPECT_EQ(1, violations[0].level);
}

// The two directions are kept independently. Adding B for id 5 leaves A as the name of 5 but still
// makes B lead to 5. Adding A for id 6 names 6, while A goes on leading to 5.
TEST(LookupService, FirstRegistrationWinsInEachDirection)
{
    CLookupService names;
    names.AddName(5, _bstr_t(u"A"));
    names.AddName(5, _bstr_t(u"B"));
    names.AddName(6, _bstr_t(u"A"));
    EXPECT_EQ("A", Utf8(names.GetNameForID(5)));
    EXPECT_EQ(5u, names.GetIDForName(_bstr_t(u"B")));
    EXPECT_EQ(5u, names.GetIDForName(_bstr_t(u"A")));
    EXPECT_EQ("A", Utf8(names.GetNameForID(6)));
    EXPECT_TRUE(names.HasName(_bstr_t(u"B")));
    EXPECT_FALSE(names.HasName(_bstr_t(u"a")));
}

// Lookups holding the same names share them once initialized; a name added
// to one of them afterwards is that lookup's alone, and a lookup with other
// names shares nothing with them.
TEST(LookupService, SharedNamesStaySharedUntilOneLookupAddsANameOfItsOwn)
{
    // The three lookups receive the same ids in the same order and differ only in the name of id
    // 6, so first and second can share their tables while other cannot.
    const auto fill = [](CLookupService& lookup, const char16_t* last) {
        lookup.AddName(30000, _bstr_t(u"command"));
        lookup.AddName(5, _bstr_t(u"A"));
        lookup.AddName(6, _bstr_t(last));
    };
    CLookupService first;
    CLookupService second;
    CLookupService other;
    fill(first, u"B");
    fill(second, u"B");
    fill(other, u"other");
    // Sharing comes after filling, so the additions below are made to lookups whose tables are
    // already shared.
    for (CLookupService* lookup : {&first, &second, &other})
        lookup->Share();

    // Id 7 and the name C must show up in second alone, although first shares the remaining names
    // with it.
    second.AddName(7, _bstr_t(u"C"));
    first.AddName(6, _bstr_t(u"D")); // a new name for a known id: the id keeps its first name
    struct Case
    {
        CLookupService* lookup;
        const char16_t* name;
        ULONG id; // 0: not known
    };
    const Case cases[] = {
        {&first, u"A", 5},       {&first, u"B", 6},       {&first, u"C", 0},      {&first, u"D", 6},
        {&second, u"B", 6},      {&second, u"C", 7},      {&second, u"D", 0},     {&other, u"other", 6},
        {&other, u"B", 0},       {&other, u"C", 0},       {&other, u"command", 30000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Utf8(_bstr_t(c.name)));
        const _bstr_t name(c.name);
        // HasName is asked first because GetIDForName throws for an unknown name; 0 stands in for
        // that case and is not used as a real id here.
        EXPECT_EQ(c.id, c.lookup->HasName(name) ? c.lookup->GetIDForName(name) : 0u);
    }
    // D now leads to 6 in this lookup, yet 6 is still called B.
    EXPECT_EQ("B", Utf8(first.GetNameForID(6)));
    EXPECT_FALSE(first.HasID(7));
    EXPECT_EQ("C", Utf8(second.GetNameForID(7)));
    EXPECT_EQ("other", Utf8(other.GetNameForID(6)));
}

// A new lookup follows the tables shared last while it adds the same names
// in the same order: it sees only what it has added itself, and the first
// addition that differs leaves it with what it followed and its own names;
// neither the prototype nor a lookup that follows it sees that name.
TEST(LookupService, NewLookupSeesOnlyWhatItAddedWhileFollowingTheSharedNames)
{
    // The list holds one exact repeat (811) and one name used for two ids: first belongs to 810
    // and then to 813. The name therefore keeps leading to 810, while 813 is still called first.
    const auto fill = [](CLookupService& lookup, std::size_t count) {
        const std::pair<ULONG, const char16_t*> additions[] = {
            {810, u"first"}, {811, u"second"}, {811, u"second"}, {812, u"third"}, {813, u"first"}, {814, u"fourth"}};
        for (std::size_t i = 0; i < count && i < std::size(additions); ++i)
            lookup.AddName(additions[i].first, _bstr_t(additions[i].second));
    };
    CLookupService prototype;
    fill(prototype, 6);
    prototype.Share();

    // The prototype's tables also hold 812 to 814, but this lookup must deny them because it has
    // not added them.
    CLookupService half; // two additions followed
    fill(half, 2);
    // The repeat adds no new name, so this lookup must look just like one that stopped after two
    // additions; it checks that following counts additions rather than distinct names.
    CLookupService repeated; // three, the repeated one included
    fill(repeated, 3);
    CLookupService diverged; // two followed, then names of its own
    fill(diverged, 2);
    // The prototype's third addition was the repeated 811, so this one is the first to differ.
    // From here on 812 is called other in this lookup, while the prototype goes on calling it
    // third.
    diverged.AddName(812, _bstr_t(u"other"));
    // Id 810 already has the name first and keeps it, but renamed becomes a second name that leads
    // to 810.
    diverged.AddName(810, _bstr_t(u"renamed"));
    // In the prototype, fourth leads to 814. This lookup has not added 814, so the name is still
    // free and must lead to 815.
    diverged.AddName(815, _bstr_t(u"fourth"));
    CLookupService whole; // every addition, then shared, then one of its own
    fill(whole, 6);
    // Sharing again makes these tables the ones shared last, and the addition of 816 that follows
    // must not appear in them.
    whole.Share();
    whole.AddName(816, _bstr_t(u"fifth"));
    CLookupService later; // made after the others, every addition
    // The same six additions are followed to the end, so 814 is known, but neither other nor fifth
    // may come through from the lookups made before.
    fill(later, 6);

    struct Case
    {
        CLookupService* lookup;
        const char16_t* label;
        ULONG id;
        const char16_t* name; // null: the id has no name
    };
    const Case byId[] = {
        {&half, u"half", 810, u"first"},         {&half, u"half", 811, u"second"},
        {&half, u"half", 812, nullptr},          {&half, u"half", 814, nullptr},
        {&repeated, u"repeated", 811, u"second"}, {&repeated, u"repeated", 812, nullptr},
        {&diverged, u"diverged", 810, u"first"}, {&diverged, u"diverged", 812, u"other"},
        {&diverged, u"diverged", 813, nullptr},  {&diverged, u"diverged", 815, u"fourth"},
        {&whole, u"whole", 813, u"first"},       {&whole, u"whole", 816, u"fifth"},
        {&later, u"later", 814, u"fourth"},      {&later, u"later", 815, nullptr},
        {&later, u"later", 816, nullptr},        {&prototype, u"prototype", 812, u"third"},
        {&prototype, u"prototype", 815, nullptr}, {&prototype, u"prototype", 816, nullptr},
    };
    for (const Case& c : byId)
    {
        SCOPED_TRACE(Utf8(_bstr_t(c.label)) + " " + std::to_string(c.id));
        EXPECT_EQ(c.name != nullptr, c.lookup->HasID(c.id));
        // An unknown id does not throw: it yields a placeholder text such as "No name for 812".
        // HasID is therefore the way to tell a real name from a missing one.
        EXPECT_EQ(c.name != nullptr ? Utf8(_bstr_t(c.name)) : "No name for " + std::to_string(c.id),
                  Utf8(c.lookup->GetNameForID(c.id)));
    }
    const Case byName[] = {
        {&half, u"half", 810, u"first"},         {&half, u"half", 0, u"third"},
        {&repeated, u"repeated", 0, u"third"},   {&diverged, u"diverged", 812, u"other"},
        {&diverged, u"diverged", 810, u"renamed"}, {&diverged, u"diverged", 815, u"fourth"},
        {&diverged, u"diverged", 0, u"third"},   {&whole, u"whole", 816, u"fifth"},
        {&whole, u"whole", 814, u"fourth"},      {&later, u"later", 810, u"first"},
        {&later, u"later", 0, u"other"},         {&later, u"later", 0, u"fifth"},
        {&prototype, u"prototype", 0, u"renamed"}, {&prototype, u"prototype", 0, u"fifth"},
    };
    for (const Case& c : byName)
    {
        SCOPED_TRACE(Utf8(_bstr_t(c.label)) + " " + Utf8(_bstr_t(c.name)));
        const _bstr_t name(c.name);
        EXPECT_EQ(c.id, c.lookup->HasName(name) ? c.lookup->GetIDForName(name) : 0u);
        // An id of 0 in the table marks a name that the lookup must not know. Unlike the lookup by
        // id, asking for such a name throws.
        if (c.id == 0)
        {
            EXPECT_THROW(c.lookup->GetIDForName(name), CBaseException);
        }
    }
}

namespace
{

// The operations runner as the edit actions see it: records the calls,
// answers or fails as told.
class RecordingRunner : public testsupport::OperationsStub
{
public:
    bool ExecuteMethod(ULONG methodId, const _bstr_t& caller) override
    {
        // The call is recorded before the failure below is thrown, so a failing run is listed too.
        // With an empty caller the entry ends in a blank, as in "20030 ".
        calls.push_back(std::to_string(methodId) + " " + Utf8(caller));
        if (fail)
            throw std::runtime_error("method failed");
        return answer;
    }

    std::vector<std::string> calls;
    bool answer = true;
    bool fail = false;
};

// Answers from two flags that both start as false, so a value is first refused and not rescued by
// the fallback. The message is written on each call, whatever the answer.
class ScriptedValidator : public IParameterValidator
{
public:
    bool Validate(CPrimitiveParameter&, _bstr_t& message) override
    {
        message = _bstr_t(u"value rejected");
        return valid;
    }
    bool Fallback(CPrimitiveParameter&) override { return fallback; }
    bool valid = false;
    bool fallback = false;
};

} // namespace

// Takes one parameter through its edit actions and then its validator. The order matters, since
// the runner's list of calls, the observers and the flags carry over from step to step.
TEST_F(StructureTest, PrimitiveParametersRunTheirEditActionsAndValidators)
{
    // The factory is a temporary that ends with this statement; the parameter lives on because it
    // is registered in m_memory.
    CNumericParameter& parameter = *CParameterFactory(&m_memory, nullptr).CreateNumericParameter(1, _bstr_t(u"p"), 10);
    EXPECT_EQ(ParameterHandling_ReadWrite, parameter.m_handling);
    EXPECT_TRUE(parameter.m_visible && parameter.m_available && !parameter.m_dynamic);
    EXPECT_EQ(0, parameter.m_signalType);
    EXPECT_EQ(ParameterValueState_Initial, parameter.m_valueState);

    RecordingRunner runner;
    EXPECT_TRUE(parameter.ExecutePreEditAction()); // nothing set: nothing runs
    parameter.SetPreEditAction(20030, &runner);
    // No observer is registered yet, so the runner gets an empty caller name.
    EXPECT_TRUE(parameter.ExecutePreEditAction());
    m_memory.AddObserver(_bstr_t(u"KR70OfflineUI.UICtrl"));
    m_memory.AddObserver(_bstr_t(u"KR70OnlineUI.UICtrl"));
    parameter.SetPostEditAction(20002, &runner);
    runner.answer = false;
    // The runner's answer of false is passed on as the result. Of the two observers by now, the
    // first one added is named as the caller.
    EXPECT_FALSE(parameter.ExecutePostEditAction());
    EXPECT_EQ((std::vector<std::string>{"20030 ", "20002 KR70OfflineUI.UICtrl"}), runner.calls);
    runner.fail = true;
    const std::size_t logged = m_log.Entries().size();
    // An exception from the runner also turns into false, so the caller cannot tell a failure from
    // a refusal by the result; the one log entry with level 1 makes the difference.
    EXPECT_FALSE(parameter.ExecutePostEditAction()); // the failure is logged, not passed on
    ASSERT_EQ(logged + 1, m_log.Entries().size());
    EXPECT_EQ(1, m_log.Entries().back().level);
    EXPECT_EQ(20030u, parameter.GetPreEditAction());

    auto* validator = new ScriptedValidator;
    // The parameter has to keep this very object, because the flags changed through the pointer
    // below must affect its later validations.
    parameter.SetValidator(validator);
    _bstr_t message;
    // The validator refuses the value throughout. With m_validatorFallback off, that refusal is
    // ignored and the result is true. With it on, Fallback decides, giving false and then true as
    // its flag changes.
    EXPECT_TRUE(parameter.Validate(message)); // a failure without fallback counts as valid
    parameter.m_validatorFallback = true;
    EXPECT_FALSE(parameter.Validate(message));
    validator->fallback = true;
    EXPECT_TRUE(parameter.Validate(message));
    // Turned off again so that the value set next fails its validation and produces the log line.
    validator->fallback = false;
    // A value from the device whose validation fails is written to the DTM log.
    const BYTE value = 3;
    m_memory.SetValue(1, &value);
    EXPECT_EQ("value rejected", m_log.Entries().back().message);

    parameter.SetDisplayFormat(_bstr_t(u"%5.1F"));
    // The conversion letter is stored in lower case, so F comes back as f.
    EXPECT_EQ("%5.1f", Utf8(parameter.GetDisplayFormat()));
}

// Each case makes the same parameter in two memories from shared blocks, changes one and compares
// readings taken as text. A third memory, filled after the change, shows whether the shared
// description itself was altered.
TEST_F(ParameterTest, AChangeToADescriptionSharedByTwoMemoriesReachesOnlyTheParameterChanged)
{
    // The same parameter in two memories reads one description (id, name,
    // texts, numeric options, entries). A setter on one of them changes that
    // parameter only; the other, and a parameter given the description
    // later, read it as it was.
    auto options = std::make_unique<CNumericOptions>();
    options->m_displayFormat = _bstr_t(u"%.2f");
    options->m_defaultValue = 1.0;
    options->m_pRanges = new CNumericRange(0.0, 100.0);
    // The blocks are built completely before they are shared. ShareBlock takes over the unique
    // pointer, so options is no longer usable after this line.
    const CSharedRef<CNumericOptions> sharedOptions = ShareBlock(std::move(options));
    auto entries = std::make_unique<CEnumValueList>();
    entries->Add(1, _bstr_t(u"ONE"), _bstr_t(u"ONE_HELP"));
    entries->Add(2, _bstr_t(u"TWO"), _bstr_t(u"TWO_HELP"));
    const CSharedRef<CEnumValueList> sharedEntries = ShareBlock(std::move(entries));
    const CParameterDescriptionRef sharedDescription = MakeSharedBlock<CParameterDescription>(
        1, _bstr_t(u"p"), _bstr_t(u"LABEL"), _bstr_t(u"HELP"), _bstr_t(u"UNIT"));

    using Read = std::function<std::string(CPrimitiveParameter&)>;
    using Change = std::function<void(CPrimitiveParameter&)>;
    // Puts the numeric options into one string, so a change that spills into a different option
    // shows up as well. Ranges are a linked list and each adds its own part, such as [0.000000,
    // 100.000000].
    const Read numeric = [](CPrimitiveParameter& parameter) {
        auto& n = static_cast<CNumericParameter&>(parameter);
        std::string state = Utf8(n.GetDisplayFormat()) + " x" + std::to_string(n.GetFactor()) + " +" +
                            std::to_string(n.GetOffset()) + " default " + std::to_string(n.GetDefaultValue());
        for (const CNumericRange* range = n.GetRanges(); range != nullptr; range = range->m_pNext)
            state += " [" + std::to_string(range->m_minimum) + ", " + std::to_string(range->m_maximum) + "]";
        return state;
    };
    const Read enumeration = [](CPrimitiveParameter& parameter) {
        std::string state;
        for (const CPossibleEnumValue* entry : static_cast<CEnumParameter&>(parameter).GetPossibleValues())
            state += std::to_string(entry->m_value) + "=" + Utf8(entry->m_label) + " ";
        return state;
    };
    // Reads the number of bits and the status of bits 1 and 2, so both an added bit and a changed
    // status alter the text.
    const Read bits = [](CPrimitiveParameter& parameter) {
        auto& b = static_cast<CBitEnumParameter&>(parameter);
        return std::to_string(b.GetBitCount()) + " bits, status " + std::to_string(b.GetBitStatus(1)) + " " +
               std::to_string(b.GetBitStatus(2));
    };
    const Read texts = [](CPrimitiveParameter& parameter) {
        return std::to_string(parameter.GetId()) + " " + Utf8(parameter.GetName()) + " " + Utf8(parameter.GetLabel()) +
               " " + Utf8(parameter.GetHelp()) + " " + Utf8(parameter.GetUnit());
    };
    const auto asNumeric = [](CPrimitiveParameter& parameter) -> CNumericParameter& {
        return static_cast<CNumericParameter&>(parameter);
    };
    // A case ties a type code to a reader and a change. The code must create the type that both
    // cast to, since static_cast does not check it, and the reader must cover the changed setting,
    // or the check for a difference fails.
    const struct
    {
        const char* name;
        ULONG typeCode;
        Read read;
        Change change;
    } cases[] = {
        {"the factor", 50, numeric, [&](CPrimitiveParameter& p) { asNumeric(p).SetFactor(2.0); }},
        {"the offset", 51, numeric, [&](CPrimitiveParameter& p) { asNumeric(p).SetOffset(3.0); }},
        {"a range added", 50, numeric, [&](CPrimitiveParameter& p) { asNumeric(p).AddRange(200.0, 300.0); }},
        {"a range's maximum", 13, numeric, [&](CPrimitiveParameter& p) { asNumeric(p).SetRangeMaximum(50.0, 0); }},
        {"the display format", 50, numeric,
         [&](CPrimitiveParameter& p) { asNumeric(p).SetDisplayFormat(_bstr_t(u"%.4f")); }},
        {"the default", 50, numeric, [&](CPrimitiveParameter& p) { asNumeric(p).SetDefaultValue(5.0); }},
        {"an entry added", 60, enumeration,
         [](CPrimitiveParameter& p) {
             static_cast<CEnumParameter&>(p).AddPossibleValue(3, _bstr_t(u"THREE"), _bstr_t(u""));
         }},
        {"the entries cleared", 60, enumeration,
         [](CPrimitiveParameter& p) { static_cast<CEnumParameter&>(p).ClearPossibleValues(); }},
        {"a bit added", 71, bits,
         [](CPrimitiveParameter& p) {
             // The value 4 is a bit not yet described beside 1 and 2, so the count has to grow.
             static_cast<CBitEnumParameter&>(p).AddPossibleValue(4, _bstr_t(u"FOUR"), _bstr_t(u""));
         }},
        {"a bit's status", 71, bits, [](CPrimitiveParameter& p) { static_cast<CBitEnumParameter&>(p).SetBitStatus(1, 1); }},
        {"the label", 60, texts, [](CPrimitiveParameter& p) { p.SetLabel(_bstr_t(u"OTHER")); }},
        {"the unit", 50, texts, [&](CPrimitiveParameter& p) { asNumeric(p).SetUnit(_bstr_t(u"bar")); }},
        {"the help", 71, texts, [](CPrimitiveParameter& p) { p.SetHelp(_bstr_t(u"OTHER_HELP")); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The memories are new for each case because every parameter uses id 1, while the shared
        // blocks above serve all cases.
        CVirtualMemory online(nullptr, &m_services, _bstr_t(u"OnlineParameters"), true);
        CVirtualMemory offline(nullptr, &m_services, _bstr_t(u"OfflineParameters"), false);
        CVirtualMemory later(nullptr, &m_services, _bstr_t(u"OfflineParameters"), false);
        // Code 60 makes an enumeration and 71 a bit enumeration, both attached to the same
        // entries; other codes make a number attached to the shared options. All three memories go
        // through here, so their parameters start out alike.
        const auto make = [&](CVirtualMemory& memory) -> CPrimitiveParameter& {
            CParameterFactory factory(&memory, &m_services);
            CPrimitiveParameter* made = nullptr;
            if (c.typeCode == 60)
            {
                CEnumParameter* enumeration = factory.CreateEnumParameter(sharedDescription, c.typeCode);
                enumeration->ShareEntries(sharedEntries);
                made = enumeration;
            }
            else if (c.typeCode == 71)
            {
                CBitEnumParameter* bitEnumeration = factory.CreateBitEnumParameter(sharedDescription, c.typeCode);
                bitEnumeration->ShareEntries(sharedEntries);
                made = bitEnumeration;
            }
            else
            {
                CNumericParameter* number = factory.CreateNumericParameter(sharedDescription, c.typeCode);
                number->ShareOptions(sharedOptions);
                made = number;
            }
            return *made;
        };
        CPrimitiveParameter& changed = make(online);
        CPrimitiveParameter& other = make(offline);
        const std::string before = c.read(changed);
        // Without equal readings at the start, the comparisons after the change would prove
        // nothing.
        ASSERT_EQ(c.read(other), before);

        c.change(changed);
        EXPECT_NE(c.read(changed), before);
        EXPECT_EQ(c.read(other), before);
        // This parameter is made only now, from the same shared blocks, so a setter that had
        // written into them would be noticed here.
        EXPECT_EQ(c.read(make(later)), before);
        // A second change finds the parameter's own description.
        c.change(changed);
        // Only the other parameter is compared this time: repeating a change such as
        // SetFactor(2.0) may leave the changed one reading as it did.
        EXPECT_EQ(c.read(other), before);
    }
}
