/*
 * Does one small job picked by the request's kind, fetching the service it needs from the context
 * when it runs; without that service nothing happens and the request still ends as Done.
 */
#include "Dtm/CoreImpl/Request.h"

#include "Dtm/CoreImpl/CoreParts.h"
#include "Dtm/DeviceModel/IAuditService.h"
#include "Dtm/DeviceModel/IDocumentationService.h"

RequestEnd CActionRequest::Run()
{
    switch (m_kind)
    {
    case Kind::Nothing:
        break;
    case Kind::Print:
        // A print that fails is dropped.
        CoreParts::Silently([&] {
            if (IDocumentationService* documentation = m_context.documentation.Get())
                documentation->RequestPrinting(m_id);
        });
        break;
    case Kind::AuditEntry:
        // A transaction that does not start skips both the entry and the stop, so no stop goes
        // without its start.
        if (IAuditService* audit = m_context.audit.Get(); audit != nullptr && audit->StartTransaction())
        {
            audit->LogStandardEvent(m_text);
            audit->StopTransaction();
        }
        break;
    case Kind::UserDocumentation:
        if (IDocumentationService* documentation = m_context.documentation.Get())
            documentation->RegisterFunctionDocumentation(m_id, m_text);
        break;
    }
    return RequestEnd::Done;
}
