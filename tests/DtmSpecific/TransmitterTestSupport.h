// Helpers of the transmitter-description tests: the value-buffer layout of one
// parameter memory, start values, the wire layout of command items, and the
// three standard HART parameters that are created before the dictionary.
#pragma once

#include "DtmSpecific/CommandTable.h"
#include "DtmSpecific/DictionaryTable.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace transmittertest
{
using namespace kr70::transmitter;

// A standard HART parameter, in the order the standard initializer creates it.
struct StandardParameter
{
    std::uint32_t id;
    const char* name;
    std::uint32_t typeCode;
    std::uint32_t length;
    EParameterHandling access;
};
const std::vector<StandardParameter>& StandardParameters();

// Type code and length of any parameter of a memory (standard or dictionary);
// false for an id that no primitive parameter has.
bool TypeOf(std::uint32_t id, std::uint32_t& typeCode, std::uint32_t& length);
// Handling code of any primitive parameter of a memory.
EParameterHandling AccessOf(std::uint32_t id);

struct Slot
{
    std::uint32_t offset = 0;
    std::uint32_t width = 0;
};
// Offset and width of every primitive parameter in one memory's value buffer.
std::map<std::uint32_t, Slot> BufferLayout();
// The value bytes of one parameter in a memory's hexadecimal text (as a saved
// data set holds it), in wire order and upper case; "<missing>" when the text
// ends before them.
std::string WireHex(const std::string& memoryHex, std::uint32_t id);
std::uint32_t BufferSize();

// The value a parameter holds after reset to default (stored, before the factor).
double StartValue(const PrimitiveParameter& parameter);

// Golden rows of one memory's value buffer: offset and width of representative
// parameters (standard, first and last dictionary rows, strings, the date, the
// linearisation points).
struct GoldenSlot
{
    std::uint32_t id;
    std::uint32_t offset;
    std::uint32_t width;
};
const std::vector<GoldenSlot>& GoldenSlots();

// Golden start values after reset to default: the stored value and the value
// shown (stored x factor).
struct GoldenStart
{
    std::uint32_t id;
    double stored;
    double shown;
};
const std::vector<GoldenStart>& GoldenStartValues();

// Response codes whose meaning depends on the command: the description key
// and type the command gives the code, or a null key where the command leaves
// the code undefined.
struct ResponseCodeCase
{
    std::uint32_t command;
    std::int32_t code;
    const char* key;
    std::int32_t type;
};
const std::vector<ResponseCodeCase>& ResponseCodeCases();

const EnumEntry* FindEntry(std::uint32_t parameterId, std::uint32_t value);

// The parameter that an index array reaches for (index, member), or kUnresolved.
inline constexpr std::uint32_t kUnresolved = 0xFFFFFFFF;
std::uint32_t ResolveIndexed(std::uint32_t arrayId, std::uint32_t index, std::uint32_t memberId);

// One item placed on the wire: its byte offset within the data and its width
// (a masked item reports the byte of its group).
struct PlacedItem
{
    CommandItem item;
    std::uint32_t offset = 0;
    std::uint32_t width = 0;
};
std::vector<PlacedItem> Place(const std::vector<CommandItem>& items);
std::uint32_t DataLength(const std::vector<CommandItem>& items);

} // namespace transmittertest
