// Entries of the enumerations and bit enumerations of the KR70 parameter
// dictionary, and the HART manufacturer list behind `private_label_distributor`.
//
// Several parameters share a value set (pressure units, temperature units,
// materials, signalling codes); each set is written once here. Keys that follow
// a rule are formed by it:
//   pattern D  <parameter name>_<value>_EnumDescr
//   pattern B  <parameter name>_<bit value>_BitEnumDescr
//   tail R     250 not_used, 251 reserved, 252 unknown, 253 special
//   tail N     250 not_used, 251 none, 252 unknown, 253 special
//
// The manufacturer list is generated at build time from the HART manufacturer
// table beside these sources (hart-manufacturers.tsv: code and key, the key
// being the manufacturer's name as one word with underscores). Its display
// texts in the language file are the keys with every underscore read as a blank
// (ManufacturerDisplayName).
//
// Built on first use, then read-only; safe to read from any thread.
#pragma once

#include "DtmSpecific/DictionaryTable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kr70::transmitter
{

// The entries of a dictionary parameter in the order they are added (ascending
// by value); empty for a parameter that is no (bit) enumeration.
std::vector<EnumEntry> EnumerationEntries(std::uint32_t parameterId, const std::string& parameterName);

struct Manufacturer
{
    std::uint32_t code = 0;
    std::string key;
};

// The 215 HART manufacturer codes (0 to 213 and 249), ascending.
const std::vector<Manufacturer>& HartManufacturers();

// The English display text of a manufacturer key: each underscore as a blank.
std::string ManufacturerDisplayName(const std::string& key);

} // namespace kr70::transmitter
