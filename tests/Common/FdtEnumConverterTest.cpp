/*
 * Checks the conversions between enumeration values and their FDT texts against one table per
 * enumeration. Tables() holds the expected pairs, the fallbacks and small lambdas that hide the
 * enumeration type behind LONG, so the same loops can run over all of them. Three tests walk the
 * tables: known pairs in both directions, values outside the range, and texts that match nothing.
 * A fourth pins single cases by enumerator name, and the last one checks the separate function
 * DataTypeToString. To cover a new enumeration, add a table; the loops need no change.
 */
#include "Common/FdtEnumConverter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
// A _bstr_t without a buffer becomes an empty string, so a conversion may answer with either a
// null or an empty text and still equal u"". The length is taken from the _bstr_t, not searched
// for.
std::u16string Wide(const _bstr_t& text)
{
    const WCHAR* chars = static_cast<const WCHAR*>(text);
    return chars ? std::u16string(chars, text.length()) : std::u16string();
}

// One enumeration: its values and texts, its conversions (null where the
// enumeration has no conversion in that direction) and its fallbacks.
struct EnumTable
{
    // Put into the trace of a failure, since the loops share their check lines among all
    // enumerations.
    const char* name;
    // Lists only pairs that hold in each direction the enumeration supports, so no text may occur
    // twice within one table.
    std::vector<std::pair<LONG, const char16_t*>> entries;
    // Takes a LONG so that numbers without an enumerator can be passed too. An empty function
    // tests as false, and the loops then skip this direction.
    std::function<_bstr_t(LONG)> toString;
    // Returns what the converter wrote to its output argument, as a number.
    std::function<LONG(const _bstr_t&)> fromString;
    // Null where the enumeration has no toString. It is often empty, but some enumerations name a
    // regular member, such as u"observer" for EUserLevel.
    const char16_t* toStringFallback; // text of a value outside the table
    // Not always 0: some enumerations fall back to 1, ESemanticId to 26 and EValueStatus to 14.
    // Where there is no fromString the number is not looked at.
    LONG fromStringFallback;          // value of an unmatched text
    // Usually the smallest LONG, the neighbours just before and after the table, and a far value.
    // The smallest is written as -2147483647 - 1 because 2147483648 does not fit a 32-bit int
    // before the minus sign is applied.
    std::vector<LONG> outside;        // values outside the table
};

