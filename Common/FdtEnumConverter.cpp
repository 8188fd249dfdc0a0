/*
 * Turns numeric enumeration values into the texts of FDT documents and back by scanning constant
 * tables of number and text pairs. Each public conversion names its table and a fallback, then
 * leaves the search to TextOf or ValueOf, which return that fallback when no row matches. Towards
 * text the fallback is a string; from text it is a number, which FromString casts to the
 * enumeration and stores through its reference argument. Nothing is kept between calls, so the
 * conversions may be called in any order.
 */
#include "Common/FdtEnumConverter.h"

#include "Common/BstrText.h"

#include <string_view>

using kr70_common_detail::MakeBstr;
using kr70_common_detail::TextView;

namespace
{
// One row of a table. The text points at a string literal, which lives as long as the program, so
// a row owns nothing and a table needs no cleanup.
struct EnumText
{
    LONG value;
    const char16_t* text;
};

// The rows of these tables hold plain numbers, not the header's enumerators, so the compiler does
// not notice when the two drift apart. An enumerator that is added or renumbered in the header
// needs the same change in its table here.
constexpr EnumText kEOperationPhase[] = {
    {0, u"notSupported"}, {1, u"engineering"}, {2, u"commissioning"}, {3, u"runtime"}, {4, u"service"}};
constexpr EnumText kEDataSetState[] = {
    {0, u"default"}, {1, u"validModified"}, {2, u"invalidModified"}, {3, u"allDataLoaded"}};
constexpr EnumText kEUserLevel[] = {{0, u"observer"}, {1, u"operator"}, {2, u"maintenance"}, {3, u"planningEngineer"}};
// Rows start at 1. The number 0 matches no row, which lets FromString use it for a text that is
// not listed.
constexpr EnumText kECommunicationError[] = {{1, u"abort"},
                                             {2, u"noConnection"},
                                             {3, u"invalidCommunicationReference"},
                                             {4, u"notSupportedFeature"},
                                             {5, u"busy"},
                                             {6, u"noParallelServices"},
                                             {7, u"timeout"},
                                             {8, u"noPendingRequest"},
                                             {9, u"dtmSpecific"},
                                             {10, u"unknownError"},
                                             {11, u"sequenceTimeExpired"}};
constexpr EnumText kEMessageType[] = {
    {0, u"messageExclamation"}, {1, u"messageInformation"}, {2, u"messageQuestion"}, {3, u"messageStop"}};
constexpr EnumText kEMessageButtons[] = {
    {0, u"buttonsAbortRetryIgnore"}, {1, u"buttonsOk"},    {2, u"buttonsOkCancel"},
    {3, u"buttonsRetryCancel"},      {4, u"buttonsYesNo"}, {5, u"buttonsYesNoCancel"}};
// Numbered one lower than the same buttons in kEMessageResult: buttonOk is 3 here and 4 there,
// because that table begins with nobutton. A number from one must not be looked up in the other.
constexpr EnumText kEMessageDefault[] = {{0, u"buttonAbort"}, {1, u"buttonRetry"},  {2, u"buttonIgnore"},
                                         {3, u"buttonOk"},    {4, u"buttonCancel"}, {5, u"buttonYes"},
                                         {6, u"buttonNo"}};
// Used only from text to number; the enumeration has no ToString. The row for 0 stands for an
// answer without a button, which shifts the buttons up to 1 to 7.
constexpr EnumText kEMessageResult[] = {{0, u"nobutton"},     {1, u"buttonAbort"}, {2, u"buttonRetry"},
                                        {3, u"buttonIgnore"}, {4, u"buttonOk"},    {5, u"buttonCancel"},
                                        {6, u"buttonYes"},    {7, u"buttonNo"}};
constexpr EnumText kEAccessResult[] = {{0, u"notSupported"}, {1, u"denied"}, {2, u"systemResponse"}, {3, u"ok"}};
// The texts are not the enumerators' own names: LOG_LEVEL_INFO is the text for LogLevel_Info, 3.
// Since matching is case-sensitive, "log_level_info" or "Info" finds no row.
constexpr EnumText kELogLevel[] = {{1, u"LOG_LEVEL_ERROR"},
                                   {2, u"LOG_LEVEL_WARNING"},
                                   {3, u"LOG_LEVEL_INFO"},
                                   {4, u"LOG_LEVEL_TRACE"},
                                   {5, u"LOG_LEVEL_LIBRARY_TRACE"}};
constexpr EnumText kEFdtVersion[] = {{0, u"Fdt 1.2"}, {1, u"Fdt 1.2.1"}};
constexpr EnumText kEDocumentClass[] = {{0, u"device"}, {1, u"diagnosis"}, {2, u"oem"}};
constexpr EnumText kEDocumentKind[] = {
    {0, u"help"}, {1, u"technicalDocumentation"}, {2, u"orderingInformation"}, {3, u"miscellaneous"}};
constexpr EnumText kEDocumentLocation[] = {{0, u"file"}, {1, u"url"}, {2, u"exe"}};
constexpr EnumText kEAddressSetResult[] = {
    {0, u"ok"}, {1, u"failedToSet"}, {2, u"failedDuplicateAddress"}, {3, u"cancelled"}, {4, u"dtmSpecificError"}};
// The numbers are 1 and 2 only, so 0 stays free as the result for an unlisted text.
constexpr EnumText kEAddressScope[] = {{1, u"allAddresses"}, {2, u"openGUI"}};
constexpr EnumText kEAddressUserInterface[] = {
    {0, u"openUserInterface"}, {1, u"noUserInterface"}, {2, u"setNextValidAddress"}};
constexpr EnumText kESupportLevel[] = {{0, u"supported"}, {1, u"required"}};
constexpr EnumText kEFullOrPartial[] = {{0, u"full"}, {1, u"partial"}};
constexpr EnumText kEStandardOrSpecific[] = {{0, u"standard"}, {1, u"specific"}};
constexpr EnumText kEResultStatus[] = {{1, u"ok"}, {2, u"warning"}, {3, u"error"}, {4, u"invalid"}};
constexpr EnumText kELimitType[] = {{0, u"none"}, {1, u"low"}, {2, u"high"}, {3, u"constant"}};
constexpr EnumText kELockError[] = {
    {0, u"dtmSpecific"}, {1, u"noLock"}, {2, u"notLongerValid"}, {3, u"outOfResources"}, {4, u"invalidValue"}};
// Numbers run without gaps from 1 to 16; 0 is not an application id and marks an unmatched text in
// FromString.
constexpr EnumText kEApplicationId[] = {{1, u"fdtAdjustSetValue"}, {2, u"fdtAssetManagement"},
                                        {3, u"fdtAuditTrail"},     {4, u"fdtConfiguration"},
                                        {5, u"fdtDiagnosis"},      {6, u"fdtForce"},
                                        {7, u"fdtManagement"},     {8, u"fdtObserve"},
                                        {9, u"fdtOfflineCompare"}, {10, u"fdtOfflineParameterize"},
                                        {11, u"fdtOnlineCompare"}, {12, u"fdtOnlineParameterize"},
                                        {13, u"fdtIdentify"},      {14, u"fdtCalibration"},
                                        {15, u"fdtMainOperation"}, {16, u"fdtNetworkManagement"}};
// Serves the typed conversions and DataTypeToString alike, so a change of a text here reaches
// both. Numbers run from 1 to 20.
constexpr EnumText kEFdtDataType[] = {
    {1, u"byte"},         {2, u"float"},         {3, u"double"},     {4, u"int"},         {5, u"unsigned"},
    {6, u"enumerator"},   {7, u"bitEnumerator"}, {8, u"index"},      {9, u"ascii"},       {10, u"packedAscii"},
    {11, u"password"},    {12, u"bitString"},    {13, u"hexString"}, {14, u"date"},       {15, u"time"},
    {16, u"dateAndTime"}, {17, u"duration"},     {18, u"binary"},    {19, u"structured"}, {20, u"dtmSpecific"}};
// Covers 0 to 25 and has no row for SemanticId_others, 26. That value works through the fallbacks
// of both directions instead, so they must stay in step with the enumerator; see the two
// ESemanticId conversions.
constexpr EnumText kESemanticId[] = {{0, u"alarm"},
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
                                     {25, u"tune"}};
// Rows are grouped by the beginning of their text: 0 to 8 bad, 9 to 13 uncertain, 14 and 15 good.
// The lookup compares whole texts, so "bad" finds row 0 and not one of the longer texts that begin
// with it.
constexpr EnumText kEValueStatus[] = {{0, u"bad"},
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
                                      {15, u"goodLocalOverride"}};

// Looks a number up in a table of any length; N is deduced from the array, so adding a row needs
// no change here. Enumerations reach the LONG parameter by implicit conversion, which works
// because they are unscoped.
template <std::size_t N> _bstr_t TextOf(const EnumText (&table)[N], LONG value, const char16_t* fallback)
{
    // Compares the value column instead of indexing by it, because several tables start at 1 and
    // an incoming number may lie outside the table or be negative.
    for (const EnumText& entry : table)
        if (entry.value == value)
            return MakeBstr(entry.text);
    return MakeBstr(fallback);
}

// The reverse of TextOf: the first row with an equal text gives the number. Texts are unique
// within each table, so the order of rows does not affect the result.
template <std::size_t N> LONG ValueOf(const EnumText (&table)[N], const _bstr_t& text, LONG fallback)
{
    // A view owns no characters; it relies on the text argument, which the caller's reference
    // keeps alive until the search ends.
    const std::u16string_view view = TextView(text);
    // Compares full length and content, with no trimming or case folding: "runtime" gives 3 in
    // kEOperationPhase, while "Runtime" or "runtime " runs through to the fallback.
    for (const EnumText& entry : table)
        if (view == entry.text)
            return entry.value;
    return fallback;
}
} // namespace

