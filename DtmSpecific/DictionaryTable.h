// The KR70 parameter dictionary as data: the 145 primitive parameters of each
// parameter memory in creation order, with every attribute the parameter
// initializer gives them, and the structures built over them afterwards (unit
// relations, device-variable collections, HART index arrays, method actions).
//
// The tables are transcribed once and read by the parameter initializer, which
// walks them per memory (the online memory with name registration, the offline
// memory without). For one PrimitiveParameter the walk is:
//   1. create it through the parameter factory by CreationKindOf(typeCode):
//      numeric (id, name, typeCode), enumeration (id, name, EEnum8), bit
//      enumeration (id, name, EBitEnum8), string (id, name, typeCode, length),
//      date (id, name), which registers it in the memory under the id;
//   2. add `entries` in order (enumeration or bit-enumeration entries);
//   3. numeric: set `numeric->displayFormat` when present (otherwise the
//      factory's format by type code stays, or none for floats);
//   4. set the default: `numeric->defaultValue` or `enumDefault` when present;
//   5. reset to default (every primitive parameter);
//   6. set the label key and the help key, each only when present
//      (std::nullopt means "not set"; an empty text is set as empty);
//   7. the unit: `unitText` when not empty, else `unitParameter` when present
//      (fetched as a primitive parameter of the same memory);
//   8. numeric: range 0 = [rangeMinimum, rangeMaximum], then the factor;
//   9. dynamic flag when `dynamic`, signal type when not undefined;
//  10. visible, then the handling `access`.
// Then UnitRelations(), Collections(), IndexArrays() and MethodActions(), in
// that order.
//
// Data only: no parameter-model types appear here; type codes and handlings
// are those of Contracts/ParameterTypes.h. Built on first use, then
// read-only; safe to read from any thread.
#pragma once

#include "Contracts/ParameterTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kr70::transmitter
{

// Which factory operation creates a parameter of a type code.
enum class CreationKind
{
    Numeric,
    Enumeration,
    BitEnumeration,
    String,
    Date,
    Unsupported,
};
CreationKind CreationKindOf(std::uint32_t typeCode);

// Bytes a primitive parameter of the type code reserves in its memory's value
// buffer (length: characters, strings only). 0 for a code the parameter model
// has no class for, and for a packed-ASCII length that is not a multiple of 4.
std::uint32_t ValueWidth(std::uint32_t typeCode, std::uint32_t length = 0);

// Signal type of a primitive parameter.
enum class SignalType : std::int32_t
{
    Undefined = 0,
    Input = 1,
    Output = 2,
};

// One entry of an enumeration (value) or bit enumeration (bit value).
struct EnumEntry
{
    std::uint32_t value = 0;
    std::string label;
    std::string help; // empty where the dictionary gives none
};

// Settings of a numeric parameter. Every numeric parameter has one range
// (index 0) and a conversion factor.
struct NumericSettings
{
    std::optional<std::string> displayFormat; // the dictionary's own format only
    std::optional<double> defaultValue;
    double rangeMinimum = 0.0;
    double rangeMaximum = 0.0;
    double factor = 1.0;
};

struct PrimitiveParameter
{
    std::uint32_t id = 0;
    std::string name;
    std::uint32_t typeCode = 0;
    std::uint32_t length = 0; // characters, strings only
    std::optional<std::string> label;
    std::optional<std::string> help;
    EParameterHandling access = ParameterHandling_ReadWrite;
    bool dynamic = false;
    SignalType signalType = SignalType::Undefined;
    std::string unitText; // a text key
    std::optional<std::uint32_t> unitParameter;
    std::optional<NumericSettings> numeric; // numeric type codes only
    std::vector<EnumEntry> entries;         // enumerations and bit enumerations
    std::optional<std::uint32_t> enumDefault;
};

// The 145 primitive parameters, in creation order (which fixes the byte layout
// of the value buffer behind the standard HART parameters).
const std::vector<PrimitiveParameter>& PrimitiveParameters();

// The primitive parameter with the id, or null.
const PrimitiveParameter* FindPrimitiveParameter(std::uint32_t id);

// A unit parameter and the parameters whose values are expressed in its unit,
// in the order their change is announced.
struct UnitRelation
{
    std::uint32_t unitParameter = 0;
    std::vector<std::uint32_t> related;
};
const std::vector<UnitRelation>& UnitRelations();

// Device-variable collections; members are added with empty label and help keys.
struct CollectionMember
{
    std::uint32_t memberId = 0;
    std::uint32_t parameterId = 0;
};
struct Collection
{
    std::uint32_t id = 0;
    std::string name;
    std::vector<CollectionMember> members;
};
const std::vector<Collection>& Collections();

// HART index arrays over the collections; every element is added with the two
// integers below and empty label and help keys.
inline constexpr std::int32_t kIndexElementFirstInteger = -1;
inline constexpr std::int32_t kIndexElementSecondInteger = 1;
struct IndexArrayElement
{
    std::uint32_t index = 0;
    std::uint32_t collectionId = 0;
};
struct IndexArray
{
    std::uint32_t id = 0;
    std::string name;
    std::vector<IndexArrayElement> elements;
};
const std::vector<IndexArray>& IndexArrays();

// Device methods that the communication service runs around one parameter.
enum class ActionKind
{
    PreEdit,
    PostEdit,
    PreRead,
    PreWrite,
    PostRead,
    PostWrite,
};
struct MethodAction
{
    std::uint32_t parameterId = 0;
    ActionKind kind = ActionKind::PostRead;
    std::uint32_t methodId = 0;
};
const std::vector<MethodAction>& MethodActions();

} // namespace kr70::transmitter