const std::vector<EnumTable>& Tables()
{
    // Built once, on the first call, and then shared by the tests as constant data.
    static const std::vector<EnumTable> tables = {
        {"EOperationPhase",
         {{0, u"notSupported"}, {1, u"engineering"}, {2, u"commissioning"}, {3, u"runtime"}, {4, u"service"}},
         [](LONG v) { return CFdtEnumConverter::ToString(static_cast<EOperationPhase>(v)); },
         [](const _bstr_t& t)
         {
             // The start value -77 is neither an entry nor a fallback in these tables. If
             // FromString left its output untouched for some text, -77 would come back and the
             // comparison would fail. The other lambdas use it in the same way.
             EOperationPhase v = static_cast<EOperationPhase>(-77);
             CFdtEnumConverter::FromString(t, v);
             return static_cast<LONG>(v);
         },
         u"notSupported",
         0,
         {-2147483647 - 1, -1, 5, 1000}},
        {"EDataSetState",
         {{0, u"default"}, {1, u"validModified"}, {2, u"invalidModified"}, {3, u"allDataLoaded"}},
         [](LONG v) { return CFdtEnumConverter::ToString(static_cast<EDataSetState>(v)); },
         [](const _bstr_t& t)
         {
             // 0 is both a regular state and the fallback, so an unknown text can't be told from
             // u"default" after reading.
             EDataSetState v = static_cast<EDataSetState>(-77);
             CFdtEnumConverter::FromString(t, v);
             return static_cast<LONG>(v);
         },
         u"default",
         0,
         {-2147483647 - 1, -1, 4, 1000}},
        {"EUserLevel",
         {{0, u"observer"}, {1, u"operator"}, {2, u"maintenance"}, {3, u"planningEngineer"}},
         [](LONG v) { return CFdtEnumConverter::ToString(static_cast<EUserLevel>(v)); },
         [](const _bstr_t& t)
         {
             // An unknown level reads as observer, and an unknown value is also written as
             // observer.
             EUserLevel v = static_cast<EUserLevel>(-77);
             CFdtEnumConverter::FromString(t, v);
             return static_cast<LONG>(v);
         },
         u"observer",
         0,
         {-2147483647 - 1, -1, 4, 1000}},
        {"ECommunicationError",
         {{1, u"abort"},
          {2, u"noConnection"},
          {3, u"invalidCommunicationReference"},
          {4, u"notSupportedFeature"},
          {5, u"busy"},
          {6, u"noParallelServices"},
          {7, u"timeout"},
          {8, u"noPendingRequest"},
          {9, u"dtmSpecific"},
          {10, u"unknownError"},
          {11, u"sequenceTimeExpired"}},
         [](LONG v) { return CFdtEnumConverter::ToString(static_cast<ECommunicationError>(v)); },
         [](const _bstr_t& t)
         {
             // The numbers start at 1, so the fallback 0 belongs to no text and a caller can
             // recognise an unknown error. Writing 0 gives the empty text, which reads as 0 again.
             ECommunicationError v = static_cast<ECommunicationError>(-77);
             CFdtEnumConverter::FromString(t, v);
             return static_cast<LONG>(v);
         },
         u"",
         0,
         {-2147483647 - 1, 0, 12, 1000}},
        {"EMessageType",
         {{0, u"messageExclamation"}, {1, u"messageInformation"}, {2, u"messageQuestion"}, {3, u"messageStop"}},
         [](LONG v) { return CFdtEnumConverter::ToString(static_cast<EMessageType>(v)); },
         nullptr,
         u"messageInformation",
         0,
         {-2147483647 - 1, -1, 4, 1000}},
        {"EMessageButtons",
         {{0, u"buttonsAbortRetryIgnore"},
          {1, u"buttonsOk"},
          {2, u"buttonsOkCancel"},
          {3, u"buttonsRetryCancel"},
          {4, u"buttonsYesNo"},
          {5, u"buttonsYesNoCancel"}},
         [](LONG v) { return CFdtEnumConverter::ToString(static_cast<EMessageButtons>(v)); },
         nullptr,
         u"buttonsOk",
         0,
         {-2147483647 - 1, -1, 6, 1000}},
        {"EMessageDefault",
         {{0, u"buttonAbort"},
          {1, u"buttonRetry"},
          {2, u"buttonIgnore"},
          {3, u"buttonOk"},
          {4, u"buttonCancel"},
          {5, u"buttonYes"},
          {6, u"buttonNo"}},
         [](LONG v) { return CFdtEnumConverter::ToString(static_cast<EMessageDefault>(v)); },
         nullptr,
         u"",
         0,
         {-2147483647 - 1, -1, 7, 1000}},
        {"EMessageResult",
         {{0, u"nobutton"},
          {1, u"buttonAbort"},
          {2, u"buttonRetry"},
          {3, u"buttonIgnore"},
          {4, u"buttonOk"},
          {5, u"buttonCancel"},
          {6, u"buttonYes"},
          {7, u"buttonNo"}},
         nullptr,
         [](const _bstr_t& t)
         {
             // An unknown answer reads as u"nobutton", not as one of the real buttons.
             EMessageResult v = static_cast<EMessageResult>(-77);
             CFdtEnumConverter::FromString(t, v);
             return static_cast<LONG>(v);
         },
         nullptr,
         0,
         {-2147483647 - 1, -1, 8, 1000}},
        {"EAccessResult",
         {{0, u"notSupported"}, {1, u"denied"}, {2, u"systemResponse"}, {3, u"ok"}},
         nullptr,
         [](const _bstr_t& t)
         {
             // The overload is chosen by the type of v, which matters because texts repeat between
             // enumerations: u"ok" is 3 here, 0 in EAddressSetResult and 1 in EResultStatus.
             EAccessResult v = static_cast<EAccessResult>(-77);
             CFdtEnumConverter::FromString(t, v);
             return static_cast<LONG>(v);
         },
         nullptr,
         0,
         {-2147483647 - 1, -1, 4, 1000}},
        {"ELogLevel",
         {{1, u"LOG_LEVEL_ERROR"},
          {2, u"LOG_LEVEL_WARNING"},
          {3, u"LOG_LEVEL_INFO"},
          {4, u"LOG_LEVEL_TRACE"},
          {5, u"LOG_LEVEL_LIBRARY_TRACE"}},
         nullptr,
         [](const _bstr_t& t)
         {
             // There is no level 0; an unknown text reads as 1, the same value as LOG_LEVEL_ERROR.
             ELogLevel v = static_cast<ELogLevel>(-77);
             CFdtEnumConverter::FromString(t, v);
             return static_cast<LONG>(v);
         },
         nullptr,
         1,
         {-2147483647 - 1, 0, 6, 1000}},
        {"EFdtVersion",
         {{0, u"Fdt 1.2"}, {1, u"Fdt 1.2.1"}},
         [](LONG v) { return CFdtEnumConverter::ToString(static_cast<EFdtVersion>(v)); },
         nullptr,
         u"Fdt 1.2",
         0,
         {-2147483647 - 1, -1, 2, 1000}},
        {"EDocumentClass",
         {{0, u"device"}, {1, u"diagnosis"}, {2, u"oem"}},
         [](LONG v) { return CFdtEnumConverter::ToString(static_cast<EDocumentClass>(v)); },
         [](const _bstr_t& t)
         {
             // The two fallbacks do not mirror each other: an unknown value is written as an empty
             // text, not as u"device", but that empty text reads as 0. A value of 3 written and
             // read back therefore becomes device.
             EDocumentClass v = static_cast<EDocumentClass>(-77);
             CFdtEnumConverter::FromString(t, v);
             return static_cast<LONG>(v);
         },
         u"",
         0,
         {-2147483647 - 1, -1, 3, 1000}},
        {"EDocumentKind",
         {{0, u"help"}, {1, u"technicalDocumentation"}, {2, u"orderingInformation"}, {3, u"miscellaneous"}},
         [](LONG v) { return CFdtEnumConverter::ToString(static_cast<EDocumentKind>(v)); },
         [](const _bstr_t& t)
         {
             // As with EDocumentClass, an outside value gives an empty text, while an unmatched
             // text reads as the first entry, u"help".
             EDocumentKind v = static_cast<EDocumentKind>(-77);
             CFdtEnumConverter::FromString(t, v);
             return static_cast<LONG>(v);
         },
         u"",
         0,
         {-2147483647 - 1, -1, 4, 1000}},
        {"EDocumentLocation",
         {{0, u"file"}, {1, u"url"}, {2, u"exe"}},
         [](LONG v) { return CFdtEnumConverter::ToString(static_cast<EDocumentLocation>(v)); },
         [](const _bstr_t& t)
         {
             // An unmatched location reads as u"file".
             EDocumentLocation v = static_cast<EDocumentLocation>(-77);
             CFdtEnumConverter::FromString(t, v);
             return static_cast<LONG>(v);
         },
         u"",
         0,
         {-2147483647 - 1, -1, 3, 1000}},
        {"EAddressSetResult",
         {{0, u"ok"}, {1, u"failedToSet"}, {2, u"failedDuplicateAddress"}, {3, u"cancelled"}, {4, u"dtmSpecificError"}},
         [](LONG v) { return CFdtEnumConverter::ToString(static_cast<EAddressSetResult>(v)); },
         nullptr,
         u"",
         0,
         {-2147483647 - 1, -1, 5, 1000}},
        {"EAddressScope",
         {{1, u"allAddresses"}, {2, u"openGUI"}},
         [](LONG v) { return CFdtEnumConverter::ToString(static_cast<EAddressScope>(v)); },
         [](const _bstr_t& t)
         {
             // 0 is the fallback but not an entry, so it also stands among the outside values: it
             // is written as an empty text and read back as 0.
             EAddressScope v = static_cast<EAddressScope>(-77);
             CFdtEnumConverter::FromString(t, v);
             return static_cast<LONG>(v);
         },
         u"",
         0,
         {-2147483647 - 1, 0, 3, 1000}},
        {"EAddressUserInterface",
         {{0, u"openUserInterface"}, {1, u"noUserInterface"}, {2, u"setNextValidAddress"}},
         [](LONG v) { return CFdtEnumConverter::ToString(static_cast<EAddressUserInterface>(v)); },
         [](const _bstr_t& t)
         {
             // The fallback is the second entry, u"noUserInterface", so an unknown text does not
             // ask for a window.
             EAddressUserInterface v = static_cast<EAddressUserInterface>(-77);
             CFdtEnumConverter::FromString(t, v);
             return static_cast<LONG>(v);
         },
         u"",
         1,
         {-2147483647 - 1, -1, 3, 1000}},
        {"ESupportLevel",
         {{0, u"supported"}, {1, u"required"}},
         [](LONG v) { return CFdtEnumConverter::ToString(static_cast<ESupportLevel>(v)); },
         [](const _bstr_t& t)
         {
             // An unknown text reads as u"required", the second entry, and not as the zero value
             // u"supported".
             ESupportLevel v = static_cast<ESupportLevel>(-77);
             CFdtEnumConverter::FromString(t, v);
             return static_cast<LONG>(v);
         },
         u"",
         1,
         {-2147483647 - 1, -1, 2, 1000}},
        {"EFullOrPartial",
         {{0, u"full"}, {1, u"partial"}},
         [](LONG v) { return CFdtEnumConverter::ToString(static_cast<EFullOrPartial>(v)); },
         [](const _bstr_t& t)
         {
             // An unknown text reads as u"partial", so only the exact text u"full" gives 0.
             EFullOrPartial v = static_cast<EFullOrPartial>(-77);
             CFdtEnumConverter::FromString(t, v);
             return static_cast<LONG>(v);
         },
         u"",
         1,
         {-2147483647 - 1, -1, 2, 1000}},
        {"EStandardOrSpecific",
         {{0, u"standard"}, {1, u"specific"}},
         [](LONG v) { return CFdtEnumConverter::ToString(static_cast<EStandardOrSpecific>(v)); },
         [](const _bstr_t& t)
         {
             // Here too the fallback is the second entry, u"specific".
             EStandardOrSpecific v = static_cast<EStandardOrSpecific>(-77);
             CFdtEnumConverter::FromString(t, v);
             return static_cast<LONG>(v);
         },
         u"",
         1,
         {-2147483647 - 1, -1, 2, 1000}},
        {"EResultStatus",
         {{1, u"ok"}, {2, u"warning"}, {3, u"error"}, {4, u"invalid"}},
         [](LONG v) { return CFdtEnumConverter::ToString(static_cast<EResultStatus>(v)); },
         [](const _bstr_t& t)
         {
             // Unknown texts, the empty one included, read as 1, which is u"ok". In the other
             // direction 0 has no text and is written empty.
             EResultStatus v = static_cast<EResultStatus>(-77);
             CFdtEnumConverter::FromString(t, v);
             return static_cast<LONG>(v);
         },
         u"",
         1,
         {-2147483647 - 1, 0, 5, 1000}},
        {"ELimitType",
         {{0, u"none"}, {1, u"low"}, {2, u"high"}, {3, u"constant"}},
         [](LONG v) { return CFdtEnumConverter::ToString(static_cast<ELimitType>(v)); },
         [](const _bstr_t& t)
         {
             // Both fallbacks agree on u"none", so an outside value that is written and read back
             // settles at 0.
             ELimitType v = static_cast<ELimitType>(-77);
             CFdtEnumConverter::FromString(t, v);
             return static_cast<LONG>(v);
         },
         u"none",
         0,
         {-2147483647 - 1, -1, 4, 1000}},
        {"ELockError",
         {{0, u"dtmSpecific"}, {1, u"noLock"}, {2, u"notLongerValid"}, {3, u"outOfResources"}, {4, u"invalidValue"}},
         [](LONG v) { return CFdtEnumConverter::ToString(static_cast<ELockError>(v)); },
         [](const _bstr_t& t)
         {
             // u"dtmSpecific" is the fallback in both directions. The same text is 9 in
             // ECommunicationError and 20 in EFdtDataType, so a number has meaning only together
             // with its enumeration.
             ELockError v = static_cast<ELockError>(-77);
             CFdtEnumConverter::FromString(t, v);
             return static_cast<LONG>(v);
         },
         u"dtmSpecific",
         0,
         {-2147483647 - 1, -1, 5, 1000}},
        {"EApplicationId",
         {{1, u"fdtAdjustSetValue"},
          {2, u"fdtAssetManagement"},
          {3, u"fdtAuditTrail"},
          {4, u"fdtConfiguration"},
          {5, u"fdtDiagnosis"},
          {6, u"fdtForce"},
          {7, u"fdtManagement"},
          {8, u"fdtObserve"},
          {9, u"fdtOfflineCompare"},
          {10, u"fdtOfflineParameterize"},
          {11, u"fdtOnlineCompare"},
          {12, u"fdtOnlineParameterize"},
          {13, u"fdtIdentify"},
          {14, u"fdtCalibration"},
          {15, u"fdtMainOperation"},
          {16, u"fdtNetworkManagement"}},
         [](LONG v) { return CFdtEnumConverter::ToString(static_cast<EApplicationId>(v)); },
         [](const _bstr_t& t)
         {
             // The entries run from 1 to 16, and the fallback 0 is no application, so an unknown
             // text remains recognisable.
             EApplicationId v = static_cast<EApplicationId>(-77);
             CFdtEnumConverter::FromString(t, v);
             return static_cast<LONG>(v);
         },
         u"",
         0,
         {-2147483647 - 1, 0, 17, 1000}},
        {"EFdtDataType",
         {{1, u"byte"},         {2, u"float"},         {3, u"double"},     {4, u"int"},         {5, u"unsigned"},
          {6, u"enumerator"},   {7, u"bitEnumerator"}, {8, u"index"},      {9, u"ascii"},       {10, u"packedAscii"},
          {11, u"password"},    {12, u"bitString"},    {13, u"hexString"}, {14, u"date"},       {15, u"time"},
          {16, u"dateAndTime"}, {17, u"duration"},     {18, u"binary"},    {19, u"structured"}, {20, u"dtmSpecific"}},
         [](LONG v) { return CFdtEnumConverter::ToString(static_cast<EFdtDataType>(v)); },
         [](const _bstr_t& t)
         {
             // The same twenty names and numbers are expected from DataTypeToString in the last
             // test, so a change to this list has to be made there as well.
             EFdtDataType v = static_cast<EFdtDataType>(-77);
             CFdtEnumConverter::FromString(t, v);
             return static_cast<LONG>(v);
         },
         u"",
         0,
         {-2147483647 - 1, 0, 21, 1000}},
        {"ESemanticId",
         {{0, u"alarm"},
          {1, u"analogInput"},
          {2, u"analogOutput"},
          {3, u"computation"},
          {4, u"contained"},
          {5, u"correction"},
          {6, u"device"},
          {7, u"diagnostic"},
          {8, u"digitalInput"},
          {9, u"digitalOutput"},
          {10, u"discrete"},
          {11, u"discreteInput"},
          {12, u"discreteOutput"},
          {13, u"dynamic"},
          {14, u"frequency"},
          {15, u"frequencyInput"},
          {16, u"frequencyOutput"},
          {17, u"hart"},
          {18, u"input"},
          {19, u"local"},
          {20, u"localDisplay"},
          {21, u"operate"},
          {22, u"output"},
          {23, u"sensorCorrection"},
          {24, u"service"},
          {25, u"tune"}},
         [](LONG v) { return CFdtEnumConverter::ToString(static_cast<ESemanticId>(v)); },
         [](const _bstr_t& t)
         {
             // 26 is missing from both the entries and the outside values. Its text u"others" is
             // also the fallback text, and NotableEdgeCases checks it by name in both directions.
             ESemanticId v = static_cast<ESemanticId>(-77);
             CFdtEnumConverter::FromString(t, v);
             return static_cast<LONG>(v);
         },
         u"others",
         26,
         {-1, 27, 1000}},
        {"EValueStatus",
         {{0, u"bad"},
          {1, u"badConfigurationError"},
          {2, u"badNotConnected"},
          {3, u"badDeviceFailure"},
          {4, u"badSensorFailure"},
          {5, u"badLastKnownValue"},
          {6, u"badCommFailure"},
          {7, u"badOutOfService"},
          {8, u"badWaitingForInitialData"},
          {9, u"uncertain"},
          {10, u"uncertainLastUsableValue"},
          {11, u"uncertainSensorNotAccurate"},
          {12, u"uncertainEUExceeded"},
          {13, u"uncertainSubNormal"},
          {14, u"good"},
          {15, u"goodLocalOverride"}},
         [](LONG v) { return CFdtEnumConverter::ToString(static_cast<EValueStatus>(v)); },
         [](const _bstr_t& t)
         {
             // The fallback is 14, u"good", not the zero value u"bad": a status text that is
             // missing or unknown reads as good.
             EValueStatus v = static_cast<EValueStatus>(-77);
             CFdtEnumConverter::FromString(t, v);
             return static_cast<LONG>(v);
         },
         u"",
         14,
         {-2147483647 - 1, -1, 16, 1000}},
    };
    return tables;
}

