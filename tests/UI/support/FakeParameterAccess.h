// A DTM's parameter access for the descriptor tests: answers
// _GetParameterDescription from a table (kind and control data text per
// parameter id, or a failure), records every call and every value written.
//
// Lives on: the test's thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Contracts/FrameworkInterfaces.h"
#include "support/SingleInterfaceObject.h"

namespace uitest
{

// Only the parameter description and the parameter write are played here; the other interface
// methods return E_NOTIMPL and leave their out parameters untouched.
class FakeParameterAccess : public testsupport::SingleInterfaceObject<IParameterAccess>
{
public:
    struct Answer
    {
        LONG kind = 0;
        std::u16string controlData;
        HRESULT result = S_OK;
    };

    std::map<LONG, Answer> answers;
    std::vector<LONG> descriptionRequests;
    std::vector<std::u16string> writtenValues;
    std::u16string writeErrorText;

    // Reads the current reference count by adding one reference and returning what is left after
    // giving it back, so the count itself does not change.
    ULONG References()
    {
        AddRef();
        return Release();
    }

    HRESULT _GetLayoutDescription(BSTR, LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT _GetViewData(BSTR, LONG, LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT _GetControlsViewData(LONG, BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT _GetParameterDescription(LONG, LONG parameterId, LONG* kind, BSTR* controlData) override
    {
        descriptionRequests.push_back(parameterId);
        // operator[] inserts a default entry for an id the test did not set, so an unknown
        // parameter answers kind 0, empty text and S_OK; a failure has to be set explicitly.
        const Answer& answer = answers[parameterId];
        *kind = answer.kind;
        *controlData = SysAllocString(answer.controlData.c_str());
        // Both out parameters are filled even when the result is a failure, so the caller has a
        // string to free in that case too.
        return answer.result;
    }
    HRESULT _SetParameterValue(LONG, LONG, BSTR value, BSTR* errorText) override
    {
        // A null value is recorded as an empty string, so the two look the same in writtenValues.
        writtenValues.emplace_back(value != nullptr ? value : u"");
        if (errorText != nullptr)
            *errorText = SysAllocString(writeErrorText.c_str());
        // The call succeeds even when writeErrorText is set; the text reaches the caller only
        // through errorText.
        return S_OK;
    }
    HRESULT _QueueParameterRead(LONG, BSTR, ULONG, LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT _QueueParameterWrite(LONG, BSTR, ULONG, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT _CancelQueuedReads(BSTR, VARIANT_BOOL, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT _CancelQueuedWrites(BSTR, VARIANT_BOOL, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT _ManageEditSession(LONG, LONG, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT _GetFunctionId(BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT _GetViewLayoutDescription(BSTR, LONG, LONG, BSTR*) override { return E_NOTIMPL; }
};

} // namespace uitest
