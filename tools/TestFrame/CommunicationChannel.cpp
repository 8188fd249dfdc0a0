/*
 * Turns each accepted connect or disconnect request into a heap-allocated Response that travels
 * through the message queue of the thread that created the channel. ConnectRequest stores the sink
 * and calls Post, WindowProc picks the message up when that thread pumps, and Deliver calls the
 * sink. The sink reference is the shared state: it is taken on an accepted connect, needed by each
 * delivery and given up only after a disconnect response or in FinalRelease. The window finds its
 * channel through a raw pointer in its user data, so Create and FinalRelease must set and clear
 * that pointer in step with the object's life.
 */
#include "CommunicationChannel.h"

#include "Platform/OleAuto.h"

#include <mutex>

namespace testframe
{

namespace
{
// WM_APP starts the range an application may use for its own messages, so this value does not
// collide with system messages.
constexpr UINT kDeliverMessage = WM_APP + 0x170;
constexpr WCHAR kWindowClass[] = u"Kr70TestFrameChannel";
// Compared character by character in ConnectRequest: upper case, without braces.
constexpr char16_t kHartProtocol[] = u"036D1498-387B-11D4-86E1-00E0987270B9";
// Both response documents carry this one fixed reference; Abort only logs the reference it is
// given and does not compare it.
constexpr char16_t kCommunicationReference[] = u"7E57F4A3-0000-4000-8000-00000000C0DE";

// A null BSTR counts as an empty string. The length comes from the BSTR itself, so embedded null
// characters survive.
std::u16string Text(BSTR text)
{
    return text == nullptr ? std::u16string() : std::u16string(text, SysStringLen(text));
}

// A second registration of the same class name in the process would fail, hence the once flag;
// only the procedure passed first is ever used. A failed registration shows up later, when
// CreateWindowExW returns null.
void RegisterWindowClassOnce(WNDPROC procedure)
{
    static std::once_flag once;
    std::call_once(once, [procedure] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = procedure;
        windowClass.lpszClassName = kWindowClass;
        RegisterClassExW(&windowClass);
    });
}
} // namespace

// One response waiting for delivery; owned by the posted message.
struct CCommunicationChannel::Response
{
    // Selects the sink method to call, and whether the channel lets go of the sink afterwards.
    bool connect = true;
    std::u16string invokeId;
    std::u16string document;
};

// On failure `*channel` stays null and nothing is left for the caller to release. The console is
// borrowed, not owned, so it must outlive the channel.
HRESULT CCommunicationChannel::Create(CConsole& console, CCommunicationChannel** channel)
{
    if (channel == nullptr)
        return E_POINTER;
    *channel = nullptr;
    CComObject<CCommunicationChannel>* created = nullptr;
    const HRESULT hr = CComObject<CCommunicationChannel>::CreateInstance(&created);
    if (FAILED(hr))
        return hr;
    // CreateInstance hands out an object with a reference count of zero; this reference becomes
    // the caller's, and on the failure path below its release destroys the object.
    created->AddRef();
    created->m_console = &console;
    RegisterWindowClassOnce(&WindowProc);
    // HWND_MESSAGE makes a message-only window: never visible and left out of broadcasts, but able
    // to receive posted messages.
    created->m_window =
        CreateWindowExW(0, kWindowClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (created->m_window == nullptr)
    {
        created->Release();
        return E_FAIL;
    }
    // The pointer holds no reference, otherwise the channel would keep itself alive. It is set
    // before any response can be posted, since the caller does not have the channel yet.
    SetWindowLongPtrW(created->m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    *channel = created;
    return S_OK;
}

// Runs when the last reference goes. The window may be null here if Create failed, and the sink is
// still held if no disconnect response was delivered.
void CCommunicationChannel::FinalRelease()
{
    if (m_window != nullptr)
    {
        // Responses still queued are dropped with the window.
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
        m_window = nullptr;
    }
    if (m_sink != nullptr)
        m_sink->Release();
    m_sink = nullptr;
}

LRESULT CALLBACK CCommunicationChannel::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != kDeliverMessage)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    // The message carries ownership, so the response is deleted here even when the channel has
    // already cleared its pointer and nothing is delivered.
    Response* response = reinterpret_cast<Response*>(lParam);
    auto* self = reinterpret_cast<CCommunicationChannel*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self != nullptr)
        self->Deliver(*response);
    delete response;
    return 0;
}

void CCommunicationChannel::Post(bool connect, const std::u16string& invokeId, const std::u16string& document)
{
    auto* response = new Response{connect, invokeId, document};
    // If the message cannot be queued, no WindowProc call will free the response, so it is freed
    // here.
    if (!PostMessageW(m_window, kDeliverMessage, 0, reinterpret_cast<LPARAM>(response)))
        delete response;
}