TEST(FdtEnumConverter, EveryValueAndTextConvertsBothWays)
{
    for (const EnumTable& table : Tables())
    {
        SCOPED_TRACE(table.name);
        for (const auto& [value, text] : table.entries)
        {
            SCOPED_TRACE(value);
            if (table.toString)
            {
                // The left side is a std::u16string, so the characters are compared and not the
                // two pointers.
                EXPECT_EQ(Wide(table.toString(value)), text);
            }
            if (table.fromString)
            {
                // Uses the very text expected above, so where both directions exist, a value
                // written as text must read back unchanged.
                EXPECT_EQ(table.fromString(_bstr_t(text)), value);
            }
        }
    }
}

TEST(FdtEnumConverter, ValuesOutsideTheTableGiveTheFallbackText)
{
    for (const EnumTable& table : Tables())
    {
        if (!table.toString)
            continue;
        SCOPED_TRACE(table.name);
        // The neighbours catch a bounds check that is off by one: for EDataSetState, with entries
        // 0 to 3, both -1 and 4 must give u"default".
        for (LONG value : table.outside)
        {
            SCOPED_TRACE(value);
            EXPECT_EQ(Wide(table.toString(value)), table.toStringFallback);
        }
    }
}

TEST(FdtEnumConverter, UnmatchedTextsGiveTheFallbackValue)
{
    for (const EnumTable& table : Tables())
    {
        if (!table.fromString)
            continue;
        SCOPED_TRACE(table.name);
        EXPECT_EQ(table.fromString(_bstr_t(u"")), table.fromStringFallback);
        // Unlike the empty text above, this one has no buffer at all; the converter must accept it
        // and give the same fallback.
        EXPECT_EQ(table.fromString(_bstr_t()), table.fromStringFallback);
        EXPECT_EQ(table.fromString(_bstr_t(u"unknownText")), table.fromStringFallback);
        // Case-sensitive and whole-text matching.
        for (const auto& [value, text] : table.entries)
        {
            std::u16string upper(text);
            // Flips the case of the first letter by the ASCII distance of 32: u"full" becomes
            // u"Full", and u"LOG_LEVEL_INFO" becomes u"lOG_LEVEL_INFO". This relies on every text
            // starting with an ASCII letter.
            upper[0] = static_cast<char16_t>(upper[0] >= u'a' && upper[0] <= u'z' ? upper[0] - 32 : upper[0] + 32);
            EXPECT_EQ(table.fromString(_bstr_t(upper.c_str())), table.fromStringFallback) << "text " << value;
            // A single trailing blank must already prevent a match, which rules out comparing only
            // the beginning of the text or trimming it first.
            EXPECT_EQ(table.fromString(_bstr_t((std::u16string(text) + u" ").c_str())), table.fromStringFallback);
        }
    }
}

