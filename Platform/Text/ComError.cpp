// _com_error and the raising functions of Platform/ComDef.h.
#include "Platform/ComDef.h"

#include "Platform/WideText.h"

#include <new>
#include <string>

namespace
{
struct MessageEntry
{
    HRESULT hr;
    const char16_t* text;
};

// The system's texts for the results that occur in this system.
constexpr MessageEntry kMessages[] = {
    {S_OK, u"The operation completed successfully."},
    {S_FALSE, u"Incorrect function."},
    {E_NOTIMPL, u"Not implemented"},
    {E_NOINTERFACE, u"No such interface supported"},
    {E_POINTER, u"Invalid pointer"},
    {E_ABORT, u"Operation aborted"},
    {E_FAIL, u"Unspecified error"},
    {E_UNEXPECTED, u"Catastrophic failure"},
    {E_ACCESSDENIED, u"Access is denied."},
    {E_HANDLE, u"The handle is invalid."},
    {E_OUTOFMEMORY, u"Not enough memory resources are available to complete this operation."},
    {E_INVALIDARG, u"The parameter is incorrect."},
    {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), u"The system cannot find the file specified."},
    {HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), u"The data area passed to a system call is too small."},
    {CLASS_E_NOAGGREGATION, u"Class does not support aggregation (or class object is remote)"},
    {CLASS_E_CLASSNOTAVAILABLE, u"ClassFactory cannot supply requested class"},
    {REGDB_E_CLASSNOTREG, u"Class not registered"},
    {REGDB_E_READREGDB, u"Could not read key from registry"},
    {REGDB_E_WRITEREGDB, u"Could not write key to registry"},
    {REGDB_E_IIDNOTREG, u"Interface not registered"},
    {CO_E_NOTINITIALIZED, u"CoInitialize has not been called."},
    {CO_E_CLASSSTRING, u"Invalid class string"},
    {CO_E_DLLNOTFOUND, u"DLL for class not found"},
    {CO_E_ERRORINDLL, u"Error in the DLL"},
    {RPC_E_CHANGED_MODE, u"Cannot change thread mode after it is set."},
    {RPC_E_WRONG_THREAD, u"The application called an interface that was marshalled for a different thread."},
    {RPC_E_DISCONNECTED, u"The object invoked has disconnected from its clients."},
    {DISP_E_TYPEMISMATCH, u"Type mismatch."},
    {DISP_E_OVERFLOW, u"Out of present range."},
    {DISP_E_BADVARTYPE, u"Bad variable type."},
    {STG_E_INVALIDFUNCTION, u"Unable to perform requested operation."},
    {STG_E_INVALIDPOINTER, u"Invalid pointer error."},
    {STG_E_READFAULT, u"A disk error occurred during a read operation."},
    {STG_E_WRITEFAULT, u"A disk error occurred during a write operation."},
    {STG_E_MEDIUMFULL, u"There is insufficient disk space to complete operation."},
};

// The getter is a pointer to member, so Description, Source and HelpFile share one set of rules:
// missing error information or a failed getter gives an empty _bstr_t, and a BSTR that was
// received passes to the result without a copy.
_bstr_t TextOf(IErrorInfo* info, HRESULT (IErrorInfo::*getter)(BSTR*))
{
    if (!info)
        return _bstr_t();
    BSTR text = nullptr;
    if (FAILED((info->*getter)(&text)))
        return _bstr_t();
    return _bstr_t(text, false);
}
} // namespace

// This object holds one reference to m_perrinfo. With fAddRef it adds its own; without it, the
// caller's reference is taken over and must not be released by the caller.
_com_error::_com_error(HRESULT hr, IErrorInfo* perrinfo, bool fAddRef) noexcept : m_hresult(hr), m_perrinfo(perrinfo)
{
    if (m_perrinfo)
    {
        if (fAddRef)
            m_perrinfo->AddRef();
    }
    else
        ::GetErrorInfo(0, &m_perrinfo); // takes over the thread's error information, if any
}

// The cached message is not copied, because each object deletes its own buffer.
_com_error::_com_error(const _com_error& other) noexcept : m_hresult(other.m_hresult), m_perrinfo(other.m_perrinfo)
{
    if (m_perrinfo)
        m_perrinfo->AddRef();
}

_com_error& _com_error::operator=(const _com_error& other) noexcept
{
    if (this != &other)
    {
        if (other.m_perrinfo)
            other.m_perrinfo->AddRef();
        if (m_perrinfo)
            m_perrinfo->Release();
        m_hresult = other.m_hresult;
        m_perrinfo = other.m_perrinfo;
        // The cached message describes the previous HRESULT, so it is dropped and ErrorMessage
        // builds a new one on request.
        delete[] m_pszMsg;
        m_pszMsg = nullptr;
    }
    return *this;
}

