// The updaters that the menu builder hands out (IMenuBuilder::CreateUpdater):
// objects bound to one parameter memory that a caller asks to refresh or
// update what it shows. Neither does anything in this device model; the
// caller owns them.
#pragma once

class IMenuBuilder;
class IVirtualMemory;

class CUpdaterBase
{
public:
    explicit CUpdaterBase(IVirtualMemory* memory) : m_pMemory(memory) {}
    virtual ~CUpdaterBase() = default;
    virtual void Refresh() {}
    virtual void Update() {}
    IVirtualMemory* GetMemory() const { return m_pMemory; }

protected:
    IVirtualMemory* m_pMemory;
};

class CMenuUpdater : public CUpdaterBase
{
public:
    CMenuUpdater(IVirtualMemory* memory, IMenuBuilder* builder) : CUpdaterBase(memory), m_pBuilder(builder) {}
    void Update() override { Refresh(); }
    IMenuBuilder* GetBuilder() const { return m_pBuilder; }

private:
    IMenuBuilder* m_pBuilder;
};