// A phase outside 0 to 4 is written as "notSupported": the number 7 becomes that text and reads
// back as 0, so the original number is lost.
_bstr_t CFdtEnumConverter::ToString(EOperationPhase value)
{
    return TextOf(kEOperationPhase, value, u"notSupported");
}

void CFdtEnumConverter::FromString(const _bstr_t& text, EOperationPhase& value)
{
    value = static_cast<EOperationPhase>(ValueOf(kEOperationPhase, text, 0));
}

_bstr_t CFdtEnumConverter::ToString(EDataSetState value)
{
    return TextOf(kEDataSetState, value, u"default");
}

// An unlisted text ends as 0, the same result as for the text "default"; the caller cannot tell
// the two apart.
void CFdtEnumConverter::FromString(const _bstr_t& text, EDataSetState& value)
{
    value = static_cast<EDataSetState>(ValueOf(kEDataSetState, text, 0));
}

_bstr_t CFdtEnumConverter::ToString(EUserLevel value)
{
    return TextOf(kEUserLevel, value, u"observer");
}

// Unmatched texts give 0, observer, the first level of the table, so a misspelt level never comes
// out as one of the other three.
void CFdtEnumConverter::FromString(const _bstr_t& text, EUserLevel& value)
{
    value = static_cast<EUserLevel>(ValueOf(kEUserLevel, text, 0));
}

