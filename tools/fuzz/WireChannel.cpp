/*
 * Answers the DTM's communication requests from a prepared list instead of a device. A request is
 * read, matched with the next answer, turned at once into a finished response document and queued;
 * the sink hears of it only when DeliverNext is called, after the request call has returned. An
 * accepted connect sets the sink that later deliveries go to. Script position, queue, sink and
 * last reference are shared without a lock, so calls must stay on one thread. Begin resets this
 * state but keeps the cache of request readings, and AnswerSetUp has to follow Begin, which clears
 * it.
 */
#include "WireChannel.h"

#include "tools/HartChannel/ChannelDocuments.h"

#include "Common/FdtEnumConverter.h"
#include "support/CallLog.h"

#include "Platform/Clock.h"
#include "Platform/OleAuto.h"

#include <algorithm>
#include <limits>

namespace kr70fuzz
{
namespace
{
constexpr char16_t kTag[] = u"PT-101";
// Due time of a held answer. The held flag is what keeps it back; the largest value makes sure
// that a comparison by time alone would not pick it either.
constexpr unsigned long long kHeld = std::numeric_limits<unsigned long long>::max();

// The length comes from the BSTR itself, so embedded NULs survive; a null BSTR reads as empty
// text.
std::u16string Text(BSTR text)
{
    return text == nullptr ? std::u16string() : std::u16string(text, SysStringLen(text));
}

unsigned long long Now()
{
    return Kr70GetClock().NowMilliseconds();
}

} // namespace

_bstr_t Bstr(const std::u16string& text)
{
    // The false hands the new string to the _bstr_t without a second copy, so the wrapper frees
    // it.
    return _bstr_t(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())), false);
}

WireChannel::WireChannel(std::vector<WireAnswer> script, std::optional<std::u16string> protocols, Device device)
    : m_script(std::move(script)), m_protocols(std::move(protocols)), m_device(std::move(device))
{
}

void WireChannel::Begin(std::vector<WireAnswer> script, std::optional<std::u16string> protocols, Device device)
{
    // m_readings is left alone: a reading depends only on the kind of request and the document's
    // text, so it holds for later inputs too.
    m_script = std::move(script);
    m_next = 0;
    m_protocols = std::move(protocols);
    m_device = std::move(device);
    m_given.clear();
    m_sink = nullptr;
    m_reference.clear();
    m_connections = 0;
    m_waiting.clear();
    m_requests = 0;
    m_delivered = 0;
    m_scriptEnded = false;
    m_setUp = nullptr;
    m_checkComes = false;
}

void WireChannel::AnswerSetUp(Device device)
{
    m_setUp = std::move(device);
}

void WireChannel::EndScript()
{
    // Answers already queued stay and are still delivered; only requests that arrive from now on
    // are affected.
    m_scriptEnded = true;
}

WireChannel::Readings::Readings() : m_slots(kSlots)
{
    // Reserving the full limits here is what lets Read overwrite a slot later without allocating.
    for (Slot& slot : m_slots)
    {
        slot.document.reserve(kLongestDocument);
        slot.reading.reference.reserve(kLongestReference);
        slot.reading.data.reserve(kMostData);
    }
}

WireChannel::Reading WireChannel::Readings::Read(Event event, const std::u16string& document)
{
    // The event is mixed into the hash and compared below as well, because the same text read as a
    // connect and as a transaction gives different readings.
    const std::size_t hash = std::hash<std::u16string>()(document) ^ static_cast<std::size_t>(event);
    Slot& slot = m_slots[hash % kSlots];
    if (slot.used && slot.event == event && slot.document == document)
        return slot.reading;

    // The reader's reason for a failure is dropped; an unreadable document is cached like a
    // readable one, with readable false.
    std::string why;
    Reading reading;
    if (event == Event::Transaction)
    {
        if (const auto read = hartchannel::ReadDataExchangeRequest(document, why))
        {
            reading.readable = true;
            reading.command = read->command;
            reading.reference = read->communicationReference;
            reading.data = read->data;
        }
    }
    else
    {
        reading.readable = hartchannel::ReadConnectRequest(document, why).has_value();
    }
    // Storing something longer than the reserved storage would make the slot grow and keep that
    // memory after the input. A document of 2048 units is still kept, one of 2049 is returned
    // uncached.
    if (document.size() > kLongestDocument || reading.reference.size() > kLongestReference ||
        reading.data.size() > kMostData)
        return reading;
    // Written over in place: the slot's storage holds it.
    slot.used = true;
    slot.event = event;
    slot.document.assign(document);
    slot.reading.readable = reading.readable;
    slot.reading.command = reading.command;
    slot.reading.reference.assign(reading.reference);
    slot.reading.data.assign(reading.data.begin(), reading.data.end());
    return reading;
}

