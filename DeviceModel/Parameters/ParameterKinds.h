// The kinds of value behind the facets (Dtm/DeviceModel/ParameterFacets.h):
// one stateless object per kind, which the kind's own parameter class hands
// out with itself (CNumericParameter::AsNumeric, CEnumParameter::AsEnum,
// CBitEnumParameter::AsBitEnum, CStringParameter::AsText). A kind is applied
// to its own class's parameters only, so it reads the parameter through that
// class.
//
// Lives on: any thread; the kinds hold nothing (the parameter's own rules
// apply to the calls).
#pragma once

#include "Dtm/DeviceModel/ParameterFacets.h"

const INumericKind& NumericKind();
const IEnumKind& EnumKind();
const IBitEnumKind& BitEnumKind();
const ITextKind& TextKind();