_bstr_t CFdtEnumConverter::ToString(ECommunicationError value)
{
    return TextOf(kECommunicationError, value, u"");
}

// The fallback 0 is not an enumerator. It differs from 10, which results only from the text
// "unknownError" itself.
void CFdtEnumConverter::FromString(const _bstr_t& text, ECommunicationError& value)
{
    value = static_cast<ECommunicationError>(ValueOf(kECommunicationError, text, 0));
}

// The fallback is row 1, messageInformation, not row 0; a number such as 9 is therefore written as
// an information message and not as an exclamation.
_bstr_t CFdtEnumConverter::ToString(EMessageType value)
{
    return TextOf(kEMessageType, value, u"messageInformation");
}

// A number outside 0 to 5 gives the set with the single OK button, row 1 of the table, not the
// abort, retry and ignore set at 0.
_bstr_t CFdtEnumConverter::ToString(EMessageButtons value)
{
    return TextOf(kEMessageButtons, value, u"buttonsOk");
}

_bstr_t CFdtEnumConverter::ToString(EMessageDefault value)
{
    return TextOf(kEMessageDefault, value, u"");
}

// An unlisted answer reads as 0, nobutton, so it is never taken for a button the user pressed.
void CFdtEnumConverter::FromString(const _bstr_t& text, EMessageResult& value)
{
    value = static_cast<EMessageResult>(ValueOf(kEMessageResult, text, 0));
}

