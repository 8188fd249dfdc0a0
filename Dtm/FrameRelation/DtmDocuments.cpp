// CDtmDocuments: the documents, refused while the frame relation is off.
#include "Dtm/FrameRelation/DtmDocuments.h"

#include "Framework/BaseException.h"

void CDtmDocuments::Open()
{
    // Drops the document of an earlier Open, so each relation starts with a fresh one.
    m_parameterDocument.reset();
    m_parameterDocument.emplace();
    m_parameterDocument->Initialize(m_parameterReader, _bstr_t(u""));
    // Set last: a thread that sees the flag through IsOpen also sees the finished document.
    m_open.store(true, std::memory_order_release);
}

void CDtmDocuments::Close() noexcept
{
    // Cleared first, so VerifyOpen refuses before the document disappears.
    m_open.store(false, std::memory_order_release);
    m_parameterDocument.reset();
}

void CDtmDocuments::VerifyOpen(const WCHAR* method) const
{
    if (!IsOpen())
        throw CBaseException(KR70_POSITION(method), ErrorClassNotInitialized, _bstr_t(u""));
}

CFunctionManager& CDtmDocuments::FunctionList()
{
    VerifyOpen(u"CDtmDocuments::FunctionList");
    return m_functions;
}

CDeviceType& CDtmDocuments::DeviceType()
{
    VerifyOpen(u"CDtmDocuments::DeviceType");
    return m_deviceType;
}

CUserInfo* CDtmDocuments::UserInfo()
{
    VerifyOpen(u"CDtmDocuments::UserInfo");
    return &m_userInfo;
}

CDTMParameterDocumentImpl& CDtmDocuments::ParameterDocument()
{
    VerifyOpen(u"CDtmDocuments::ParameterDocument");
    // Dereferencing needs no test of its own, because the flag is set only while the document
    // exists.
    return *m_parameterDocument;
}
