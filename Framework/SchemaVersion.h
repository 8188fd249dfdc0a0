// A four-part version (major, minor, release, build) read from the schema
// version text of FDT documents and compared with supported versions.
//
// Parse reads two forms:
//   compact  "<major>.<digits>"   the digits after the point are minor,
//            release and build, one digit each ("1.21" is 1.2.1; "1.2" sets
//            major and minor only; a non-digit reads as 0; more than three
//            digits are ignored);
//   dotted   "<major>.<minor>.<release>[.<build>]"  each part a decimal number
//            ("1.2.1" is 1.2.1).
// Parts the text does not give keep their values. Parse never throws: a text
// without a point (framework error 573) or with a part that is not a number
// is logged at level 1 and the parts read before the failure keep their new
// values.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class SchemaVersion
{
public:
    SchemaVersion() = default;
    SchemaVersion(LONG major, LONG minor, LONG release, LONG build);

    // 0 when equal; else this part minus the given part for the first unequal
    // part in the order major, minor, release, build.
    LONG Compare(LONG major, LONG minor, LONG release, LONG build) const;
    LONG Compare(const SchemaVersion& other) const;

    void Parse(const _bstr_t& text);

    LONG major = 0;
    LONG minor = 0;
    LONG release = 0;
    LONG build = 0;
};
