// CMethodEnvironment: what every device method reaches besides its own
// library: the method store (set by the operations runner when it is made).
//
// Failure behaviour: GetMethodStore before a runner exists throws a standard
// exception "No Method Store available".
#pragma once

class CMethodStore;

class CMethodEnvironment
{
public:
    virtual ~CMethodEnvironment() = default;

    CMethodStore* GetMethodStore();
    void SetMethodStore(CMethodStore* store) { m_pMethodStore = store; }

private:
    CMethodStore* m_pMethodStore = nullptr;
};