HRESULT WireChannel::Take(Event event, BSTR invokeId, BSTR request, VARIANT_BOOL* accepted)
{
    if (accepted == nullptr)
        return E_POINTER;
    *accepted = VARIANT_FALSE;
    // Counted before the document is read, so requests refused below count too.
    ++m_requests;
    // A disconnect is answered with the reference of the last sound connect, since its document is
    // not read; a transaction replaces this with the reference it names itself.
    std::u16string reference = m_reference;
    std::uint8_t command = 0;
    std::vector<std::uint8_t> data;
    if (event != Event::Disconnect)
    {
        const Reading read = m_readings.Read(event, Text(request));
        if (!read.readable)
            return S_OK;
        if (event == Event::Transaction)
        {
            command = read.command;
            reference = read.reference;
            data = read.data;
        }
    }

    Delivery delivery;
    delivery.event = event;
    delivery.invokeId = Text(invokeId);
    delivery.due = Now();
    int copies = 1;
    // Evaluated before the flag is cleared, so only the first readable request after a set-up
    // connect can qualify. After a connect, command 0 goes to m_setUp and a second command 0 to
    // the script; if another command comes first, a later command 0 goes to the script as well.
    const bool check = event == Event::Transaction && m_checkComes && command == 0;
    m_checkComes = false;
    if (m_setUp && !m_scriptEnded && (event == Event::Connect || check))
    {
        // The set-up answered by the sound device, outside the script.
        const WireAnswer answer = event == Event::Connect ? WireAnswer{} : m_setUp(command, data);
        Respond(event, answer, command, reference, delivery);
        m_checkComes = event == Event::Connect;
        *accepted = VARIANT_TRUE;
        m_waiting.push_back(delivery);
        return S_OK;
    }
    if (m_next >= m_script.size() && m_device && !m_scriptEnded)
    {
        // The device's answer is appended to the script, so it passes through the same steps below
        // as a scripted one and is recorded in m_given.
        m_script.push_back(event == Event::Transaction ? m_device(command, data) : WireAnswer{});
    }
    if (m_next >= m_script.size() || m_scriptEnded)
    {
        // The script is used up (or set aside): the device went silent.
        delivery.response = event == Event::Disconnect
                                ? hartchannel::DisconnectResponseDocument(reference)
                                : hartchannel::CommunicationErrorDocument(u"timeout", kTag, "no answer");
    }
    else
    {
        // The answer is used up here even if its timing refuses the request or never answers it.
        const WireAnswer& answer = m_script[m_next++];
        m_given.push_back(answer);
        switch (answer.timing)
        {
        case WireAnswer::Timing::Refused:
            // The request was read and the answer recorded, but accepted is still FALSE and
            // nothing is queued.
            return S_OK;
        case WireAnswer::Timing::Never:
            copies = 0;
            break;
        case WireAnswer::Timing::Late:
            // With the clock at 1000 and lateBy 500, the answer is due at 1500 and DeliverNext
            // passes over it until then.
            delivery.due += answer.lateBy;
            break;
        case WireAnswer::Timing::Twice:
            copies = 2;
            break;
        case WireAnswer::Timing::OutOfOrder:
            delivery.held = true;
            delivery.due = kHeld;
            break;
        case WireAnswer::Timing::Now:
            break;
        }
        // Built once, before copying, so both copies of a Twice answer carry the same invoke id
        // and, for a connect, the same reference.
        Respond(event, answer, command, reference, delivery);
    }
    *accepted = VARIANT_TRUE;
    for (int copy = 0; copy < copies; ++copy)
        m_waiting.push_back(delivery);
    return S_OK;
}

