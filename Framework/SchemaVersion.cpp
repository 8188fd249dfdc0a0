/*
 * Turns a version text into four numbers and orders versions by them. Parse chooses between its
 * two forms by the number of pieces the points yield and writes straight into the fields, which
 * Compare then reads part by part.
 */
#include "Framework/SchemaVersion.h"

#include "Common/Conversions.h"
#include "Common/StringUtilities.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Platform/WideText.h"

#include <list>

SchemaVersion::SchemaVersion(LONG majorPart, LONG minorPart, LONG releasePart, LONG buildPart)
    : major(majorPart), minor(minorPart), release(releasePart), build(buildPart)
{
}

// The first unequal part decides: 1.2.1 against 1.3.0 stops at minor and gives 2 - 3 = -1, without
// looking at release.
LONG SchemaVersion::Compare(LONG majorPart, LONG minorPart, LONG releasePart, LONG buildPart) const
{
    if (major != majorPart)
        return major - majorPart;
    if (minor != minorPart)
        return minor - minorPart;
    if (release != releasePart)
        return release - releasePart;
    return build - buildPart;
}

LONG SchemaVersion::Compare(const SchemaVersion& other) const
{
    return Compare(other.major, other.minor, other.release, other.build);
}

void SchemaVersion::Parse(const _bstr_t& text)
{
    try
    {
        if (!CStringUtilities::Contains(text, u"."))
            throw CBaseException(KR70_POSITION(u"SchemaVersion::Parse"), ErrorSchemaVersion, u"");

        std::list<_bstr_t> pieces;
        CStringUtilities::Split(text, pieces, u".");
        if (pieces.size() > 2)
        {
            // Dotted form: every part is a number of its own.
            LONG* parts[] = {&major, &minor, &release, &build};
            std::size_t index = 0;
            for (const _bstr_t& piece : pieces)
            {
                // There are only four targets; a fifth piece would index past the array.
                if (index == 4)
                    break;
                *parts[index++] = CConversions::to_long(static_cast<const WCHAR*>(piece), 10);
            }
            return;
        }

        major = CConversions::to_long(static_cast<const WCHAR*>(CStringUtilities::GetBeforeFirstOf(text, u".")), 10);
        const _bstr_t tail = CStringUtilities::GetAfterLastOf(text, u".");
        const WCHAR* digits = static_cast<const WCHAR*>(tail);
        LONG* parts[] = {&minor, &release, &build};
        // "1.305" gives minor 3, release 0 and build 5. The length test also keeps a null tail
        // from being read.
        for (unsigned i = 0; i < 3 && i < tail.length(); ++i)
        {
            // Each digit gets its own terminated string, since wcstol on the whole tail would read
            // 305 as one number.
            const WCHAR one[2] = {digits[i], 0};
            *parts[i] = wcstol(one, nullptr, 10);
        }
    }
    KR70_CATCH_LOG(u"", u"")
}
