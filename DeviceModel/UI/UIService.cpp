/*
 * The constructor creates the layout reader and loads the file once, and later requests only use
 * the result. A request points the reader at the memory of its UI kind before asking for the
 * layout. A failed load leaves the reader pointer null, which is what requests test.
 */
#include "DeviceModel/UI/UIService.h"

#include "Framework/Threading/AutoLock.h"

#include "DeviceModel/UI/LayoutBuilder.h"
#include "Framework/BaseException.h"
#include "Framework/IDTMNotification.h"
#include "Platform/Mutex.h"

#include <exception>

CUIService::CUIService(IParameters* parameters, ICommonServices* commonServices, IDTMNotification* core,
                       IAuditService* audit, IMethodLookup* methods, const _bstr_t& layoutFilePath)
    : CUIServiceBase(parameters, commonServices, core, audit, methods)
{
    // Stays false when creating the reader or loading the file throws. The pointer alone cannot
    // tell, since it is already set when only the load fails.
    bool loaded = false;
    try
    {
        m_pLayoutBuilder = std::make_unique<CLayoutBuilder>();
        m_pLayoutBuilder->LoadLayoutFile(layoutFilePath);
        loaded = true;
    }
    catch (const CBaseException& failure)
    {
        Log(0, failure.GetMessage(), _bstr_t(u""));
    }
    catch (const std::exception& failure)
    {
        Log(0, _bstr_t(failure.what()), _bstr_t(u""));
    }
    catch (...)
    {
        Log(0, _bstr_t(u"Unknown error in UI Service Constructor"), _bstr_t(u""));
    }
    if (loaded)
        return;
    if (m_pCore != nullptr)
        m_pCore->SignalError(_bstr_t(u"Error Loading UI Description! DTM's User Interfaces won't work!"));
    // The base constructor may already have made working builders; dropping them makes view-data
    // and description requests answer empty elements too.
    DropBuilders();
    m_pLayoutBuilder.reset();
}

CUIService::~CUIService()
{
    DropBuilders();
    m_pLayoutBuilder.reset();
}

_bstr_t CUIService::GetLayoutDescription(IUserRights*, const _bstr_t& progId, LONG uiKind)
{
    Threading::CMutexLock lock(m_requestLock);
    if (!m_pLayoutBuilder)
    {
        Log(0, _bstr_t(u"Error in CUIService::GetLayoutDescription - there is no layout builder available"),
            _bstr_t(u""));
        return _bstr_t(u"<UILayoutDescription />");
    }
    // Taken after the request lock, as in the base class; mixed orders could deadlock two threads.
    CValuesGuard values(RegistryLock());
    m_pLayoutBuilder->SetMemory(MemoryOf(uiKind));
    return m_pLayoutBuilder->GetLayoutDescription(progId);
}

_bstr_t CUIService::GetLayoutDescription(IUserRights*, const _bstr_t&, LONG, LONG)
{
    return _bstr_t(u"<UILayoutDescription />");
}
