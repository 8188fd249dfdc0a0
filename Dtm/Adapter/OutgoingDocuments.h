// COutgoingDocuments: the last step of every FDT document the DTM object
// hands the frame (the information document, the functions document, the
// parameter document): the document is validated against the frame's
// schemas; when they reject it, it is reduced (in place) to what the frame's
// FDT version knows, by the status's version extender, and validated again.
//
// Rules: a failure of the second validation passes to the caller with the
// caller's context; without a frame relation (no version extender) the
// reduction fails with 528 "Class is not initialized".
//
// The DTM object (CDTMBase) owns it from its construction to its destruction
// and hands it to the parts that answer with documents.
// Lock: none; it keeps no state. Lives on: the frame's thread.
#pragma once

#include "Platform/ComDef.h"

class CFrameStatus;

class COutgoingDocuments
{
public:
    enum class Kind
    {
        Information,
        Functions,
        Parameters,
    };

    // `status`: the version extender (not owned; outlives this object).
    explicit COutgoingDocuments(CFrameStatus& status) : m_status(status) {}
    COutgoingDocuments(const COutgoingDocuments&) = delete;
    COutgoingDocuments& operator=(const COutgoingDocuments&) = delete;

    // Validates `document`, reduced for the frame's version when needed;
    // `context` is the position of the second validation's failure.
    void Validate(_bstr_t& document, Kind kind, const _bstr_t& context);

private:
    CFrameStatus& m_status;
};
