// The online edit model's reads of the device through the DTM's edit
// session: one read request per parameter (refused ones logged in one
// entry), the cancel of the reads asked for, the other edit-session actions
// the model asks, and what the view data says is to be read, refreshed and
// shown.
//
// Rules: without parameter access nothing is asked and every action counts
// as refused. A read is EditActionRead with the parameter id in decimal. The
// ids to read are those of the view data's parameters the device can be
// asked for (neither write-only nor without handling); the ids to refresh are
// those marked refreshing; both in document order, skipping ids that are not
// numbers. The online interface shows every readable parameter not editable
// and every write-only parameter editable with its value marked not
// available.
//
// Lives on: the control's window thread, as a member of the edit model.
// Reaches: the DTM's IParameterAccess given at start (null after stop).
#pragma once

#include "UI/Shell/Online/CyclicRefresh.h"

#include "Platform/ComDef.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/MsXml.h"

#include <vector>

class COnlineReads : public IParameterReads
{
public:
    void Bind(IParameterAccess* parameterAccess, LONG uiKind);

    // IParameterReads: one read per id; refused requests are logged in one entry.
    void ReadParameters(const std::vector<ULONG>& ids, const char* purpose) override;
    void CancelReads();
    // The DTM's answer to an edit-session action; false when it refuses or fails.
    bool ManageEditSession(LONG action, const _bstr_t& argument);
    // The parameter's own label from its description; `tag` when there is none.
    _bstr_t LabelOf(ULONG parameterId, const _bstr_t& tag);
    // Queues a read of the device's value past the DTM's limit of edit-session
    // requests (so it also comes after a refusal for a full queue); a failure is logged.
    void QueueReadBack(ULONG parameterId);

    // Changes the view data in place as the online interface shows it (null does nothing).
    static void ApplyControlData(IXMLDOMDocument2Ptr viewData);
    static std::vector<ULONG> RefreshIdsOf(IXMLDOMDocument2Ptr viewData);
    static std::vector<ULONG> ReadIdsOf(IXMLDOMDocument2Ptr viewData);

private:
    IParameterAccess* m_parameterAccess = nullptr;
    LONG m_uiKind = 0;
};
