// The steps every transmitter method body is written in: the common start of
// a body (empty result, the calling method stored, a parameter factory over
// the run's local variables), the language texts, the method pages, the HART
// commands, the device parameters of the run's memory and the abort-method
// list. Each step is exactly one call (or a fixed pair of calls) into the
// method runtime, so a body reads as its list of steps.
//
// Lives on: the stack of one DoExecute, on the DTM worker thread.
// Failure behaviour: page and command steps let the runtime's exceptions
// through (a cancelled page, an aborted command, Abort); a parameter the run's
// memory lacks raises std::runtime_error.
#pragma once

#include "DeviceModel/Hart/CommandIdentifier.h"
#include "DeviceModel/Parameters/ParameterFactory.h"
#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

#include <vector>

class CHARTMethodBase;
class CHARTBuiltInMasks;
class IMethod;
class IParameter;
class IVirtualMemory;

namespace kr70::transmitter
{

// Device parameters the methods use.
inline constexpr ULONG kPressureValue = 15;
inline constexpr ULONG kLoopCurrent = 16;
inline constexpr ULONG kWriteProtect = 36;
inline constexpr ULONG kWrdSSModH = 44;
inline constexpr ULONG kSensorLowerTrimPoint = 73;
inline constexpr ULONG kSensorUpperTrimPoint = 74;
inline constexpr ULONG kKindOfTrim = 79;
inline constexpr ULONG kLongTag = 96;
inline constexpr ULONG kOldCustomerCode = 98;
inline constexpr ULONG kNewCustomerCode = 99;
inline constexpr ULONG kProtectCode = 100;
inline constexpr ULONG kDummyInteger = 145;

// The method ids.
inline constexpr ULONG kMethodWrdSSModH = 20002;
inline constexpr ULONG kMethodResetFactoryTrim = 20009;
inline constexpr ULONG kMethodSetPvZero = 20010;
inline constexpr ULONG kMethodToggleWriteProtect = 20011;
inline constexpr ULONG kMethodChangeProtectCode = 20012;
inline constexpr ULONG kMethodMenuSpan = 20013;
inline constexpr ULONG kMethodMenuZero = 20014;
inline constexpr ULONG kMethodLeaveFixedCurrentMode = 20015;
inline constexpr ULONG kMethodUserLoopTest = 20016;
inline constexpr ULONG kMethodLowerSensorTrim = 20017;
inline constexpr ULONG kMethodUpperSensorTrim = 20018;
inline constexpr ULONG kMethodLeaveTrimMode = 20019;
inline constexpr ULONG kMethodResetDeviceFlag = 20020;
inline constexpr ULONG kMethodResetDevice = 20021;
inline constexpr ULONG kMethodReturnToNormal = 20024;
inline constexpr ULONG kMethodDacTrim = 20029;
inline constexpr ULONG kMethodLongTagPreWrite = 20030;

// Length of a dictionary text on a page.
inline constexpr LONG kDictionaryTextLength = 60;

class MethodRun
{
public:
    // The common start of a body: result empty, calling method stored, the
    // factory over the run's local-variable memory (no name lookup).
    MethodRun(CHARTMethodBase& method, IMethod* callingMethod, _bstr_t& result);
    MethodRun(const MethodRun&) = delete;
    MethodRun& operator=(const MethodRun&) = delete;

    CParameterFactory& Factory() { return m_factory; }
    _bstr_t& Result() { return m_result; }

    // The text of a key from the language file.
    static _bstr_t Text(const char* key);
    // The same text cut to 60 characters (get_dictionary_string).
    _bstr_t DictionaryText(const char* key);

    // Pages. `ids` is the variable-id list (empty: none).
    void Acknowledge(const _bstr_t& message, const std::vector<ULONG>& ids = {});
    void PutMessage(const _bstr_t& message, const std::vector<ULONG>& ids = {});
    void DisplayDynamics(const _bstr_t& message, const std::vector<ULONG>& ids = {});
    void Delay(ULONG seconds, const _bstr_t& message, const std::vector<ULONG>& ids = {});
    LONG GetDevVarValue(const _bstr_t& message, ULONG parameterId, const std::vector<ULONG>& ids = {});
    LONG GetLocalVarValue(const _bstr_t& message, const _bstr_t& localName, const std::vector<ULONG>& ids = {});
    LONG SelectFromList(const _bstr_t& message, const _bstr_t& list, const std::vector<ULONG>& ids = {});

    // Sends the command (transaction 0) and answers its response code, the
    // first status byte.
    BYTE Send(ULONG command);
    // Sends the command; the outcome is not looked at.
    void SendCommand(ULONG command);
    // The response page of the command's code.
    void ShowResponse(ULONG command, BYTE responseCode);
    // The outcome of a command whose failed exchange the body handles itself.
    struct SendOutcome
    {
        bool exchanged = false; // false: the exchange failed, see `failure`
        BYTE responseCode = 0;
        _bstr_t failure;        // why the exchange failed, naming the command
    };
    SendOutcome TrySend(ULONG command);

    // True once the run was cancelled, by its own cancel or by one inherited
    // from the method whose abort method it is.
    bool IsCancelled();
    // An error entry in the device-model log.
    void LogError(const _bstr_t& message, const _bstr_t& details);

    // A device parameter of the run's memory, and its value as a whole.
    IParameter& Parameter(ULONG id);
    float GetFloat(ULONG id);
    void SetFloat(ULONG id, float value);
    BYTE GetUInt8(ULONG id);
    void SetUInt8(ULONG id, BYTE value);
    LONG GetInt32(ULONG id);
    void SetInt32(ULONG id, LONG value);

    void RegisterAbortMethod(ULONG methodId);
    void RemoveAbortMethod(ULONG methodId);
    [[noreturn]] void Abort();

    CHARTBuiltInMasks& Masks();
    CHARTMethodBase& Method() { return m_method; }
    // The parameter memory of the run.
    IVirtualMemory& Memory();

private:
    CHARTMethodBase& m_method;
    _bstr_t& m_result;
    CParameterFactory m_factory;
};

} // namespace kr70::transmitter