TEST(FdtEnumConverter, NotableEdgeCases)
{
    EOperationPhase phase = OperationPhase_service;
    // u"engineering" is 1 and the fallback is 0, so a match that ignored case would show up here.
    // The start value service differs from both, which proves that the output was overwritten.
    CFdtEnumConverter::FromString(_bstr_t(u"Engineering"), phase);
    EXPECT_EQ(phase, OperationPhase_notSupported);
    ELogLevel level = LogLevel_Trace;
    // The start value is the very level that a match ignoring case would give, so only a real
    // fallback to the error level passes.
    CFdtEnumConverter::FromString(_bstr_t(u"log_level_trace"), level);
    EXPECT_EQ(level, LogLevel_Error);

    // EMessageResult is EMessageDefault plus one.
    EMessageResult result = MessageResult_nobutton;
    // Expects 4, although the same text stands for 3 in EMessageDefault; the type of the output
    // argument selects the numbering.
    CFdtEnumConverter::FromString(_bstr_t(u"buttonOk"), result);
    EXPECT_EQ(result, 4);
    EXPECT_EQ(Wide(CFdtEnumConverter::ToString(MessageDefault_buttonOk)), u"buttonOk");

    // "others" is written for 26 and any unknown value, and reads as 26 like any unknown text.
    ESemanticId semantic = SemanticId_alarm;
    // Starts from alarm, which is 0, so the 26 must have been written by the call.
    CFdtEnumConverter::FromString(_bstr_t(u"others"), semantic);
    EXPECT_EQ(semantic, SemanticId_others);
    EXPECT_EQ(Wide(CFdtEnumConverter::ToString(SemanticId_others)), u"others");

    EResultStatus status = ResultStatus_invalid;
    EXPECT_EQ(Wide(CFdtEnumConverter::ToString(static_cast<EResultStatus>(0))), u"");
    // The start value invalid must be replaced: an empty text counts as unmatched and does not
    // mean "leave the output alone".
    CFdtEnumConverter::FromString(_bstr_t(u""), status);
    EXPECT_EQ(status, ResultStatus_ok);
}
} // namespace

TEST(DataTypeToString, NamesTheTwentyFdtDataTypesAndNothingElse)
{
    // Ordered by type number, which starts at 1 while the array starts at 0: type 1 is names[0],
    // u"byte", and type 20 is names[19], u"dtmSpecific". A name inserted in the middle shifts all
    // that follow.
    const char16_t* names[] = {u"byte",     u"float",     u"double",    u"int",        u"unsigned",
                               u"enumerator", u"bitEnumerator", u"index", u"ascii",    u"packedAscii",
                               u"password", u"bitString", u"hexString", u"date",       u"time",
                               u"dateAndTime", u"duration", u"binary",   u"structured", u"dtmSpecific"};
    for (LONG type = 1; type <= 20; ++type)
        EXPECT_EQ(std::u16string(names[type - 1]), Wide(DataTypeToString(type))) << type;
    // The two neighbours of the range and a negative number. Wide turns a null result into an
    // empty string, so either form passes.
    for (LONG type : {0, 21, -1})
        EXPECT_EQ(u"", Wide(DataTypeToString(type))) << type;
}
