// A menu builder that can take the menu trees the process shares instead of
// building its own: asked by the device description's menu settings before
// they build the trees item by item.
//
// Lives on: the thread that builds the device model.
#pragma once

#include <memory>

class CMenuTrees;

class ISharedMenuTrees
{
public:
    virtual ~ISharedMenuTrees() = default;

    // The builder holds trees (its own or shared) already.
    virtual bool HasTrees() const = 0;
    // Uses the shared trees, only read from then on.
    virtual void ShareTrees(std::shared_ptr<const CMenuTrees> trees) = 0;
};