void CCommunicationChannel::Deliver(Response& response)
{
    if (m_sink == nullptr)
        return;
    // Keep the sink alive across the call: a disconnect response drops it.
    IFdtCommunicationEvents* sink = m_sink;
    sink->AddRef();
    BSTR invokeId = SysAllocStringLen(response.invokeId.data(), static_cast<UINT>(response.invokeId.size()));
    BSTR document = SysAllocStringLen(response.document.data(), static_cast<UINT>(response.document.size()));
    const HRESULT hr = response.connect ? sink->OnConnectResponse(invokeId, document)
                                        : sink->OnDisconnectResponse(invokeId, document);
    SysFreeString(invokeId);
    SysFreeString(document);
    sink->Release();
    m_console->Event(std::string("channel: ") + (response.connect ? "OnConnectResponse" : "OnDisconnectResponse") +
                     "(\"" + Utf8(response.invokeId) + "\") delivered, sink answered " + HResultText(hr));
    // The sink had to stay until now because the disconnect response itself goes through it. It is
    // checked again because the call into the sink may have changed the member.
    if (!response.connect && m_sink != nullptr)
    {
        m_sink->Release();
        m_sink = nullptr;
    }
}

HRESULT CCommunicationChannel::Abort(BSTR communicationReference)
{
    m_console->Event("IFdtCommunication::Abort(\"" + Utf8(Text(communicationReference)) + "\")");
    m_connected = false;
    return S_OK;
}

HRESULT CCommunicationChannel::ConnectRequest(IFdtCommunicationEvents* sink, BSTR invokeId, BSTR protocolId,
                                              BSTR request, VARIANT_BOOL* accepted)
{
    if (accepted == nullptr)
        return E_POINTER;
    *accepted = VARIANT_FALSE;
    // An empty or null protocol id is accepted as HART; other text must match exactly.
    const bool hart = Text(protocolId).empty() || Text(protocolId) == kHartProtocol;
    if (sink != nullptr && hart)
    {
        // The new sink is referenced before the old one is released: if both are the same object
        // and the channel holds its last reference, the reverse order would destroy it.
        sink->AddRef();
        if (m_sink != nullptr)
            m_sink->Release();
        m_sink = sink;
        // Set when the request is accepted, so Connected() is already true before the sink has
        // received its response.
        m_connected = true;
        *accepted = VARIANT_TRUE;
        Post(true, Text(invokeId),
             std::u16string(u"<FDT xmlns=\"x-schema:FDTHARTCommunicationSchema.xml\" "
                            u"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><ConnectResponse "
                            u"communicationReference=\"") +
                 kCommunicationReference + u"\"/></FDT>");
    }
    // Post only queues, so this line appears in the trace before the matching delivery line. A
    // refusal is reported through `accepted`; the HRESULT stays S_OK.
    m_console->Event("IFdtCommunication::ConnectRequest(\"" + Utf8(Text(invokeId)) + "\") answered " +
                     (*accepted == VARIANT_TRUE ? "TRUE" : "FALSE") + (hart ? "" : " (not the HART protocol)"));
    return S_OK;
}

HRESULT CCommunicationChannel::DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted)
{
    if (accepted == nullptr)
        return E_POINTER;
    *accepted = m_sink != nullptr ? VARIANT_TRUE : VARIANT_FALSE;
    if (*accepted == VARIANT_TRUE)
    {
        // Cleared at once, while m_sink is kept for the response still to come.
        m_connected = false;
        Post(false, Text(invokeId),
             std::u16string(u"<FDT xmlns=\"x-schema:FDTHARTCommunicationSchema.xml\" "
                            u"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><DisconnectResponse "
                            u"communicationReference=\"") +
                 kCommunicationReference + u"\"/></FDT>");
    }
    m_console->Event("IFdtCommunication::DisconnectRequest(\"" + Utf8(Text(invokeId)) + "\") answered " +
                     (*accepted == VARIANT_TRUE ? "TRUE" : "FALSE"));
    return S_OK;
}

HRESULT CCommunicationChannel::TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted)
{
    if (accepted == nullptr)
        return E_POINTER;
    *accepted = VARIANT_FALSE;
    m_console->Event("IFdtCommunication::TransactionRequest(\"" + Utf8(Text(invokeId)) +
                     "\") answered FALSE (no device on this channel)");
    return S_OK;
}

// The returned string belongs to the caller, who frees it with SysFreeString, as is usual for a
// BSTR out parameter.
HRESULT CCommunicationChannel::GetSupportedProtocols(BSTR* protocols)
{
    if (protocols == nullptr)
        return E_POINTER;
    *protocols = SysAllocString(
        u"<FDT xmlns=\"x-schema:DTMProtocolsSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">"
        u"<fdt:BusCategories><fdt:BusCategory busCategory=\"036D1498-387B-11D4-86E1-00E0987270B9\" "
        u"busCategoryName=\"HART\"><fdt:CommunicationTypeEntry communicationType=\"supported\"/>"
        u"</fdt:BusCategory></fdt:BusCategories></FDT>");
    m_console->Event("IFdtCommunication::GetSupportedProtocols answered HART");
    return *protocols != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Like the other two sequence calls, answers FALSE with S_OK: the call itself succeeds, the
// sequence is declined.
HRESULT CCommunicationChannel::SequenceBegin(BSTR, VARIANT_BOOL* result)
{
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;
    return S_OK;
}

HRESULT CCommunicationChannel::SequenceStart(BSTR, VARIANT_BOOL* result)
{
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;
    return S_OK;
}

HRESULT CCommunicationChannel::SequenceEnd(BSTR, VARIANT_BOOL* result)
{
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;
    return S_OK;
}

} // namespace testframe