// Success is 3 here and the fallback is 0, notSupported, so an unlisted text is never reported as
// ok.
void CFdtEnumConverter::FromString(const _bstr_t& text, EAccessResult& value)
{
    value = static_cast<EAccessResult>(ValueOf(kEAccessResult, text, 0));
}

// The fallback is 1, the Error level, since 0 is no level. "LOG_LEVEL_TRACE" gives 4, an unlisted
// name gives 1.
void CFdtEnumConverter::FromString(const _bstr_t& text, ELogLevel& value)
{
    value = static_cast<ELogLevel>(ValueOf(kELogLevel, text, 1));
}

_bstr_t CFdtEnumConverter::ToString(EFdtVersion value)
{
    return TextOf(kEFdtVersion, value, u"Fdt 1.2");
}

_bstr_t CFdtEnumConverter::ToString(EDocumentClass value)
{
    return TextOf(kEDocumentClass, value, u"");
}

void CFdtEnumConverter::FromString(const _bstr_t& text, EDocumentClass& value)
{
    value = static_cast<EDocumentClass>(ValueOf(kEDocumentClass, text, 0));
}

_bstr_t CFdtEnumConverter::ToString(EDocumentKind value)
{
    return TextOf(kEDocumentKind, value, u"");
}

void CFdtEnumConverter::FromString(const _bstr_t& text, EDocumentKind& value)
{
    value = static_cast<EDocumentKind>(ValueOf(kEDocumentKind, text, 0));
}

_bstr_t CFdtEnumConverter::ToString(EDocumentLocation value)
{
    return TextOf(kEDocumentLocation, value, u"");
}

void CFdtEnumConverter::FromString(const _bstr_t& text, EDocumentLocation& value)
{
    value = static_cast<EDocumentLocation>(ValueOf(kEDocumentLocation, text, 0));
}

_bstr_t CFdtEnumConverter::ToString(EAddressSetResult value)
{
    return TextOf(kEAddressSetResult, value, u"");
}

_bstr_t CFdtEnumConverter::ToString(EAddressScope value)
{
    return TextOf(kEAddressScope, value, u"");
}

void CFdtEnumConverter::FromString(const _bstr_t& text, EAddressScope& value)
{
    value = static_cast<EAddressScope>(ValueOf(kEAddressScope, text, 0));
}

_bstr_t CFdtEnumConverter::ToString(EAddressUserInterface value)
{
    return TextOf(kEAddressUserInterface, value, u"");
}

// The fallback is 1, noUserInterface, not the enumeration's zero: an unlisted text does not ask
// for the user interface to be opened.
void CFdtEnumConverter::FromString(const _bstr_t& text, EAddressUserInterface& value)
{
    value = static_cast<EAddressUserInterface>(ValueOf(kEAddressUserInterface, text, 1));
}

_bstr_t CFdtEnumConverter::ToString(ESupportLevel value)
{
    return TextOf(kESupportLevel, value, u"");
}

// Unlike most of the two-way conversions, the fallback is the second row: only the exact text
// "supported" gives 0, everything else gives 1, required.
void CFdtEnumConverter::FromString(const _bstr_t& text, ESupportLevel& value)
{
    value = static_cast<ESupportLevel>(ValueOf(kESupportLevel, text, 1));
}

