/*
 * Connects a HART method to its library and masks, which it owns while the base class keeps plain
 * pointers to them.
 */
#include "DeviceModel/Methods/HARTMethodBase.h"

CHARTMethodBase::CHARTMethodBase(CHARTMethodEnvironment* environment, ULONG id, const _bstr_t& name,
                                 const _bstr_t& label, const _bstr_t& help, bool workingCopy)
    : CMethodBase(environment, id, name, label, help, workingCopy),
      m_pHARTLibrary(std::make_unique<CHARTBuiltInLibrary>(label, environment)),
      m_pHARTMasks(std::make_unique<CHARTBuiltInMasks>())
{
    SetBuiltInLibrary(m_pHARTLibrary.get());
    m_pHARTMasks->ResetMasks();
    m_pHARTLibrary->SetMasks(m_pHARTMasks.get());
    SetMasks(m_pHARTMasks.get());
}

CHARTMethodBase::~CHARTMethodBase()
{
    // The members die before the base destructor runs, so its pointers are cleared first.
    SetBuiltInLibrary(nullptr);
    SetMasks(nullptr);
}
