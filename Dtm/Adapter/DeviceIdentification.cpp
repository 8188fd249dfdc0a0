// CDeviceIdentification: the device identification query.
#include "Dtm/Adapter/DeviceIdentification.h"

#include "Dtm/Adapter/PartCall.h"
#include "Dtm/Documents/DeviceType.h"
#include "Dtm/Functions/IDeviceSpecificDtm.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Dtm/Frame/ILogSource.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/IDTMNotification.h"
#include "Framework/Logger.h"
#include "Framework/Paths.h"
#include "Framework/XMLLoaderImpl.h"

namespace
{
// Answers the frame's identification query in one pass through ServePartCall. The arguments are
// copied, the state machine is asked, the type document is parsed, and protocol and device type
// are checked before the device-specific object supplies the document. The schema and XML checks
// run only once that answer is stored, so they add messages without withdrawing it. The local
// answer carries the result past the inner catch, and the out-pointer is filled from it at the
// end.
constexpr LONG kLevelWarning = 2;
} // namespace

CDeviceIdentification::CDeviceIdentification(ILogSource& log, const Threading::ThreadContextPtr& texts,
                                             IDeviceSpecificDtm& device, IDTMStatus& status,
                                             IDTMNotification& signals, SchemaFolder schemaFolder)
    : m_log(log), m_texts(texts), m_device(device), m_status(status), m_signals(signals),
      m_schemaFolder(std::move(schemaFolder))
{
}

HRESULT CDeviceIdentification::GetDeviceIdentificationInformation(BSTR deviceType, BSTR protocolId,
                                                                  BSTR* information)
{
    const _bstr_t position = KR70_POSITION(u"CDeviceIdentification::GetDeviceIdentificationInformation");
    return ServePartCall(m_log, m_texts, position, S_OK, [&] {
        if (information == nullptr)
            return E_POINTER;
        *information = nullptr;

        // The refusals below are reported to the frame as error messages, not
        // raised; only a protocol or device type that is refused empties the answer.
        _bstr_t answer(u"");
        // The inner try keeps a failure from skipping the copy after the catch, so the caller
        // still gets a text instead of null.
        try
        {
            // With true, _bstr_t copies the BSTR; with false it would take over the caller's
            // string and free it.
            const _bstr_t typeDocument(deviceType, true);
            const _bstr_t protocol(protocolId, true);
            m_status.VerifyCondition(DTMCondition_IDtmInformation2);
            CDeviceType type(typeDocument, &m_status);

            // In this order, a type that fails both checks yields the protocol message alone.
            if (!type.HasProtocol(protocol))
            {
                const CBaseException refusal(position, ErrorProtocolNotSupported, _bstr_t(u""));
                m_signals.SignalError(refusal.GetMessage());
            }
            else if (!m_device.IsDeviceTypeSupported(type))
            {
                const CBaseException refusal(position, ErrorDeviceTypeNotSupported, _bstr_t(u""));
                m_signals.SignalError(refusal.GetMessage());
            }
            else
            {
                answer = m_device.GetDeviceIdentificationInformation(type, protocol);

                _bstr_t schemaFolder = m_schemaFolder();
                if (schemaFolder.length() == 0)
                    schemaFolder = _bstr_t(u".\\");
                // The protocol id itself serves as the file name. A missing file ends the checks:
                // IsValid is not called, and the frame gets one message, not two.
                if (!FileExists(CombinePath(schemaFolder, protocol)))
                {
                    const CBaseException missing(position, ErrorProtocolSchemaNotFound, _bstr_t(u""));
                    m_signals.SignalError(missing.GetMessage());
                }
                else if (!GetXMLLoader()->IsValid(position, answer, true))
                {
                    const CBaseException invalid(position, ErrorInvalidXmlFormat, _bstr_t(u""));
                    GetLogger()->Log(kLevelWarning, m_log.LogSource(), position, invalid.GetMessage(), _bstr_t(u""));
                    m_signals.SignalError(invalid.GetMessage());
                }
            }
        }
        catch (...)
        {
            ::LogCurrentException(m_log.LogSource(), position);
        }
        *information = answer.copy();
        // Caught failures arrive here too, so the HRESULT does not tell them from a success.
        return S_OK;
    });
}
