// The two parameter actions the communication service runs around the
// transfer of one parameter: after each read of wrd_SSMod_H the bits 3 to 7
// are inverted (the transmitter reports them active-low); before each write
// of long_tag the tag is padded with blanks to its 24 characters. Neither
// shows a page or sends a command.
#include "Dtm/DeviceModel/IParameterBufferAdministration.h"
#include "Dtm/DeviceModel/IValueWrapper.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "DeviceModel/Parameters/NumericParameter.h"
#include "Framework/BinaryBuffer.h"
#include "DtmSpecific/MethodSteps.h"
#include "DtmSpecific/Methods.h"

#include <algorithm>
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
    CNumericParameter* val = run.Factory().CreateNumericParameter(1, _bstr_t(u"val"), EInt8);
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
    // The write sends the stored tag (never an edit the user has not
    // applied). The padded copy goes into the stored value for the command
    // only: the write puts the stored bytes back when it does not happen,
    // and the device's echo replaces them when it does. An open edit copy
    // is left alone.
    IValueWrapper* wrapper = longTag.GetValueWrapper();
    CBinaryBuffer* stored = run.Memory().GetBuffer(false);
    if (wrapper == nullptr || stored == nullptr)
        return result;
    const ULONG size = wrapper->GetSize(kWholeValue);
    if (size < kLongTagLength || static_cast<ULONGLONG>(wrapper->GetOffset()) + size > stored->GetLength())
        return result;
    std::vector<BYTE> bytes(size);
    stored->Read(wrapper->GetOffset(), bytes.data(), size);
    // Characters up to the first null character.
    const auto end = std::find(bytes.begin(), bytes.begin() + kLongTagLength, BYTE{0});
    const auto length = static_cast<std::size_t>(end - bytes.begin());
    if (length >= kLongTagLength)
        return result;
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(length), bytes.begin() + kLongTagLength, BYTE{' '});
    stored->Write(size, bytes.data(), wrapper->GetOffset());
    return result;
}
