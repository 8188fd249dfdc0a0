// Scope guard over a bool: the flag reads true while the guard lives and false
// after it ends, also when the scope is left by an exception. The guard keeps
// no earlier value and counts nothing: when an inner guard on the same flag
// ends, the flag reads false although an outer guard still lives.
//
// The flag is a plain bool, read and written without locking; guard and flag
// belong to one thread. The guard does not own the flag, which must outlive it.
#pragma once

class CAutoFlag
{
public:
    explicit CAutoFlag(bool& flag) : m_flag(&flag) { *m_flag = true; }
    virtual ~CAutoFlag() { *m_flag = false; }

    CAutoFlag(const CAutoFlag&) = delete;
    CAutoFlag& operator=(const CAutoFlag&) = delete;

    bool IsSet() const { return *m_flag; }

private:
    bool* m_flag;
};
