// Stand-ins for the UI service's collaborators: the audit service, the DTM's
// signals to the frame, the operations runner that runs edit actions, the
// method store, and the frame's user information. Header-only.
#pragma once

#include "UITestSupport.h"

#include "DeviceModel/UI/IMethodLookup.h"
#include "support/MethodDoubles.h"
#include "Dtm/DeviceModel/IOperations.h"
#include "Dtm/DeviceModel/UserInfo.h"
#include "Framework/BaseException.h"
#include "Framework/XMLLoaderImpl.h"
#include "support/InertAudit.h"
#include "support/InertNotification.h"

#include <string>
#include <vector>

namespace uitest
{

class RecordingAudit : public testsupport::InertAudit
{
public:
    void LogEvent(const Framework::CValidatedAuditTrailEvent& event) override { events.push_back(Utf8(event.Text())); }

    std::vector<std::string> events;
};

class RecordingNotification : public testsupport::InertNotification
{
public:
    void SignalError(_bstr_t message) override { errors.push_back(Utf8(message)); }
    std::vector<std::string> errors;
};

// Records the method ids of the edit actions it is asked to run.
class RecordingRunner : public testsupport::OperationsStub
{
public:
    bool ExecuteMethod(ULONG methodId, const _bstr_t&) override
    {
        methods.push_back(methodId);
        return true;
    }
    std::vector<ULONG> methods;
};

class StandInMethod : public testsupport::MethodStub
{
public:
    StandInMethod(const char* label, const char* help, bool custom = true)
        : m_label(Text(label)), m_help(Text(help)), m_custom(custom)
    {
    }
    _bstr_t GetLabel() override { return m_label; }
    _bstr_t GetHelp() override { return m_help; }
    bool GetCustomFlag() override { return m_custom; }

private:
    _bstr_t m_label, m_help;
    bool m_custom;
};

// The transmitter's twelve menu methods (only "menu_zero" with a help key),
// "hidden_method" with its custom flag cleared, and "orphan", a known name
// without a method; any other name is unknown to the name lookup.
class StandInMethods : public IMethodLookup
{
public:
    IMethod* GetMethodByName(const _bstr_t& name) override
    {
        const std::string key = Utf8(name);
        static const char* const known[] = {"menu_span",
                                            "sensor_a_upper_sensor_trim",
                                            "sensor_a_lower_sensor_trim",
                                            "m_set_pv_zero",
                                            "user_loop_test",
                                            "transmitter_dac_trim",
                                            "reset_factory_trim_method",
                                            "reset_device",
                                            "reset_device_flag",
                                            "toggle_write_protect",
                                            "change_protect_code"};
        if (key == "menu_zero")
            return &m_zero;
        if (key == "hidden_method")
            return &m_hidden;
        if (key == "orphan")
            return nullptr;
        for (const char* name : known)
            if (key == name)
                return &m_plain;
        throw CBaseException(_bstr_t(u"CLookupService::GetIDForName"),
                             Text(("no id for name " + key + " found").c_str()), _bstr_t(u""));
    }

private:
    StandInMethod m_zero{"menu_zero_Label", "menu_zero_Help"};
    StandInMethod m_plain{"menu_span_Label", ""};
    StandInMethod m_hidden{"x", "", false};
};

// The frame's user information; without a schema cache the document is not validated.
inline void LoadUser(CUserInfo& user, const std::string& attributes)
{
    user.LoadFromXML(Text(("<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><UserInformation " + attributes +
                           "/></FDT>")
                              .c_str()));
}

} // namespace uitest
