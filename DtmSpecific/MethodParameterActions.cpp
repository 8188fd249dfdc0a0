// The two parameter actions the communication service runs around the
// transfer of one parameter: after each read of wrd_SSMod_H the bits 3 to 7
// are inverted (the transmitter reports them active-low); before each write
// of long_tag the tag is padded with blanks to its 24 characters. Neither
// shows a page or sends a command.
#include "Dtm/DeviceModel/IParameterBufferAdministration.h"
#include "Dtm/DeviceModel/IValueWrapper.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "DeviceModel/Parameters/NumericParameter.h"
#include "DeviceModel/Parameters/ValueWrapper.h"
#include "Framework/BinaryBuffer.h"
#include "DtmSpecific/MethodSteps.h"
#include "DtmSpecific/Methods.h"

#include <string>
#include <vector>

using namespace kr70::transmitter;

namespace
{
constexpr std::size_t kLongTagLength = 24;
}

_bstr_t CMethod_m_wrd_SSMod_H::DoExecute(IMethod* callingMethod)
{
    _bstr_t result;
    MethodRun run(*this, callingMethod, result);
    CNumericParameter* val = run.Factory().CreateNumericParameter(1, _bstr_t(u"val"), 18);
    IValueWrapper& value = *val->GetValueWrapper();
    value.SetInt8(static_cast<CHAR>(run.GetUInt8(kWrdSSModH)), kWholeValue);
    value.SetInt8(static_cast<CHAR>(value.GetInt8(kWholeValue) ^ 0xF8), kWholeValue);
    run.SetUInt8(kWrdSSModH, static_cast<BYTE>(value.GetInt8(kWholeValue)));
    return result;
}

_bstr_t CMethod_long_tag_pre_write::DoExecute(IMethod* callingMethod)
{
    _bstr_t result;
    MethodRun run(*this, callingMethod, result);
    IParameter& longTag = run.Parameter(kLongTag);
    const _bstr_t text = longTag.GetEngineeringValue();
    std::u16string tag;
    if (static_cast<const WCHAR*>(text) != nullptr)
        tag = static_cast<const WCHAR*>(text); // up to the first null character
    if (tag.size() >= kLongTagLength)
        return result;
    tag.append(kLongTagLength - tag.size(), u' ');
    longTag.SetFromEngineeringValue(_bstr_t(tag.c_str()), result);

    // Only the padded tag is taken over from an open edit copy into the
    // memory's values, which the write sends; other pending edits of the
    // memory stay pending.
    auto* wrapper = dynamic_cast<CValueWrapper*>(longTag.GetValueWrapper());
    CBinaryBuffer* current = run.Memory().GetBuffer(true);
    if (wrapper != nullptr && current != nullptr && current != run.Memory().GetBuffer(false))
    {
        std::vector<BYTE> bytes(wrapper->GetSize(kWholeValue));
        current->Read(wrapper->GetOffset(), bytes.data(), static_cast<ULONG>(bytes.size()));
        wrapper->SetData(bytes.data(), kWholeValue);
    }
    return result;
}
