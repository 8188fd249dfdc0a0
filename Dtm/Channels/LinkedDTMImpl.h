// A linked-DTM entry. It holds no interface of the child between calls:
// each load or bus change opens a new CDTMProxy, which releases the child
// when it ends.
//
// Values read from the child's parameter document (a missing attribute reads
// as an empty text):
//   tag            "//DtmDevice/@fdt:tag"
//   version name   "//fdt:DtmDeviceType/fdt:VersionInformation/@name"
//   bus address    the protocol's BusInformation fragment (CBusInformation::Parse)
//
// Failure behaviour: Load (and so Initialize) logs any failure at level 1 and
// answers false, keeping the fields it had already changed; SetBusInformation
// passes failures on (541 when the child does not keep the address);
// operations that need the bus information throw 528 before Initialize.
// Lives on: the thread of the list's user; no lock.
#pragma once

#include "Dtm/Channels/LinkedDTM.h"

#include <memory>

class CLinkedDTMImpl : public CLinkedDTM
{
public:
    CLinkedDTMImpl();
    ~CLinkedDTMImpl() override;

    bool Initialize(_bstr_t systemTag, CBusInformation* busInformation,
                    IContainerServices* containerServices) override;
    void SetBusInformation(const _bstr_t& busInformation) override;
    _bstr_t GetBusInformation() override;
    _bstr_t GetTag() override { return m_tag; }
    _bstr_t GetVersionName() override { return m_versionName; }

    // Rereads tag, version name and bus information from the child.
    bool Load();

private:
    CBusInformation& BusInformation();

    IContainerServices* m_containerServices = nullptr;
    _bstr_t m_systemTag;
    std::unique_ptr<CBusInformation> m_busInformation;
    _bstr_t m_tag;
    _bstr_t m_versionName;
};
