/*
 * Writes the configured parameter ids to the device one after another, inside the run that the
 * transfer base class drives. A caller fills the order with AddParameter, asks HandleUnappliedData
 * whether the download may go on and then starts the run, which comes back here for Transfer and
 * Persist. The first write that fails is logged and rethrown, so the ids after it are not sent.
 */
#include "DeviceModel/Hart/DownloadService.h"

#include "DeviceModel/Parameters/CheckedFormat.h"
#include "Dtm/DeviceModel/ICommunication.h"
#include "Dtm/DeviceModel/IDataSetPersistence.h"
#include "Dtm/Frame/UserDialog.h"
#include "Framework/CatchChain.h"
#include "Framework/LanguageSupport.h"
#include "Contracts/FrameworkInterfaces.h"

namespace
{
// Filled by position, so the order here has to follow the members of Texts. The entries are all
// strings: a swap would still compile and show the wrong text.
const CTransferServiceBase::Texts kDownloadTexts = {
    u"DOWNLOAD_SERVICE_PROGRESS",
    u"Download started.",
    u"Download finished.",
    u"Download finished with error.",
    u"Download aborted.",
    u"CDownloadService::PerformDownloadToDevice",
    u"CTransferServiceBase::Run - the download's audit starts",
    u"CTransferServiceBase::Run - the download's audit ends",
};
} // namespace

CDownloadService::CDownloadService(const CUpDownLoadEnvironment& environment)
    : CTransferServiceBase(environment, kDownloadTexts)
{
}

CDownloadService::~CDownloadService() = default;

bool CDownloadService::HandleUnappliedData()
{
    // Without open edits there is nothing to ask, and the download may go on.
    if (UnappliedEdits() == nullptr)
        return true;
    CUserDialog dialog(m_environment.containerServices);
    const EMessageResult answer = dialog.ShowDialog(
        MessageType_messageQuestion, GetText(_bstr_t(u"DOWNLOAD_SERVICE_PROGRESS")),
        GetText(_bstr_t(u"DOWNLOAD_SERVICE_UNAPPLIED_DATA")), MessageButtons_buttonsOkCancel, MessageDefault_buttonCancel);
    // The question asks whether to apply the edits first: OK lets the
    // download apply them (its requester commits them on the worker before
    // the transfer), so the download writes what the user typed.
    return answer == MessageResult_buttonOk;
}

void CDownloadService::Transfer()
{
    ForEachParameter(m_transferOrder.size(), [this](size_t index) {
        const ULONG id = m_transferOrder[index];
        // Holds the error beyond the catch, so that the log entry can name the parameter before
        // the error travels on.
        CBaseException failure;
        try
        {
            m_environment.communication->WriteParameter(id, true);
        }
        KR70_CATCH_CAPTURE(failure, u"CDownloadService::Transfer")
        if (!failure.IsSet())
            return;
        LogStepFailure(_bstr_t(u"Error during download"),
                       FormatText(GetText(_bstr_t(u"DOWNLOAD_SERVICE_ERROR_WRITING_PARAM")), {ParameterName(id)}));
        failure.Rethrow(KR70_POSITION(u"CDownloadService::Transfer"));
    });
}

void CDownloadService::Persist(bool /*aborted*/)
{
    if (m_environment.persistence != nullptr)
        m_environment.persistence->RequestSaveIfDirty();
}
