// CUIService: the UI service whose layouts come from a layout file (read by
// CLayoutBuilder) instead of menu trees. The whole-control layout is the
// file's element for the control; a one-view layout is always empty, so view
// data by view id has no entries.
//
// A file that cannot be loaded is logged, reported to the frame once ("Error
// Loading UI Description! DTM's User Interfaces won't work!") and leaves the
// service without reader and builders for its whole life: every layout
// request answers "<UILayoutDescription />", every view-data request
// "<ViewData />", every description request "<ControlData />".
#pragma once

#include "DeviceModel/UI/UIServiceBase.h"

class ILayoutBuilder;

class CUIService : public CUIServiceBase
{
public:
    CUIService(IParameters* parameters, ICommonServices* commonServices, IDTMNotification* core,
               IAuditService* audit, IMethodLookup* methods, const _bstr_t& layoutFilePath);
    ~CUIService() override;

    using CUIServiceBase::GetLayoutDescription;
    _bstr_t GetLayoutDescription(IUserRights* userInfo, const _bstr_t& progId, LONG uiKind) override;
    _bstr_t GetLayoutDescription(IUserRights* userInfo, const _bstr_t& progId, LONG uiKind, LONG viewId) override;

private:
    std::unique_ptr<ILayoutBuilder> m_pLayoutBuilder;
};
