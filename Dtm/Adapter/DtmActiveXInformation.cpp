// CDtmActiveXInformation: the controls of the user-interface functions.
#include "Dtm/Adapter/DtmActiveXInformation.h"

#include "Dtm/Adapter/PartCall.h"
#include "Dtm/DeviceModel/IDtmDocuments.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Dtm/Frame/ILogSource.h"
#include "Dtm/Functions/FunctionManager.h"
#include "Framework/CatchChain.h"

// Both lookups run through Answer: a public method passes its trace position, its out-pointer and
// a lambda naming the search in the function list. Answer copies the function call, asks the state
// machine, runs the lambda and hands the text out as a new BSTR, which the caller frees. No search
// result is kept between calls.
CDtmActiveXInformation::CDtmActiveXInformation(ILogSource& log, const Threading::ThreadContextPtr& texts,
                                               IDTMStatus& status, IDtmDocuments& documents)
    : m_log(log), m_texts(texts), m_status(status), m_documents(documents)
{
}

template <class Find>
HRESULT CDtmActiveXInformation::Answer(const _bstr_t& position, BSTR functionCall, BSTR* answer, Find&& find)
{
    return ServePartCall(m_log, m_texts, position, S_OK, [&] {
        if (answer == nullptr)
            return E_POINTER;
        *answer = nullptr;
        // Starts as an empty text, so a refusal or a failed search still hands out a string, not
        // null.
        _bstr_t text(u"");
        try
        {
            const _bstr_t call(functionCall, true);
            m_status.VerifyCondition(DTMCondition_IDtmActiveXInformation);
            // The list is fetched only after the state check, so a refused call never touches it.
            text = find(m_documents.FunctionList(), call);
        }
        catch (...)
        {
            ::LogCurrentException(m_log.LogSource(), position);
        }
        *answer = text.copy();
        return S_OK;
    });
}

HRESULT CDtmActiveXInformation::GetActiveXGuid(BSTR functionCall, BSTR* classId)
{
    return Answer(KR70_POSITION(u"CDtmActiveXInformation::GetActiveXGuid"), functionCall, classId,
                  [](CFunctionManager& functions, const _bstr_t& call) { return functions.FindActiveXClassId(call); });
}

HRESULT CDtmActiveXInformation::GetActiveXProgId(BSTR functionCall, BSTR* progId)
{
    return Answer(KR70_POSITION(u"CDtmActiveXInformation::GetActiveXProgId"), functionCall, progId,
                  [](CFunctionManager& functions, const _bstr_t& call) { return functions.FindActiveXProgId(call); });
}
