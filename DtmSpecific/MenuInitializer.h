// The transmitter's menu initializer: builds the online and the offline menu
// tree (MenuTable.h) through the menu builder's IMenuBuilder, once, while the
// device model initializes and only when its UI service is a menu builder.
// Parameters and methods are not looked up here; the menu builder resolves
// them when it generates a view.
//
// A menu whose view a control opens by a fixed id (the online control's
// trend views) must get that id from the builder; otherwise that is a
// failure.
//
// Failure behaviour: Initialize never throws; a failure stops the building,
// is logged at error level with its position, and what was built stays.
#pragma once

#include "DeviceModel/Parameters/IInitializer.h"

class IMenuBuilder;

class CMenuInitializerBase : public IInitializer
{
public:
    // The builder is not owned.
    explicit CMenuInitializerBase(IMenuBuilder* builder) : m_pBuilder(builder) {}
    void Initialize() override {}

protected:
    IMenuBuilder* m_pBuilder;
};

class CMenuInitializer : public CMenuInitializerBase
{
public:
    using CMenuInitializerBase::CMenuInitializerBase;
    void Initialize() override;
};
