#include "TransmitterTestSupport.h"

#include <algorithm>
#include <bit>

namespace transmittertest
{

const std::vector<StandardParameter>& StandardParameters()
{
    static const std::vector<StandardParameter> parameters = {
        {1, "polling_address", TypeCode::Enum8, 0, Access::ReadWrite},
        {2, "tag", TypeCode::PackedAscii, 8, Access::ReadWrite},
        {0, "device_status", TypeCode::BitEnum8, 0, Access::Read},
    };
    return parameters;
}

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

Access AccessOf(std::uint32_t id)
{
    for (const StandardParameter& parameter : StandardParameters())
        if (parameter.id == id)
            return parameter.access;
    const PrimitiveParameter* parameter = FindPrimitiveParameter(id);
    return parameter ? parameter->access : Access::Read;
}

std::map<std::uint32_t, Slot> BufferLayout()
{
    std::map<std::uint32_t, Slot> layout;
    std::uint32_t end = 0;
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
        if (parameter.enumDefault)
            return *parameter.enumDefault;
        return parameter.entries.empty() ? 0.0 : parameter.entries.front().value;
    case CreationKind::BitEnumeration:
        return parameter.enumDefault.value_or(0);
    default:
        return 0.0;
    }
}

const EnumEntry* FindEntry(std::uint32_t parameterId, std::uint32_t value)
{
    const PrimitiveParameter* parameter = FindPrimitiveParameter(parameterId);
    if (parameter == nullptr)
        return nullptr;
    const auto found = std::find_if(parameter->entries.begin(), parameter->entries.end(),
                                    [value](const EnumEntry& entry) { return entry.value == value; });
    return found == parameter->entries.end() ? nullptr : &*found;
}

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
        PlacedItem place{item, end, 0};
        if (item.kind == ItemKind::Constant)
        {
            place.width = 1;
            fieldWidth = 0;
        }
        else if (item.mask != 0)
        {
            const std::uint32_t maskWidth = (std::bit_width(item.mask) + 7) / 8;
            if (fieldWidth == 0 || maskWidth > fieldWidth)
            {
                fieldOffset = end;
                fieldWidth = maskWidth;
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
    for (const PlacedItem& place : Place(items))
        length = std::max(length, place.offset + place.width);
    return length;
}

} // namespace transmittertest
