// The transmitter's menu initializer: gives the device model's menu builder
// the online and the offline menu tree (MenuTable.h), once, while the device
// model initializes and only when its UI service is a menu builder. The trees
// are built once per process and shared (CSharedDescription::MenuTrees); a
// builder that cannot take shared trees (one that is no ISharedMenuTrees, or one
// that has trees already), or a failure to build them, has them built through its
// IMenuBuilder.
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

    // The walk of the menu table through the builder; throws what fails.
    static void Build(IMenuBuilder& builder);
};
