/*
 * Computes the expected layout, start values and command data of the transmitter from the
 * description tables, next to literal golden rows to compare with. Type and length lookups try the
 * three standard parameters before the dictionary. BufferLayout() adds up value widths in creation
 * order, and BufferSize() and WireHex() build on its slots. Place() does the same for the items of
 * a command, except that masked neighbours share bytes, and DataLength() takes the end of the
 * furthest item.
 */
#include "TransmitterTestSupport.h"

#include <algorithm>
#include <bit>
#include <cctype>

namespace transmittertest
{

// The order of the rows is significant: BufferLayout() gives out offsets in this order, ahead of
// all dictionary parameters.
const std::vector<StandardParameter>& StandardParameters()
{
    static const std::vector<StandardParameter> parameters = {
        {1, "polling_address", EEnum8, 0, ParameterHandling_ReadWrite},
        {2, "tag", EPackedAscii, 8, ParameterHandling_ReadWrite},
        {0, "device_status", EBitEnum8, 0, ParameterHandling_Read},
    };
    return parameters;
}

// On false both outputs keep their old values, so callers that ignore the result set them to 0
// beforehand.
bool TypeOf(std::uint32_t id, std::uint32_t& typeCode, std::uint32_t& length)
{
    for (const StandardParameter& parameter : StandardParameters())
        if (parameter.id == id)
        {
            typeCode = parameter.typeCode;
            length = parameter.length;
            return true;
        }
    if (const PrimitiveParameter* parameter = FindPrimitiveParameter(id))
    {
        typeCode = parameter->typeCode;
        length = parameter->length;
        return true;
    }
    return false;
}

EParameterHandling AccessOf(std::uint32_t id)
{
    for (const StandardParameter& parameter : StandardParameters())
        if (parameter.id == id)
            return parameter.access;
    const PrimitiveParameter* parameter = FindPrimitiveParameter(id);
    // An unknown id also yields Read, so the result can't tell it from a parameter that is
    // read-only.
    return parameter ? parameter->access : ParameterHandling_Read;
}

std::map<std::uint32_t, Slot> BufferLayout()
{
    std::map<std::uint32_t, Slot> layout;
    std::uint32_t end = 0;
    // Each value starts where the previous one ended, without padding. polling_address takes byte
    // 0, tag bytes 1 to 6 and device_status byte 7, so the first dictionary parameter starts at 8.
    auto reserve = [&](std::uint32_t id, std::uint32_t typeCode, std::uint32_t length) {
        const std::uint32_t width = ValueWidth(typeCode, length);
        layout[id] = {end, width};
        end += width;
    };
    for (const StandardParameter& parameter : StandardParameters())
        reserve(parameter.id, parameter.typeCode, parameter.length);
    for (const PrimitiveParameter& parameter : PrimitiveParameters())
        reserve(parameter.id, parameter.typeCode, parameter.length);
    return layout;
}

std::uint32_t BufferSize()
{
    std::uint32_t size = 0;
    // The map is sorted by id, not by offset, so its last entry need not be the last in the buffer
    // and the maximum end is needed. y0 at 457 with 4 bytes gives 461.
    for (const auto& [id, slot] : BufferLayout())
        size = std::max(size, slot.offset + slot.width);
    return size;
}

double StartValue(const PrimitiveParameter& parameter)
{
    switch (CreationKindOf(parameter.typeCode))
    {
    case CreationKind::Numeric:
        return parameter.numeric ? parameter.numeric->defaultValue.value_or(0.0) : 0.0;
    case CreationKind::Enumeration:
        // An explicit default wins even if no entry has that value, as with device_type and its 0.
        // Without one the first entry counts, which gives electronic_temp_units 32.
        if (parameter.enumDefault)
            return *parameter.enumDefault;
        return parameter.entries.empty() ? 0.0 : parameter.entries.front().value;
    case CreationKind::BitEnumeration:
        return parameter.enumDefault.value_or(0);
    default:
        return 0.0;
    }
}

const std::vector<GoldenSlot>& GoldenSlots()
{
    // These are literals, independent of BufferLayout(), so an inserted, removed or resized
    // parameter shows up as a shift in the later rows. Packed characters take 6 bits each: 8 need
    // 6 bytes and 32 need 24.
    static const std::vector<GoldenSlot> golden = {
        {1, 0, 1},     // polling_address
        {2, 1, 6},     // tag, 8 packed characters
        {0, 7, 1},     // device_status
        {4, 8, 1},     // manufacturer_id, the first dictionary parameter
        {13, 18, 3},   // device_id
        {15, 22, 4},   // pressureValue
        {30, 75, 24},  // message, 32 packed characters
        {31, 99, 12},  // descriptor
        {32, 111, 3},  // date
        {38, 125, 3},  // final_assembly_number
        {44, 161, 1},  // wrd_SSMod_H
        {96, 249, 24}, // long_tag
        {145, 289, 4}, // dummy_integer, the last row before the points
        {103, 293, 4}, // x20
        {123, 373, 4}, // x0
        {144, 457, 4}, // y0, the last four bytes
    };
    return golden;
}

const std::vector<GoldenStart>& GoldenStartValues()
{
    // Stored and shown differ only where a factor applies: x0 holds 1 and shows 100.
    static const std::vector<GoldenStart> golden = {
        {7, 5, 5},     // universal_revision
        {102, 5, 5},   // response_preambles
        {14, 12, 12},  // pressureUnits
        {90, 12, 12},  // eep_max_work_press_uc
        {92, 32, 32},  // eep_min_temp_unit_code
        {94, 32, 32},  // eep_max_temp_unit_code
        {24, 32, 32},  // electronic_temp_units: no default, first entry
        {4, 188, 188}, // manufacturer_id
        {5, 0, 0},     // device_type: default 0, which is no entry
        {23, 0, 0},    // loop_alarm_code
        {75, 39, 39},  // current_units
        {72, 15, 15},  // flange_type
        {60, 10, 10},  // o_ring_material
        {37, 0, 0},    // private_label_distributor
        {12, 0, 0},    // device_flags
        {15, 0, 0},    // pressureValue
        {98, 0, 0},    // old_customer_code
        {123, 1, 100}, // x0: stored 1.0, shown 100 percent
        {124, 1, 100}, // y20
    };
    return golden;
}

const std::vector<ResponseCodeCase>& ResponseCodeCases()
{
    // The same code can change its meaning or type with the command: code 5 has type 3 for command
    // 6 but type 6 for command 130, and no meaning for command 142.
    static const std::vector<ResponseCodeCase> cases = {
        {18, 9, "invalid_date_code_detected", 3},  {35, 9, "lower_range_value_too_high", 3},
        {36, 9, "applied_process_too_high", 5},    {37, 9, "applied_process_too_high", 5},
        {43, 9, "applied_process_too_high", 5},    {45, 9, "not_in_proper_current_mode", 4},
        {46, 9, "not_in_proper_current_mode", 4},  {6, 9, nullptr, 0},
        {6, 5, "too_few_data_bytes_recieved", 3},  {247, 5, "too_few_data_bytes_recieved", 3},
        {130, 5, "too_few_data_bytes_recieved", 6}, {242, 5, "too_few_data_bytes_recieved", 6},
        {12, 16, "access_restricted", 4},          {246, 16, "access_restricted", 6},
        {1, 8, "update_failure", 1},               {48, 8, "update_in_progress", 1},
        {34, 8, "set_to_nearest_possible_value", 2}, {37, 14, "new_LRV_pushed_URV_over_USL", 2},
        {35, 14, "span_too_small", 3},             {6, 12, "invalid_mode_selection", 4},
        {35, 12, "upper_range_value_too_low", 3},  {130, 12, "[invalid_unit_code]", 3},
        {130, 11, "excess_correction", 6},         {40, 11, "in_multidrop_mode", 4},
        {6, 32, "busy", 4},                        {38, 32, nullptr, 0},
        {48, 32, nullptr, 0},                      {0, 0, "no_command_specific_errors", 0},
        {0, 16, nullptr, 0},                       {142, 5, nullptr, 0},
        {40, 64, nullptr, 0},                      {999, 0, nullptr, 0},
    };
    return cases;
}

// Null means either an unknown parameter or a value without an entry. Otherwise the pointer refers
// to the entry inside the parameter's own list, not to a copy.
const EnumEntry* FindEntry(std::uint32_t parameterId, std::uint32_t value)
{
    const PrimitiveParameter* parameter = FindPrimitiveParameter(parameterId);
    if (parameter == nullptr)
        return nullptr;
    const auto found = std::find_if(parameter->entries.begin(), parameter->entries.end(),
                                    [value](const EnumEntry& entry) { return entry.value == value; });
    return found == parameter->entries.end() ? nullptr : &*found;
}

// Follows array id and index to a collection, then the member id to a parameter. The first full
// match wins; a matching array or element that leads nowhere doesn't end the search.
std::uint32_t ResolveIndexed(std::uint32_t arrayId, std::uint32_t index, std::uint32_t memberId)
{
    for (const IndexArray& array : IndexArrays())
    {
        if (array.id != arrayId)
            continue;
        for (const IndexArrayElement& element : array.elements)
        {
            if (element.index != index)
                continue;
            for (const Collection& collection : Collections())
                if (collection.id == element.collectionId)
                    for (const CollectionMember& member : collection.members)
                        if (member.memberId == memberId)
                            return member.parameterId;
        }
    }
    return kUnresolved;
}

// Masked items in a row share one field as wide as the widest mask so far;
// the field starts anew when a mask is wider than the current field.
std::vector<PlacedItem> Place(const std::vector<CommandItem>& items)
{
    std::vector<PlacedItem> placed;
    std::uint32_t end = 0;
    std::uint32_t fieldOffset = 0;
    std::uint32_t fieldWidth = 0; // 0: no masked field open
    for (const CommandItem& item : items)
    {
        // Starts at the current end of the data; only a masked item is moved back to its shared
        // field below.
        PlacedItem place{item, end, 0};
        if (item.kind == ItemKind::Constant)
        {
            place.width = 1;
            // A constant or an unmasked parameter closes the field, so a masked item after it
            // starts on a new byte.
            fieldWidth = 0;
        }
        else if (item.mask != 0)
        {
            // Bytes up to the highest set bit, rounded up: mask 0x0F has 4 bits and needs 1 byte,
            // 0x0100 has 9 bits and needs 2.
            const std::uint32_t maskWidth = (std::bit_width(item.mask) + 7) / 8;
            if (fieldWidth == 0 || maskWidth > fieldWidth)
            {
                fieldOffset = end;
                fieldWidth = maskWidth;
                // The end moves once per field, not per item. Masks 0xF0 and 0x0F in a row both
                // lie at byte 0, and a constant after them lies at byte 1.
                end += maskWidth;
            }
            place.offset = fieldOffset;
            place.width = fieldWidth;
            placed.push_back(place);
            continue;
        }
        else
        {
            std::uint32_t typeCode = 0;
            std::uint32_t length = 0;
            TypeOf(item.parameterId, typeCode, length);
            place.width = ValueWidth(typeCode, length);
            fieldWidth = 0;
        }
        end += place.width;
        placed.push_back(place);
    }
    return placed;
}

std::uint32_t DataLength(const std::vector<CommandItem>& items)
{
    std::uint32_t length = 0;
    // Adding up the widths would count a shared field once per masked item, hence the furthest
    // end. An empty list gives 0.
    for (const PlacedItem& place : Place(items))
        length = std::max(length, place.offset + place.width);
    return length;
}

std::string WireHex(const std::string& memoryHex, std::uint32_t id)
{
    std::uint32_t type = 0;
    std::uint32_t length = 0;
    TypeOf(id, type, length);
    // Throws std::out_of_range for an id that has no slot in the layout.
    const Slot slot = BufferLayout().at(id);
    // Two hexadecimal digits stand for one byte, so a slot at offset 22 with width 4 needs at
    // least 52 characters.
    if (memoryHex.size() < 2 * (slot.offset + slot.width))
        return "<missing>";
    // The text is cut into digit pairs so that reversing swaps whole bytes and keeps the digits
    // within each: 0000803F becomes 3F800000. Types not named in the condition, such as packed
    // text, keep their buffer order.
    std::vector<std::string> bytes;
    for (std::uint32_t i = 0; i < slot.width; ++i)
        bytes.push_back(memoryHex.substr(2 * (slot.offset + i), 2));
    // Multi-byte numbers lie in the buffer with their low byte first.
    if (type == EUInt24 || type == EInt32 || type == EFloat)
        std::reverse(bytes.begin(), bytes.end());
    std::string text;
    for (const std::string& byte : bytes)
        text += byte;
    // The unsigned char parameter matters because std::toupper is undefined for negative values
    // other than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

} // namespace transmittertest
