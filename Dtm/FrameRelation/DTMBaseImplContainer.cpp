// The frame relation's container services that talk to the frame's container
// and its ActiveX, dialog and topology interfaces (the child topology is in
// DTMBaseImplTopology.cpp). The work is CContainerServicesImpl's; it keeps no
// state, so one is made for each call from this object's status, frame
// interfaces and message decoupler.
#include "Dtm/FrameRelation/DTMBaseImpl.h"

#include "Dtm/UIManager/ContainerServicesImpl.h"

namespace
{

CContainerServicesImpl ContainerServicesOf(CDTMBaseImpl& impl)
{
    return CContainerServicesImpl(static_cast<IDTMStatus*>(&impl), &impl.FrameInterfaces(),
                                  impl.GetMessageDecoupler());
}

} // namespace

bool CDTMBaseImpl::OpenActiveXRequest(const _bstr_t& functionCall)
{
    return ContainerServicesOf(*this).OpenActiveXRequest(functionCall);
}

bool CDTMBaseImpl::CloseActiveXRequest(const _bstr_t& invokeId, bool decouple)
{
    return ContainerServicesOf(*this).CloseActiveXRequest(invokeId, decouple);
}

bool CDTMBaseImpl::LockDataSet()
{
    return ContainerServicesOf(*this).LockDataSet();
}

bool CDTMBaseImpl::UnlockDataSet()
{
    return ContainerServicesOf(*this).UnlockDataSet();
}

IUnknownPtr CDTMBaseImpl::GetDTMForSystemTag(const _bstr_t& systemTag)
{
    return ContainerServicesOf(*this).GetDTMForSystemTag(systemTag);
}

bool CDTMBaseImpl::ReleaseDTMForSystemTag(const _bstr_t& systemTag)
{
    return ContainerServicesOf(*this).ReleaseDTMForSystemTag(systemTag);
}

bool CDTMBaseImpl::IsProtocolRequired(const _bstr_t& childSystemTag, const _bstr_t& protocolId)
{
    return ContainerServicesOf(*this).IsProtocolRequired(childSystemTag, protocolId);
}

_bstr_t CDTMBaseImpl::UserDialog(_bstr_t userMessage)
{
    return ContainerServicesOf(*this).UserDialog(userMessage);
}
