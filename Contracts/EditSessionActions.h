// The actions of IParameterAccess::_ManageEditSession (Contracts/FrameworkInterfaces.h),
// its `action` argument: what the DTM does with a control's edit-session
// request. Declared once here for the DTM and both control libraries.
#pragma once

#include "Platform/WinTypes.h"

enum EditAction : LONG
{
    EditActionStart = 0,
    EditActionStop = 1,
    EditActionApply = 2,
    EditActionDiscard = 3,
    EditActionRead = 4,
    EditActionWrite = 5,
    EditActionCancelReads = 6,
    EditActionCancelWrites = 7,
    EditActionPrint = 8,
    EditActionUserDocumentation = 9,
    // Queued without an effect of its own: on the worker the online kind
    // runs the identity check only.
    EditActionIdentityCheck = 10,
    EditActionAuditEntry = 11,
    EditActionPreEdit = 12,
    EditActionPostEdit = 13,
    EditActionCommunication = 14,
};

// The text of an EditActionStop that also cancels the online control's
// consistency upload (the control's Cancel while the check uploads).
inline constexpr OLECHAR kCancelConsistencyUploadText[] = u"CancelConsistencyUpload";
