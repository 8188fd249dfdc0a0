// Guard over a control's updating flag: set while the control applies control
// data, so that the change notifications its own window updates cause are not
// taken for user input. Destruction clears the flag (it does not restore an
// earlier value).
#pragma once

class CBlockEvents
{
public:
    explicit CBlockEvents(bool& updating) noexcept : m_updating(updating) { m_updating = true; }
    ~CBlockEvents() { m_updating = false; }
    CBlockEvents(const CBlockEvents&) = delete;
    CBlockEvents& operator=(const CBlockEvents&) = delete;

private:
    bool& m_updating;
};
