// Internal: the date picker's state model (see DatePicker.cpp).
#pragma once

#include "Platform/Windows/Controls/CommonControl.h"

namespace kr70::controls
{

// DATETIMEPICK_CLASSW: a date (with its time of day kept) and a drop-down calendar.
// Lives on: its window's thread.
class DatePicker final : public CommonControl
{
public:
    explicit DatePicker(HWND hwnd);

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Dump(Kr70ControlDump& dump) const override;

private:
    void UserChange(const SYSTEMTIME& time);
    void StepDay(int days);        // through months and years
    void RollDay(int days);        // the day field alone, round within the month
    void Open();
    void Close();

    SYSTEMTIME m_time{};
    bool m_none = false;
    bool m_open = false;
};

} // namespace kr70::controls