void WireChannel::Respond(Event event, const WireAnswer& answer, std::uint8_t command, const std::u16string& reference,
                          Delivery& delivery)
{
    hartchannel::Reply reply;
    reply.status = answer.responseCode;
    reply.deviceStatus = answer.deviceStatus;
    reply.data = answer.data;
    switch (answer.content)
    {
    case WireAnswer::Content::Framed:
        if (event == Event::Connect)
        {
            // Only a framed connect changes the reference. The last digit cycles: the first
            // connect gives wire-ref-1, the tenth wire-ref-0, the eleventh wire-ref-1 again.
            m_reference = u"wire-ref-" + std::u16string(1, static_cast<char16_t>(u'0' + (++m_connections % 10)));
            delivery.version = hartchannel::ConnectVersionDocument();
            delivery.response = hartchannel::ConnectResponseDocument(m_reference);
        }
        else if (event == Event::Disconnect)
        {
            delivery.response = hartchannel::DisconnectResponseDocument(reference);
        }
        else
        {
            delivery.response = hartchannel::DataExchangeResponseDocument(command, reference, reply);
        }
        break;
    case WireAnswer::Content::OtherCommand:
        // A reply that names another command; to a connect or a disconnect,
        // the response of another kind of request (a data exchange).
        delivery.response = hartchannel::DataExchangeResponseDocument(answer.command, reference, reply);
        break;
    case WireAnswer::Content::CommunicationStatus:
        // The flag changes how reply.status, already set from responseCode, is to be understood.
        reply.communicationError = true;
        delivery.response = hartchannel::DataExchangeResponseDocument(command, reference, reply);
        break;
    case WireAnswer::Content::Text:
    {
        // Only the first U+001D splits: "A", U+001D, "B" gives version "A" and response "B".
        // Without one the version stays empty and the connect is delivered in the FDT 1.2 form.
        const std::size_t split = answer.text.find(u'\x1D');
        if (event == Event::Connect && split != std::u16string::npos)
        {
            delivery.version = answer.text.substr(0, split);
            delivery.response = answer.text.substr(split + 1);
        }
        else
        {
            delivery.response = answer.text;
        }
        break;
    }
    case WireAnswer::Content::CommunicationError:
    {
        // As the frame names it (an empty text for a value that names none).
        const _bstr_t name = CFdtEnumConverter::ToString(static_cast<ECommunicationError>(answer.error));
        const std::u16string kind(static_cast<const char16_t*>(name), name.length());
        const std::string descriptor = testsupport::ToUtf8(answer.text);
        delivery.response = event == Event::Disconnect
                                ? hartchannel::DisconnectErrorDocument(reference, kind.c_str(), kTag, descriptor)
                                : hartchannel::CommunicationErrorDocument(kind.c_str(), kTag, descriptor);
        break;
    }
    }
}

bool WireChannel::DeliverNext()
{
    const unsigned long long now = Now();
    // Takes the first due answer in queue order, not the one due earliest; a late answer at the
    // front does not block one behind it that is due now.
    auto due = std::find_if(m_waiting.begin(), m_waiting.end(),
                            [now](const Delivery& waiting) { return !waiting.held && waiting.due <= now; });
    // A late answer still waiting makes this false, so held answers stay back until the clock
    // reaches it.
    const bool onlyHeld = std::all_of(m_waiting.begin(), m_waiting.end(), [](const Delivery& w) { return w.held; });
    if (due == m_waiting.end() && onlyHeld && !m_waiting.empty())
        due = m_waiting.begin();
    if (due == m_waiting.end())
        return false;
    // Taken out first: the call to the sink may bring in new requests.
    const Delivery delivery = *due;
    m_waiting.erase(due);
    // If a held answer itself went out because nothing else was left, the others stay held and
    // follow one per call, in queue order.
    if (!delivery.held)
    {
        // The answers held back go out after this one.
        for (Delivery& waiting : m_waiting)
            if (waiting.held)
            {
                waiting.held = false;
                waiting.due = now;
            }
    }
    Deliver(delivery);
    return true;
}

