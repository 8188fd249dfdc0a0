// The XDR data types ("dt:type" of "urn:schemas-microsoft-com:datatypes")
// that the validator checks, and the check of a text against one of them.
// Date and time types are checked leniently (digits and separators only).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kr70::xml
{
enum class XdrDataType
{
    String,
    Number,
    Int,
    I1,
    I2,
    I4,
    I8,
    UI1,
    UI2,
    UI4,
    UI8,
    Boolean,
    Float,
    R4,
    R8,
    Fixed14_4,
    Uuid,
    Char,
    Uri,
    Id,
    IdRef,
    IdRefs,
    NmToken,
    NmTokens,
    Entity,
    Entities,
    Notation,
    Enumeration,
    DateTime,
    DateTimeTz,
    Date,
    Time,
    TimeTz,
    BinHex,
    BinBase64,
};

// Nullopt for a name this validator does not know.
std::optional<XdrDataType> ParseXdrDataType(std::string_view name);

// True when `value` is a valid text of the type; `enumeration` holds the
// allowed values of Enumeration (and of any type given dt:values). On failure
// `why` names the expected form.
bool CheckXdrValue(XdrDataType type, std::string_view value, const std::vector<std::string>& enumeration,
                   std::string& why);

// The names of an IDREFS/ENTITIES/NMTOKENS list.
std::vector<std::string> SplitTokens(std::string_view value);
} // namespace kr70::xml
