// CHARTMethodBase: the base of every HART device method. It gives the method
// runtime a HART built-in library (titled with the method's label) and a set
// of HART masks at their defaults, owns both, and hands them to the body.
//
// Lives on: the method's thread.
#pragma once

#include "DeviceModel/Methods/HARTBuiltInLibrary.h"
#include "DeviceModel/Methods/HARTBuiltInMasks.h"
#include "DeviceModel/Methods/MethodBase.h"

#include <memory>

class CHARTMethodBase : public CMethodBase
{
public:
    CHARTMethodBase(CHARTMethodEnvironment* environment, ULONG id, const _bstr_t& name, const _bstr_t& label,
                    const _bstr_t& help, bool workingCopy);
    ~CHARTMethodBase() override;

    CHARTBuiltInLibrary* GetHARTBuiltInLibrary() { return m_pHARTLibrary.get(); }
    CHARTBuiltInMasks* GetHARTMasks() { return m_pHARTMasks.get(); }

private:
    std::unique_ptr<CHARTBuiltInLibrary> m_pHARTLibrary;
    std::unique_ptr<CHARTBuiltInMasks> m_pHARTMasks;
};
