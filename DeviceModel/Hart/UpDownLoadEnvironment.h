// The services that the device model hands, by value, to the upload and the
// download service. All pointers are not owned; their objects outlive the
// services.
#pragma once

#include "Platform/ComDef.h"

class IAuditService;
class ICommonServices;
class ICommunication;
class IContainerServices;
class IDataSetPersistence;
class IDTMNotification;
class IDTMStatus;
class IIdentificationService;
class IParameters;

struct CUpDownLoadEnvironment
{
    ICommunication* communication = nullptr;
    IParameters* parameters = nullptr;
    ICommonServices* commonServices = nullptr;
    IDTMNotification* notification = nullptr;
    IIdentificationService* identification = nullptr;
    IDTMStatus* status = nullptr;
    IDataSetPersistence* persistence = nullptr;
    IAuditService* audit = nullptr;
    IContainerServices* containerServices = nullptr;
};

// Runs shared by the upload and the download service; each service passes
// its own texts and its own log position (KR70_POSITION at the call site).
// All run on the DTM worker, inside the service's transfer.

// Progress under the service's text key; the frame shows it as running
// below 100 percent.
void SignalTransferProgress(const CUpDownLoadEnvironment& environment, const _bstr_t& progressKey, USHORT percent);

// The identity check before a transfer. True when the expected device
// answered; otherwise hides the progress and tells the frame: "the device could not be reached" with the reason when no
// identity could be read, the wrong-device text when another identity came.
bool CheckTransferDevice(const CUpDownLoadEnvironment& environment, const _bstr_t& progressKey);

// Opens the audit transaction and logs the start event. False when there is
// no audit service or it refused the transaction; a failed log entry is
// logged and does not stop the run.
bool StartTransferAudit(const CUpDownLoadEnvironment& environment, const _bstr_t& startText,
                        const _bstr_t& position);

// Logs the end event and closes the transaction opened by StartTransferAudit;
// a failed log entry is logged, the transaction is closed all the same.
void StopTransferAudit(const CUpDownLoadEnvironment& environment, const _bstr_t& endText, const _bstr_t& position);
