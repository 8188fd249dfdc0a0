/*
 * Replaces the references in a page message by the current text of the values they name. The
 * message is scanned once from left to right into a separate result, and the content between the
 * braces picks the source: a number goes through the id list, anything else to the run's local
 * variables. The input pages call this in their constructors before they write their layout, so a
 * bad reference ends a page before it is sent.
 */
#include "DeviceModel/Methods/BuiltInEmbedVarBase.h"

#include "Common/Conversions.h"
#include "Contracts/UiKinds.h"
#include "DeviceModel/Methods/BuiltInExceptions.h"
#include "DeviceModel/Methods/HARTMethodEnvironment.h"
#include "DeviceModel/Parameters/ILocalVariableAccess.h"
#include "Dtm/DeviceModel/ICommunication.h"
#include "Dtm/DeviceModel/IParameter.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Framework/BaseException.h"
#include "Contracts/FrameworkInterfaces.h"

#include <optional>
#include <string>

namespace
{
std::u16string Chars(const _bstr_t& text)
{
    // An empty _bstr_t can hold a null pointer, which the string constructor must not be given.
    return text.length() == 0 ? std::u16string() : std::u16string(static_cast<const WCHAR*>(text), text.length());
}

std::optional<ULONG> AsIndex(const std::u16string& reference)
{
    try
    {
        return CConversions::to_uint(reference.c_str());
    }
    catch (const std::exception&)
    {
        // Text that is no number is not an error here: the empty result sends the reference on to
        // the local variables.
        return std::nullopt;
    }
}
}

_bstr_t CBuiltInEmbedVarBase::ExpandMessage(const _bstr_t& message)
{
    const std::u16string text = Chars(message);
    std::u16string result;
    std::size_t scan = 0;
    for (;;)
    {
        const std::size_t percent = text.find(u'%', scan);
        if (percent == std::u16string::npos)
            break;
        const std::size_t open = text.find(u'{', percent);
        if (open == std::u16string::npos)
            break;
        const std::size_t close = text.find(u'}', open);
        if (close == std::u16string::npos)
            break;
        // A reference starts at the last "%" before its "{": an earlier one is plain text.
        const std::size_t inner = text.find(u'%', percent + 1);
        // In "5% of %{0}" the first "%" is at 1, the next at 6 and the "{" at 7, so "5%" is copied
        // as text and the scan resumes at 2.
        if (inner != std::u16string::npos && inner < open)
        {
            result.append(text, scan, percent + 1 - scan);
            scan = percent + 1;
            continue;
        }
        result.append(text, scan, percent - scan);
        const std::u16string reference = text.substr(open + 1, close - open - 1);
        if (std::optional<ULONG> index = AsIndex(reference))
        {
            if (m_pEnvironment == nullptr)
                throw CBaseException(KR70_POSITION(u"CBuiltInEmbedVarBase::ExpandMessage"), ErrorClassNotInitialized,
                                     _bstr_t(u""));
            try
            {
                // The list carries its length: an index beyond it names nothing.
                const ULONG id = m_variableIds.at(*index);
                // The device read comes before the lookup, so the text is fetched only after the
                // exchange has returned.
                if (m_readFromDevice)
                {
                    ICommunication* communication = m_pEnvironment->GetCommunication();
                    if (communication == nullptr)
                        throw std::runtime_error("no communication");
                    communication->ReadParameter(id);
                }
                IParameters* parameters = m_pEnvironment->GetParameters();
                IVirtualMemory* online = parameters != nullptr ? parameters->GetMemoryById(kMemoryOnline) : nullptr;
                IParameter* parameter = online != nullptr ? online->GetParameter(id) : nullptr;
                if (parameter == nullptr)
                    throw invalid_message_exception();
                result += Chars(parameter->GetEngineeringValue());
            }
            catch (...)
            {
                // An index out of range, a failed read and a missing parameter all reach the
                // caller as this one exception.
                throw invalid_message_exception();
            }
        }
        else
        {
            IParameter* variable =
                m_pLocalVariables != nullptr ? m_pLocalVariables->GetLocalVariable(_bstr_t(reference.c_str())) : nullptr;
            if (variable == nullptr)
                throw invalid_message_exception();
            result += Chars(variable->GetEngineeringValue());
        }
        // The scan goes on behind the "}" of the source text, so a "%{" inside an inserted value
        // is not expanded again.
        scan = close + 1;
    }
    // Copies the rest; an unfinished reference such as "%{0" also ends up here, unchanged.
    result.append(text, scan, std::u16string::npos);
    return _bstr_t(result.c_str());
}