_com_error::~_com_error()
{
    if (m_perrinfo)
        m_perrinfo->Release();
    delete[] m_pszMsg;
}

WORD _com_error::WCode() const noexcept { return HRESULTToWCode(m_hresult); }

IErrorInfo* _com_error::ErrorInfo() const noexcept
{
    // The caller receives a reference of its own and has to release it; the result is null when
    // there is no error information.
    if (m_perrinfo)
        m_perrinfo->AddRef();
    return m_perrinfo;
}

_bstr_t _com_error::Description() const { return TextOf(m_perrinfo, &IErrorInfo::GetDescription); }
_bstr_t _com_error::Source() const { return TextOf(m_perrinfo, &IErrorInfo::GetSource); }
_bstr_t _com_error::HelpFile() const { return TextOf(m_perrinfo, &IErrorInfo::GetHelpFile); }

DWORD _com_error::HelpContext() const noexcept
{
    // Stays 0 when there is no error information to ask.
    DWORD context = 0;
    if (m_perrinfo)
        m_perrinfo->GetHelpContext(&context);
    return context;
}

// Inside the class this method's name hides the type, hence the :: in the body. Without error
// information the id stays all zeros.
GUID _com_error::GUID() const noexcept
{
    ::GUID id{};
    if (m_perrinfo)
        m_perrinfo->GetGUID(&id);
    return id;
}

// The text is built once and kept in m_pszMsg. The pointer belongs to this object and ends with
// its destruction or the next assignment to it.
const WCHAR* _com_error::ErrorMessage() const noexcept
{
    if (m_pszMsg)
        return m_pszMsg;
    std::u16string text;
    // The search has no early exit, so if a code were listed twice the later entry would win.
    for (const MessageEntry& entry : kMessages)
        if (entry.hr == m_hresult)
            text = entry.text;
    // Codes missing from the table are shown in hexadecimal: 0x80041234 gives "Unknown error
    // 0x80041234". The cast makes the negative HRESULT print as its unsigned bit pattern.
    if (text.empty())
        text = FormatWide(u"Unknown error 0x%08X", static_cast<unsigned>(m_hresult));
    // The method is noexcept, so a failed allocation must come back as null instead of throwing.
    // The literal returned then is not cached, and the next call tries again.
    m_pszMsg = new (std::nothrow) WCHAR[text.size() + 1];
    if (!m_pszMsg)
        return u"";
    // The string's copy writes no terminator, so the zero is added separately in the extra
    // element.
    text.copy(m_pszMsg, text.size());
    m_pszMsg[text.size()] = 0;
    return m_pszMsg;
}

HRESULT _com_error::WCodeToHRESULT(WORD wCode) noexcept
{
    // Maps a 16-bit code into 0x80040200 to 0x8004FFFF: 5 becomes 0x80040205. The largest code
    // that fits is 0xFDFF, giving 0x8004FFFF; from 0xFE00 on, the sum would leave the range, so
    // the base value is used.
    return wCode >= 0xFE00 ? static_cast<HRESULT>(0x80040200u) : static_cast<HRESULT>(0x80040200u + wCode);
}

WORD _com_error::HRESULTToWCode(HRESULT hr) noexcept
{
    // Failure codes are negative as HRESULT, so the range test needs the unsigned value.
    // 0x80040205 gives 5; codes outside the range give 0, and so does 0x80040200 itself.
    const auto u = static_cast<std::uint32_t>(hr);
    return (u >= 0x80040200u && u <= 0x8004FFFFu) ? static_cast<WORD>(u - 0x80040200u) : 0;
}

void _com_raise_error(HRESULT hr, IErrorInfo* perrinfo) { throw _com_error(hr, perrinfo); }

void _com_issue_error(HRESULT hr) { throw _com_error(hr); }

void _com_issue_errorex(HRESULT hr, IUnknown* punk, REFIID riid)
{
    IErrorInfo* info = nullptr;
    if (punk)
    {
        ISupportErrorInfo* support = nullptr;
        if (SUCCEEDED(punk->QueryInterface(uuidof<ISupportErrorInfo>(), reinterpret_cast<void**>(&support))) &&
            support)
        {
            // S_FALSE is the answer for "not supported" and counts as success, so the test must be
            // for S_OK and not SUCCEEDED.
            if (support->InterfaceSupportsErrorInfo(riid) == S_OK)
                ::GetErrorInfo(0, &info);
            support->Release();
        }
    }
    // GetErrorInfo already supplied a reference; passing false hands it to the exception without
    // adding a second one.
    throw _com_error(hr, info, false);
}
