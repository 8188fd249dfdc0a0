/*
 * Reads parameters from the device into the offline memory and puts the earlier content back when
 * the run fails or is aborted. BeforeTransfer copies the buffer, Transfer reads one parameter
 * after another, and OnAborted or OnFailed write the copy back through ApplyBeforeImage. The HART
 * variant adds a list of commands after the parameters and shares one progress scale between both.
 * A failed read or command is logged with its details and raised again, which ends the transfer at
 * that point.
 */
#include "DeviceModel/Hart/UploadService.h"

#include "DeviceModel/Parameters/CheckedFormat.h"
#include "DeviceModel/Hart/CommandIdentifier.h"
#include "DeviceModel/Hart/HARTCommunicationService.h"
#include "Dtm/DeviceModel/ICommunication.h"
#include "Dtm/DeviceModel/IDataSetPersistence.h"
#include "Dtm/DeviceModel/IParameterBufferAdministration.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Framework/CatchChain.h"
#include "Framework/LanguageSupport.h"
#include "Framework/Threading/AutoLock.h"

#include <stdexcept>

namespace
{
const CTransferServiceBase::Texts kUploadTexts = {
    u"UPLOAD_SERVICE_PROGRESS",
    u"Upload started.",
    u"Upload finished.",
    u"Error during Upload. Before image was applied.",
    u"Upload aborted. Before image was applied.",
    u"CUploadService::PerformUploadFromDevice",
    u"CTransferServiceBase::Run - the upload's audit starts",
    u"CTransferServiceBase::Run - the upload's audit ends",
};
} // namespace

CUploadService::CUploadService(const CUpDownLoadEnvironment& environment)
    : CTransferServiceBase(environment, kUploadTexts)
{
}

CUploadService::~CUploadService() = default;

// Drops edits that were not applied, without asking, and lets the upload go on in either case.
bool CUploadService::HandleUnappliedData()
{
    if (IParameterBufferAdministration* administration = UnappliedEdits())
        administration->RevertEdit();
    return true;
}

void CUploadService::BeforeTransfer()
{
    // The data set itself (the main buffer), not the working copy: a value
    // the user types while the upload runs is no part of what an abort or a
    // failure restores.
    m_imageTaken = false;
    {
        CValuesGuard lock(m_environment.parameters->ValuesLock());
        m_beforeImage.CopyFrom(*m_environment.parameters->GetCurrentMemory()->GetBuffer(false));
    }
    // Set only after the copy is complete. If the copy throws, the flag stays false and OnFailed
    // leaves the memory alone.
    m_imageTaken = true;
}

void CUploadService::ApplyBeforeImage()
{
    // Held over the whole restore, so that other holders of this lock never see the values half
    // restored.
    CValuesGuard lock(m_environment.parameters->ValuesLock());
    IVirtualMemory* memory = m_environment.parameters->GetCurrentMemory();
    IParameterBufferAdministration* administration = memory->GetBufferAdministration();
    // The order matters: the relations are evaluated on the imported values, the commit then takes
    // over the result, and the modified mark is cleared last so that the restored values do not
    // count as open edits.
    administration->ImportBuffer(m_beforeImage);
    memory->EvaluateRelations();
    administration->CommitWholeWorkingCopy();
    administration->ResetModified();
}

void CUploadService::OnAborted()
{
    ShowProgress(100);
    ApplyBeforeImage();
}

void CUploadService::OnFailed()
{
    // Only an image of this run may go back into the memory.
    if (!m_imageTaken)
        return;
    // This hook runs outside the try block of Run. A throw from here would skip selecting the
    // previous memory and closing the audit.
    try
    {
        ApplyBeforeImage();
    }
    KR70_CATCH_LOG(_bstr_t(u""), u"CUploadService::PerformUploadFromDevice")
}

void CUploadService::Persist(bool aborted)
{
    // Cleared for every outcome, so that the next run cannot restore an image that belongs to this
    // one.
    m_imageTaken = false;
    if (aborted || m_environment.persistence == nullptr)
        return;
    m_environment.persistence->SetDirty();
    m_environment.persistence->RequestSaveIfDirty();
}

void CUploadService::Transfer()
{
    ForEachParameter(m_transferOrder.size(),
                     [this](size_t index) { ReadParameterAt(index, u"CUploadService::Transfer"); });
}

void CUploadService::ReadParameterAt(size_t index, const WCHAR* position)
{
    const ULONG id = m_transferOrder[index];
    CBaseException failure;
    try
    {
        m_environment.communication->ReadParameter(id);
    }
    KR70_CATCH_CAPTURE(failure, position)
    if (!failure.IsSet())
        return;
    // Logged here because the name and id of the parameter are known only at this point; Run sees
    // just the failure.
    LogStepFailure(_bstr_t(u"Error during upload"),
                   FormatText(GetText(_bstr_t(u"UPLOAD_SERVICE_ERROR_READING_PARAM")), {ParameterName(id), id}));
    // Leaves the parameter loop, so the remaining parameters are not read, and ends up in the
    // catch of Run.
    failure.Rethrow(_bstr_t(position));
}

CHartUploadService::~CHartUploadService() = default;

void CHartUploadService::AddCommandIdentifier(CCommandIdentifier* identifier)
{
    m_commands.emplace_back(identifier);
}

void CHartUploadService::Transfer()
{
    const size_t parameters = m_transferOrder.size();
    const size_t commands = m_commands.size();
    // The total includes the commands. With 6 parameters and 2 commands the parameters end at 62
    // percent (5 of 8), and the commands show 75 and 87.
    ForEachParameter(parameters + commands,
                     [this](size_t index) { ReadParameterAt(index, u"CHartUploadService::Transfer"); });
    // Also reached when the parameter loop stopped on an abort; the check before the first command
    // then returns at once.
    ProcessCommandList(commands, parameters + commands);
}

void CHartUploadService::ProcessCommandList(size_t commandCount, size_t total)
{
    if (commandCount == 0)
    {
        // Stays below 100, because Run shows 100 only after it has ruled out an abort.
        ShowProgress(99);
        return;
    }
    for (size_t i = 0; i < commandCount; ++i)
    {
        if (IsAbortRequested())
            return;
        const CCommandIdentifier& identifier = *m_commands[i];
        CBaseException failure;
        try
        {
            // The cast sits inside the try, so a service of another type is logged and raised like
            // a failed command. With an empty command list it is not needed at all.
            auto* hart = dynamic_cast<CHARTCommunicationService*>(m_environment.communication);
            if (hart == nullptr)
                throw std::runtime_error("The communication service is not a HART service");
            hart->ExecuteCommand(identifier);
        }
        KR70_CATCH_CAPTURE(failure, u"CHartUploadService::ProcessCommandList")
        if (failure.IsSet())
        {
            // The name lookup takes the command number plus 30000 as the id, so command 3 is
            // looked up as 30003.
            LogStepFailure(
                _bstr_t(u"Error during upload"),
                FormatText(
                    _bstr_t(u"Error executing the read command '%s' with command number:\t%d, transaction number:\t%d."),
                    {ParameterName(identifier.m_commandNumber + 30000), static_cast<LONG>(identifier.m_commandNumber),
                     static_cast<LONG>(identifier.m_transactionNumber)}));
            failure.Rethrow(KR70_POSITION(u"CHartUploadService::ProcessCommandList"));
        }
        ShowProgress(Percent(m_transferOrder.size() + i, total));
    }
}
