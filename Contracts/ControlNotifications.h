// The notifications the DTM sends to its user-interface controls: the `id`
// argument of IUpdateUI::OnUpdateUI (Contracts/FrameworkInterfaces.h), queued by
// the DTM's UI manager (CUIManager::Notify, NotifyAll) and handled by both
// control libraries. Declared once here for the DTM, its device model and the
// controls; the text each one carries is described beside its name.
#pragma once

#include "Platform/WinTypes.h"

enum ControlNotification : LONG
{
    // A DTMInfo document: the DTM's state, communication, language change.
    NotifyDtmInfo = 1,
    // To the explorer control: the second text of the frame's explorer event.
    NotifyExplorer = 3,
    // The id (decimal) of a parameter whose value changed.
    NotifyParameterChanged = 100,
    // The id (decimal) of a parameter whose description changed.
    NotifyParameterDescriptionChanged = 110,
    // The id (decimal) of a parameter to show again (the whole view is rebuilt).
    NotifyParameterRedisplay = 120,
    // The layout changed: the control builds its user interface again.
    NotifyLayoutChanged = 130,
    // Online consistency check: progress in percent, start, end
    // ("success", "canceled" or "error").
    NotifyConsistencyProgress = 140,
    NotifyConsistencyStarted = 141,
    NotifyConsistencyFinished = 142,
    // Identity check of the online control: start (empty text) and result
    // ("1" the expected device, "2" another one).
    NotifyIdentityCheckStarted = 150,
    NotifyIdentityCheckResult = 151,
    // To one control (empty text): the frame refused or failed the close
    // request made for it; the control stays open and may be closed again.
    NotifyCloseRequestRefused = 160,
    // To the offline control (empty text): values of its working copy are
    // unapplied again without a transfer's end (an Apply that could not lock
    // the data set gave them back); it reads kOfflineEditStateItem again.
    NotifyOfflineEditStateChanged = 170,
    // Transfers: starts (the transfer's invoke id) and ends ("Success",
    // "Canceled" or "Error" for one that ran; kTransferDropped or
    // kTransferGaveBack for one that never ran), each end followed by
    // kTransferIdSeparator and the invoke id of the transfer it ends, so that
    // a control pairs every end with its own start.
    NotifyDownloadStarted = 500,
    NotifyUploadStarted = 501,
    NotifyDownloadFinished = 502,
    NotifyUploadFinished = 503,
    // HART: the communication status byte (decimal) and a ResponseCodeInfo
    // element for a response code the command's tables name.
    NotifyCommunicationStatus = 550,
    NotifyResponseCode = 551,
    // Not sent by the DTM: the online control gives it to its own
    // consistency view, which shows its layout while the data loads.
    NotifyConsistencyLoading = 999,
    // Edit actions run by the DTM: the page to show, and the end.
    NotifyEditActionPage = 1600,
    NotifyEditActionEnd = 1601,
    // Methods, to the control that started the method: the page to show, and
    // the end of the method (empty text; kTransferDropped or kMethodCanceled
    // for one that never ran: dropped by a release, or cancelled while it
    // waited; kMethodNotRun for one the method runner did not start).
    NotifyMethodPage = 5000,
    NotifyMethodEnd = 5001,
};

// The end of a transfer that never ran (cancelled while it waited, or
// dropped by the release of the communication): it took nothing from the
// edits, or what it took is the user's again, unapplied.
inline constexpr WCHAR kTransferDropped[] = u"Dropped";
inline constexpr WCHAR kTransferGaveBack[] = u"DroppedGaveBack";
inline constexpr WCHAR kMethodCanceled[] = u"Canceled";
// The end of a method the DTM took that its runner did not start (another
// method was running, or its name is unknown).
inline constexpr WCHAR kMethodNotRun[] = u"NotRun";
// Between a transfer end's words and the invoke id it ends.
inline constexpr WCHAR kTransferIdSeparator = u'\t';

// The DTM's item (IDTMBaseServices::_GetItem) that tells the offline control
// what the DTM holds for its working copy, read when the control opens and
// at every end it hears: a text, "1" when the working copy holds values
// typed or given back and not applied (else "0"), then, for each transfer
// accepted and not ended, kTransferIdSeparator and its invoke id.
inline constexpr WCHAR kOfflineEditStateItem[] = u"OfflineEditState";
