// The offline edit model's book of transfers: the downloads and uploads, by
// invoke id, that this control knows pending (named by the DTM or heard to
// start, and not heard to end), and what the DTM last told of its working
// copy (the item kOfflineEditStateItem: '0' or '1' for values unapplied,
// then kTransferIdSeparator and the invoke id of each transfer it holds).
//
// Rules: a state that does not start with '0' or '1' tells nothing, and the
// book then judges pending by the transfers it knows; a told state judges by
// whether the DTM holds any. Each invoke id the DTM names joins the known
// ones once; a start heard joins again unless the DTM told a state that
// names it already; an end removes one entry of its id and answers whether
// the control knew it.
//
// Lives on: the control's window thread, as a member of the edit model.
// Reaches: nothing; the model hands it the texts.
#pragma once

#include "Platform/ComDef.h"

#include <optional>
#include <set>
#include <string>

class CTransferBook
{
public:
    // The words and the invoke id of a transfer's end notification.
    struct End
    {
        std::u16string words;
        std::u16string id;
    };
    static End SplitEnd(const _bstr_t& text);

    // Takes the DTM's state of the working copy; answers whether values are
    // unapplied, nothing when the DTM tells no state.
    std::optional<bool> TakeState(const _bstr_t& state);
    // A transfer's start with its invoke id.
    void NoteStarted(const _bstr_t& id);
    // A transfer's end: true when the control knew it pending.
    bool NoteFinished(const std::u16string& id);

    // The DTM told its state last time it was read.
    bool HasDtmState() const { return m_dtmState; }
    // A transfer is pending (the DTM's word; without it, one the control knows).
    bool Pending() const { return m_dtmState ? m_pendingAtDtm : !m_known.empty(); }

private:
    std::multiset<std::u16string> m_known;
    bool m_dtmState = false;
    bool m_pendingAtDtm = false;
};
