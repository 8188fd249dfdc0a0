/*
 * Pairs a table of method ids, names and text keys with a table of class makers, and enters each
 * pair in the method store as a deferred creation. The two tables are linked by index alone.
 * Initialize only registers; the objects come into being later, when the store calls the maker,
 * which reads both tables again. The tables are function statics, so they are still there at that
 * time.
 */
#include "DtmSpecific/MethodInitializer.h"

#include "DeviceModel/Methods/HARTMethodEnvironment.h"
#include "DeviceModel/Methods/MethodStore.h"
#include "DtmSpecific/InitializerFailure.h"
#include "DtmSpecific/Methods.h"
#include "Framework/CatchChain.h"

#include <functional>
#include <memory>

namespace kr70::transmitter
{
const std::vector<MethodRow>& MethodRows()
{
    // The position must match that in Creators: index 1 is menu_span here and CMethod_menu_span
    // there. Add, remove or move a method in both tables, or ids and names end up on the wrong
    // classes. The ids need not be sorted.
    static const std::vector<MethodRow> rows = {
        {20002, "m_wrd_SSMod_H", "m_wrd_SSMod_H_Label", "m_wrd_SSMod_H_Help"},
        {20013, "menu_span", "menu_span_Label", nullptr},
        {20014, "menu_zero", "menu_zero_Label", nullptr},
        {20020, "reset_device_flag", "reset_device_flag_Label", "reset_device_flag_Help"},
        {20021, "reset_device", "reset_device_Label", "reset_device_Help"},
        {20010, "m_set_pv_zero", "m_set_pv_zero_Label", "m_set_pv_zero_Help"},
        {20019, "leave_trim_mode", "leave_trim_mode_Label", "leave_trim_mode_Help"},
        {20024, "return_to_normal", "aborting_return_to_normal", nullptr},
        {20017, "sensor_a_lower_sensor_trim", "sensor_a_lower_sensor_trim_Label", "sensor_a_lower_sensor_trim_Help"},
        {20018, "sensor_a_upper_sensor_trim", "sensor_a_upper_sensor_trim_Label", "sensor_a_upper_sensor_trim_Help"},
        {20009, "reset_factory_trim_method", "reset_factory_trim_method_Label", "reset_factory_trim_method_Help"},
        {20011, "toggle_write_protect", "toggle_write_protect_Label", "toggle_write_protect_Help"},
        {20012, "change_protect_code", "change_protect_code_Label", "change_protect_code_Help"},
        {20016, "user_loop_test", "loop_test", "loop_test_help"},
        {20029, "transmitter_dac_trim", "DAC_trim", "digital_to_analog_trim_help"},
        {20015, "leave_fixed_current_mode", "leaving_fixed_current_mode", "leaving_fixed_current_mode_help_2"},
        {20030, "long_tag_pre_write", "Long Tag pre-write method", nullptr},
    };
    return rows;
}
} // namespace kr70::transmitter

namespace
{
using Create = std::function<CHARTMethodBase*(CHARTMethodEnvironment*, ULONG, const _bstr_t&)>;

// Gives differently typed constructors one common signature so that they fit in a single vector.
// The maker returns a new object that the caller must take over.
template <class TMethod>
Create Creator()
{
    return [](CHARTMethodEnvironment* environment, ULONG id, const _bstr_t& name) -> CHARTMethodBase* {
        return new TMethod(environment, id, name, _bstr_t(u""));
    };
}

// The classes of the rows of MethodRows, in the same order.
const std::vector<Create>& Creators()
{
    static const std::vector<Create> creators = {
        Creator<CMethod_m_wrd_SSMod_H>(),
        Creator<CMethod_menu_span>(),
        Creator<CMethod_menu_zero>(),
        Creator<CMethod_reset_device_flag>(),
        Creator<CMethod_reset_device>(),
        Creator<CMethod_m_set_pv_zero>(),
        Creator<CMethod_leave_trim_mode>(),
        Creator<CMethod_return_to_normal>(),
        Creator<CMethod_sensor_a_lower_sensor_trim>(),
        Creator<CMethod_sensor_a_upper_sensor_trim>(),
        Creator<CMethod_reset_factory_trim_method>(),
        Creator<CMethod_toggle_write_protect>(),
        Creator<CMethod_change_protect_code>(),
        Creator<CMethod_user_loop_test>(),
        Creator<CMethod_transmitter_dac_trim>(),
        Creator<CMethod_leave_fixed_current_mode>(),
        Creator<CMethod_long_tag_pre_write>(),
    };
    return creators;
}
} // namespace

void CMethodInitializer::Initialize()
{
    using namespace kr70::transmitter;
    CBaseException failure;
    try
    {
        const std::vector<MethodRow>& rows = MethodRows();
        CMethodStore* store = m_pEnvironment->GetMethodStore();
        // A local copy lets the maker capture the pointer by value instead of capturing this; the
        // maker runs after this short-lived initializer may be gone. The environment must still
        // exist then.
        CHARTMethodEnvironment* environment = m_pEnvironment;
        // Counts the methods already in the store as well, so the room is enough for old and new
        // ones together.
        store->Reserve(store->GetCount() + rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
        {
            // The store makes the method when it is first asked for (an idle
            // object holds none of them).
            store->AddMethod(rows[i].id, _bstr_t(rows[i].name), [environment, i]() -> IMethod* {
                const MethodRow& row = MethodRows()[i];
                // The unique_ptr frees the method if setting its label or help throws.
                std::unique_ptr<CHARTMethodBase> method(Creators()[i](environment, row.id, _bstr_t(row.name)));
                method->SetLabel(_bstr_t(row.label));
                // Rows without a help key, such as menu_zero, keep the help the constructor gave
                // them.
                if (row.help != nullptr)
                    method->SetHelp(_bstr_t(row.help));
                // From here the caller of the maker owns the method.
                return method.release();
            });
        }
    }
    KR70_CATCH_CAPTURE(failure, u"CMethodInitializer::Initialize")
    LogInitializerFailure(failure);
}