_bstr_t CFdtEnumConverter::ToString(EFullOrPartial value)
{
    return TextOf(kEFullOrPartial, value, u"");
}

void CFdtEnumConverter::FromString(const _bstr_t& text, EFullOrPartial& value)
{
    value = static_cast<EFullOrPartial>(ValueOf(kEFullOrPartial, text, 1));
}

_bstr_t CFdtEnumConverter::ToString(EStandardOrSpecific value)
{
    return TextOf(kEStandardOrSpecific, value, u"");
}

void CFdtEnumConverter::FromString(const _bstr_t& text, EStandardOrSpecific& value)
{
    value = static_cast<EStandardOrSpecific>(ValueOf(kEStandardOrSpecific, text, 1));
}

_bstr_t CFdtEnumConverter::ToString(EResultStatus value)
{
    return TextOf(kEResultStatus, value, u"");
}

// Rows start at 1, and the fallback is 1 as well, so an unlisted status gives the same number as
// "ok" and the result is one of 1 to 4 in every case.
void CFdtEnumConverter::FromString(const _bstr_t& text, EResultStatus& value)
{
    value = static_cast<EResultStatus>(ValueOf(kEResultStatus, text, 1));
}

_bstr_t CFdtEnumConverter::ToString(ELimitType value)
{
    return TextOf(kELimitType, value, u"none");
}

void CFdtEnumConverter::FromString(const _bstr_t& text, ELimitType& value)
{
    value = static_cast<ELimitType>(ValueOf(kELimitType, text, 0));
}

// Numbers outside 0 to 4 are written as "dtmSpecific", which FromString reads back as 0.
_bstr_t CFdtEnumConverter::ToString(ELockError value)
{
    return TextOf(kELockError, value, u"dtmSpecific");
}

void CFdtEnumConverter::FromString(const _bstr_t& text, ELockError& value)
{
    value = static_cast<ELockError>(ValueOf(kELockError, text, 0));
}

_bstr_t CFdtEnumConverter::ToString(EApplicationId value)
{
    return TextOf(kEApplicationId, value, u"");
}

void CFdtEnumConverter::FromString(const _bstr_t& text, EApplicationId& value)
{
    value = static_cast<EApplicationId>(ValueOf(kEApplicationId, text, 0));
}

_bstr_t CFdtEnumConverter::ToString(EFdtDataType value)
{
    return TextOf(kEFdtDataType, value, u"");
}

// Gives 0 for an unlisted type name. That is no data type, so a caller can test for it before
// using the result.
void CFdtEnumConverter::FromString(const _bstr_t& text, EFdtDataType& value)
{
    value = static_cast<EFdtDataType>(ValueOf(kEFdtDataType, text, 0));
}

// Number 26 has no row and becomes "others" through the fallback. So does any number beyond it: 40
// is written as "others" and comes back as 26.
_bstr_t CFdtEnumConverter::ToString(ESemanticId value)
{
    return TextOf(kESemanticId, value, u"others");
}

// The fallback 26 is SemanticId_others. The text "others" has no row either and takes this same
// path, which is how 26 survives the way to text and back.
void CFdtEnumConverter::FromString(const _bstr_t& text, ESemanticId& value)
{
    value = static_cast<ESemanticId>(ValueOf(kESemanticId, text, 26));
}

_bstr_t CFdtEnumConverter::ToString(EValueStatus value)
{
    return TextOf(kEValueStatus, value, u"");
}

// An unlisted status gives 14, good. Keep this number equal to ValueStatus_good if the enumeration
// is ever renumbered.
void CFdtEnumConverter::FromString(const _bstr_t& text, EValueStatus& value)
{
    value = static_cast<EValueStatus>(ValueOf(kEValueStatus, text, 14));
}

// Takes a bare number for callers that hold no EFdtDataType. The cast is defined for every LONG
// because the enumeration's underlying type is LONG, and the table search does the range check: 4
// gives "int".
_bstr_t DataTypeToString(LONG dataType)
{
    return CFdtEnumConverter::ToString(static_cast<EFdtDataType>(dataType));
}
