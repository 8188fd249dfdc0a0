/*
 * Prepares parameters for a printed document in two steps: ReadOutdatedValues refreshes stale
 * values from the device, and Describe turns one parameter into its name, display text, unit and
 * limited ranges. Both work on the virtual memory passed in and skip ids it does not have. Neither
 * lets a failure of this work out: the first logs it and returns false, the second logs it and
 * returns what it had filled in so far.
 */
#include "DeviceModel/Services/DocumentedParameters.h"

#include "Common/Conversions.h"
#include "Contracts/ParameterTypes.h"
#include "DeviceModel/Parameters/ICommonServices.h"
#include "DeviceModel/Parameters/NumericParameter.h"
#include "DeviceModel/Parameters/ParameterTime.h"
#include "Dtm/DeviceModel/IPrimitiveParameter.h"
#include "Dtm/DeviceModel/ICommunication.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/DeviceModelLogger.h"
#include "Framework/LanguageSupport.h"
#include "Framework/Logger.h"

#include <cstdio>

namespace
{

// The print's lines in the framework log keep the source they have always had.
const char16_t* const kLogSource = u">>DeviceModel<<";

_bstr_t HexText(const char* format, unsigned long value)
{
    // The longest format used here, "0x%08lX", gives 10 characters for a 32-bit value; snprintf
    // cuts off whatever would exceed the buffer.
    char text[16] = {};
    std::snprintf(text, sizeof text, format, value);
    return _bstr_t(text);
}

} // namespace

CDocumentedParameters::CDocumentedParameters(ICommonServices* services, ICommunication* communication)
    : m_pServices(services), m_pCommunication(communication), m_clock(&CurrentParameterTime)
{
}

bool CDocumentedParameters::IsValueOlderThan10Seconds(LONGLONG timeOfLastChange) const
{
    // An empty clock function falls back to the current parameter time. The limit itself is not
    // old: a stamp of 100 is still fresh at 110 and outdated at 111.
    const LONGLONG now = m_clock ? m_clock() : CurrentParameterTime();
    // A stamp in the future never counts as old.
    return now > timeOfLastChange && now - timeOfLastChange > 10;
}

bool CDocumentedParameters::ReadOutdatedValues(IVirtualMemory* memory, const std::vector<ULONG>& ids)
{
    CBaseException failure;
    try
    {
        // The first failing read ends the loop, so the ids after it are not refreshed; those
        // before it keep their new values.
        for (ULONG id : ids)
        {
            if (memory == nullptr || !memory->HasParameter(id))
                continue;
            IParameter* parameter = memory->GetParameter(id);
            if (parameter == nullptr || !IsValueOlderThan10Seconds(parameter->GetTimeOfLastChange()))
                continue;
            // Checked only once a value really needs reading: with fresh values alone, a missing
            // communication is no failure.
            if (m_pCommunication == nullptr)
                throw CBaseException(KR70_POSITION(u"CDocumentationService::UploadParametersForOnlinePrinting"),
                                     _bstr_t(u"The documentation service has no communication."), _bstr_t(u""));
            m_pCommunication->ReadParameter(id);
        }
        return true;
    }
    // The failure is captured into the object declared outside the try, so that its parts can be
    // logged after the handler.
    KR70_CATCH_CAPTURE(failure, u"CDocumentationService::UploadParametersForOnlinePrinting")
    GetLogger()->Log(1, _bstr_t(kLogSource), failure.GetPosition(), failure.GetMessage(),
                     failure.GetAdditionalInfo());
    return false;
}

SDocumentedParameter CDocumentedParameters::Describe(IVirtualMemory* memory, ULONG id)
{
    SDocumentedParameter documented;
    try
    {
        if (memory == nullptr || !memory->HasParameter(id))
            return documented;
        IParameter* parameter = memory->GetParameter(id);
        IPrimitiveParameter* primitive = parameter != nullptr ? parameter->AsPrimitive() : nullptr;
        // Unknown, non-primitive and hidden parameters return the untouched default description
        // without a log entry.
        if (parameter == nullptr || parameter->GetKind() != EPrimitive || primitive == nullptr || !primitive->IsVisible())
            return documented;

        const _bstr_t name = GetText(parameter->GetLabel());
        const ULONG type = primitive->GetType();
        _bstr_t display;
        // The range tests here and below rely on the enumerators of each family being numbered
        // consecutively.
        if (type >= EEnum8 && type <= EEnum32)
        {
            // Without an enumeration facet the raw engineering value is shown instead of a label.
            const CEnumFacet enumeration = primitive->AsEnum();
            display = enumeration ? GetText(enumeration.GetCurrentValueLabel()) : parameter->GetEngineeringValue();
        }
        else if (type >= EBitEnum8 && type <= EBitEnum32)
        {
            static const char* const formats[] = {"0x%02lX", "0x%04lX", "0x%06lX", "0x%08lX"};
            // The table index needs the four bit-enumeration types to be numbered 70 to 73, in
            // order of size. Type 71 with the value 10 takes the second format and shows "0x000A".
            // Renumbering the types means changing this offset too.
            display = HexText(formats[type - 70], CConversions::to_uint(parameter->GetEngineeringValue(), 10));
        }
        else
            display = parameter->GetEngineeringValue();
        // Set only after label and value have been fetched: an exception before this point leaves
        // the description empty, while a later one, from the unit or the ranges, still leaves a
        // printable entry.
        documented.name = name;
        documented.display = display;
        documented.shown = true;

        documented.unit = parameter->GetUnitText();

        if (!IsDocumentedRangeType(type))
            return documented;
        const CNumericFacet numeric = primitive->AsNumeric();
        if (!numeric || numeric.IsFullRange())
            return documented;
        // Unlimited ranges are left out, so the list can be shorter than the range count and its
        // positions need not match the range numbers.
        for (LONG range = 0; range < numeric.GetRangeCount(); ++range)
            if (!numeric.IsRangeUnlimited(range))
                documented.ranges.emplace_back(numeric.RangeLimitText(range, false),
                                               numeric.RangeLimitText(range, true));
    }
    catch (...)
    {
        // Reached for any exception, so one faulty parameter does not stop the caller from
        // describing the next.
        if (m_pServices != nullptr)
            if (IDeviceModelLogger* logger = m_pServices->GetLogger())
                logger->Log(0,
                            _bstr_t(u"CDocumentationService::InsertDocumentVariable - failed to create "
                                    u"<DocumentVariable> for Parameter"),
                            _bstr_t(u""));
    }
    return documented;
}
