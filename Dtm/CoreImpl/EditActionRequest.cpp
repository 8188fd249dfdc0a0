#include "Dtm/CoreImpl/Request.h"

#include "Common/StringUtilities.h"
#include "Contracts/ControlNotifications.h"
#include "Dtm/CoreImpl/DeviceModelFactory.h"
#include "Dtm/CoreImpl/CoreParts.h"
#include "Dtm/CoreImpl/IDeviceIdentity.h"
#include "Dtm/DeviceModel/IIdentificationService.h"
#include "Dtm/DeviceModel/ILayoutDescriptionWriter.h"
#include "Dtm/DeviceModel/IUIService.h"
#include "Dtm/Frame/IControlNotification.h"
#include "Framework/IDTMNotification.h"
#include "Framework/LanguageSupport.h"
#include "Framework/XMLLoaderImpl.h"

namespace
{
// The text from which the device methods' pages start (tabs between the elements).
constexpr WCHAR kMethodPageTemplate[] = u"<MethodPage>\t<UILayoutDescription>\t</UILayoutDescription>\t<ControlData>\t"
                                        u"</ControlData>\t<Response>\t</Response></MethodPage>";
} // namespace

RequestEnd CEditActionRequest::Run()
{
    // Nothing without communication, else the action and the identity
    // check; failures are dropped: the identity check reports its own.
    CoreParts::Silently([&] {
        if (!m_context.device.MayRun(uiKind))
            return;
        try
        {
            RunAction();
        }
        catch (...)
        {
            // The controls leave their edit-action page in every case.
            m_context.controls.NotifyAll(NotifyEditActionEnd, _bstr_t(u""));
            throw;
        }
        m_context.controls.NotifyAll(NotifyEditActionEnd, _bstr_t(u""));
        m_context.device.EnsureIdentity();
    });
    return RequestEnd::Done;
}

void CEditActionRequest::RunAction()
{
    // Against the expected device only, else the frame is told.
    IIdentificationService* identification = m_context.identification.Get();
    if (identification == nullptr || !identification->IsExpectedDeviceTypeConnected())
        m_context.frame.SignalError(
            GetText(_bstr_t(preEdit ? u"PREEDIT_ACTION_DEVICE_DISCONNECT" : u"POSTEDIT_ACTION_DEVICE_DISCONNECT")));
    else if (IUIService* ui = m_context.ui.Get())
    {
        if (preEdit)
            ui->ExecutePreEditActions(uiKind, listOfControls);
        else
            ui->ExecutePostEditAction(uiKind, parameterId);
    }
}

void CEditActionRequest::Accepted()
{
    m_context.controls.NotifyAll(NotifyEditActionPage, BuildPage());
}

void CEditActionRequest::Ended(RequestEnd end)
{
    // One that ran left the page itself; a refused one never showed it.
    if (end != RequestEnd::Done && end != RequestEnd::Refused)
        m_context.controls.NotifyAll(NotifyEditActionEnd, _bstr_t(u""));
}

_bstr_t CEditActionRequest::BuildPage()
{
    IXMLDOMDocument2Ptr page = GetXMLLoader()->LoadFromString(_bstr_t(kMethodPageTemplate), false);
    IDeviceModelFactory* factory = GetDeviceModelFactory();
    std::unique_ptr<ILayoutDescriptionWriter> writer =
        factory != nullptr ? factory->CreateLayoutDescriptionWriter(page) : nullptr;
    if (!writer)
        return page->Getxml();
    writer->AddGenericView(1, 0, false, 0);
    writer->AddCaptionControl(1, CStringUtilities::Trim(GetText(_bstr_t(u"DTMCOREIMPL_EDITACTION_RUN"))));
    return writer->GetXML();
}
