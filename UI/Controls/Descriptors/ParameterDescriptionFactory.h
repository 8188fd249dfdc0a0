// The parameter descriptor factory: asks the DTM for the control data of a
// parameter, creates the descriptor class that matches the kind the DTM
// returns, and keeps one descriptor per parameter id (a repeated request
// refreshes it from the DTM). The factory owns every descriptor; callers get
// borrowed pointers valid until the factory is destroyed.
//
// Lives on: the control's user-interface thread.
// Failure behaviour: a failing DTM call or parse raises out of
// GetParameterDescription and caches nothing new; a kind without a descriptor
// class gives null, remembered for that parameter id.
#pragma once

#include <map>

#include "UI/Controls/Descriptors/ParameterDescriptor.h"

class IDirectParameterAccess
{
public:
    virtual ~IDirectParameterAccess() = default;
    virtual IParameterDescription* GetParameterDescription(LONG uiKind, LONG parameterId) = 0;
};

class CParameterDescriptionFactory : public IDirectParameterAccess
{
public:
    explicit CParameterDescriptionFactory(IParameterAccess* parameterAccess);
    ~CParameterDescriptionFactory() override;
    CParameterDescriptionFactory(const CParameterDescriptionFactory&) = delete;
    CParameterDescriptionFactory& operator=(const CParameterDescriptionFactory&) = delete;

    IParameterDescription* GetParameterDescription(LONG uiKind, LONG parameterId) override;
    // The uncached creation step: one DTM call, then the class of the kind.
    IParameterDescription* CreateParameterDescription(LONG uiKind, LONG parameterId);

private:
    IParameterAccessPtr m_parameterAccess;
    std::map<LONG, IParameterDescription*> m_cache;
};
