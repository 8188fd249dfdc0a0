// Reaches one child DTM of the frame's project, named by its system tag,
// through the container services and the child's IDtmParameter: reads the
// child's parameter document, sends a changed one back, and writes new bus
// information (the child's address on this DTM's bus) into the child with a
// read-back check.
//
// A proxy lives for one operation of its user (on the stack). It gets the
// child on first need (LoadDTM) and keeps it until ReleaseDTM or its
// destruction, which balance every successful GetDTMForSystemTag with
// ReleaseDTMForSystemTag.
//
// Failure behaviour (CBaseException):
//   539 "DTM is not found in the topology"    the frame gives no DTM for the tag
//   540 "Requested interface is not supported" (description "IDtmParameter")
//                                             the child has no IDtmParameter
//   541 "The parameter document was not accepted"
//                                             SetParameters failed or answered
//                                             anything but VARIANT_TRUE, or the
//                                             bus information read back differs
//   528 "Class is not initialized"            no container services
// A child whose GetParameters fails raises its HRESULT as a COM error (549
// through the catch chains) instead of being read as an empty document; a
// text that does not load raises the loader's 526. SetBusInformation adds its
// position to every failure; the other operations pass failures unchanged.
//
// Lives on: the thread of its user (the frame thread); no lock.
#pragma once

#include "Dtm/Frame/IContainerServices.h"
#include "Platform/ComDef.h"

class CBusInformation;
class CDTMParameterDocument;

class CDTMProxy
{
public:
    CDTMProxy(IContainerServices* containerServices, const _bstr_t& systemTag);
    ~CDTMProxy();

    CDTMProxy(const CDTMProxy&) = delete;
    CDTMProxy& operator=(const CDTMProxy&) = delete;

    // The child, with a new reference; got once through the container services.
    IUnknownPtr LoadDTM();
    // Releases the child through the container services when it is held.
    void ReleaseDTM();
    // Loads the child's current parameter document into the document.
    void GetBusInformation(CDTMParameterDocument* document);
    // Sends the document's text to the child.
    void SetParameterDocument(CDTMParameterDocument* document);
    // Writes the bus information into the child's parameter document, sends
    // it, reads it back and checks that the child kept it.
    void SetBusInformation(CBusInformation* busInformation);

    const _bstr_t& GetSystemTag() const { return m_systemTag; }

private:
    _bstr_t m_systemTag;
    IContainerServices* m_containerServices;
    IUnknownPtr m_child;
};