void WireChannel::Deliver(const Delivery& delivery)
{
    ++m_delivered;
    // A reference of its own keeps the sink alive during the call, even if the sink's code leads
    // to a new connect that replaces m_sink.
    const _com_ptr_t<IFdtCommunicationEvents> sink = m_sink;
    if (!sink)
        return;
    const _bstr_t id = Bstr(delivery.invokeId);
    const _bstr_t response = Bstr(delivery.response);
    switch (delivery.event)
    {
    case Event::Connect:
    {
        IFdtCommunicationEvents2* events2 = nullptr;
        // A sink without IFdtCommunicationEvents2 gets the older call, and the version document is
        // dropped.
        if (!delivery.version.empty() &&
            SUCCEEDED(sink->QueryInterface(uuidof<IFdtCommunicationEvents2>(), reinterpret_cast<void**>(&events2))) &&
            events2 != nullptr)
        {
            events2->OnConnectResponse2(id, Bstr(delivery.version), response);
            events2->Release();
        }
        else
        {
            sink->OnConnectResponse(id, response);
        }
        break;
    }
    case Event::Disconnect:
        sink->OnDisconnectResponse(id, response);
        break;
    case Event::Transaction:
        sink->OnTransactionResponse(id, response);
        break;
    }
}

std::optional<unsigned long long> WireChannel::NextLateAnswer() const
{
    std::optional<unsigned long long> earliest;
    // Held answers are skipped because their due time is no real time; an empty result means that
    // advancing the clock would bring nothing out.
    for (const Delivery& waiting : m_waiting)
        if (!waiting.held && (!earliest || waiting.due < *earliest))
            earliest = waiting.due;
    return earliest;
}

bool WireChannel::AbortConnection()
{
    const _com_ptr_t<IFdtCommunicationEvents> sink = m_sink;
    if (!sink)
        return false;
    sink->OnAbort(Bstr(m_reference));
    return true;
}

void WireChannel::DropWaiting()
{
    m_waiting.clear();
}

void WireChannel::Forget()
{
    // Swapping with an empty container gives the storage back, where clear() could keep the
    // capacity. The request and delivery counts are left readable.
    std::deque<Delivery>().swap(m_waiting);
    m_sink = nullptr;
    std::vector<WireAnswer>().swap(m_script);
    m_next = 0;
    m_protocols.reset();
    m_device = nullptr;
    std::vector<WireAnswer>().swap(m_given);
    std::u16string().swap(m_reference);
}

HRESULT WireChannel::Abort(BSTR)
{
    return S_OK;
}

HRESULT WireChannel::ConnectRequest(IFdtCommunicationEvents* sink, BSTR invokeId, BSTR protocolId, BSTR request,
                                    VARIANT_BOOL* accepted)
{
    // Refused before Take, so such a connect uses no answer and is not counted. A null accepted
    // falls through to Take, which returns E_POINTER.
    if (accepted != nullptr && (sink == nullptr || Text(protocolId) != hartchannel::kHartProtocolId))
    {
        *accepted = VARIANT_FALSE;
        return S_OK;
    }
    const HRESULT hr = Take(Event::Connect, invokeId, request, accepted);
    // The sink is stored only for an accepted connect, so a refused one leaves the earlier sink in
    // place. The test of hr comes first because accepted may be null when Take fails.
    if (SUCCEEDED(hr) && *accepted == VARIANT_TRUE)
        m_sink = sink;
    return hr;
}

HRESULT WireChannel::DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted)
{
    // The sink is kept, because the disconnect response still has to be delivered to it.
    return Take(Event::Disconnect, invokeId, request, accepted);
}

HRESULT WireChannel::TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted)
{
    return Take(Event::Transaction, invokeId, request, accepted);
}

HRESULT WireChannel::GetSupportedProtocols(BSTR* protocols)
{
    if (protocols == nullptr)
        return E_POINTER;
    // A protocol text that is set but empty is returned as empty; only an unset one gives the
    // default list. The caller owns the returned string.
    const std::u16string text = m_protocols ? *m_protocols : hartchannel::SupportedProtocolsDocument();
    *protocols = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return S_OK;
}

HRESULT WireChannel::SequenceBegin(BSTR, VARIANT_BOOL* result)
{
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_TRUE;
    return S_OK;
}

HRESULT WireChannel::SequenceStart(BSTR, VARIANT_BOOL* result)
{
    return SequenceBegin(nullptr, result);
}

HRESULT WireChannel::SequenceEnd(BSTR, VARIANT_BOOL* result)
{
    return SequenceBegin(nullptr, result);
}

} // namespace kr70fuzz
