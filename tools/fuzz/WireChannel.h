// The frame's communication channel of the wire fuzz target: an
// IFdtCommunication whose answers come from the fuzzer's input instead of a
// device, and that may answer as no sound channel does: out of order, twice,
// late, never, or with a document of any text.
//
// Each request the DTM sends (connect, transaction, disconnect) takes the
// next answer of the script, in the order the requests arrive:
//   content  Framed        a sound response for the request: a connect
//                          response with a new reference (FDT 1.2.1 form when
//                          the sink takes it), a disconnect response, or a
//                          data-exchange response with the request's own
//                          command number and the answer's response code,
//                          device status and data (any length);
//            OtherCommand  a data-exchange response naming another command
//                          (to a connect or a disconnect too: the response of
//                          another kind of request);
//            CommunicationStatus  a data-exchange response whose status is
//                          the HART master's communication status (the
//                          answer's response code as its value) in place of a
//                          command response;
//            Text          the answer's text as the whole response document
//                          (on a connect: the part before a U+001D is the
//                          parent's version document);
//            CommunicationError  the communication-error document with the
//                          answer's FDT communication error (abort,
//                          noConnection, ..., sequenceTimeExpired, or an empty
//                          one) and descriptor; to a disconnect, the
//                          disconnect response carrying it.
//   timing   Now           answered once, in turn;
//            Late          held `lateBy` milliseconds of the platform clock;
//            Twice         answered twice in a row;
//            OutOfOrder    held back until the next answer went out (or until
//                          nothing else is left to deliver);
//            Never         accepted and never answered;
//            Refused       the request is refused (FALSE).
// Once the script is used up (and no sound device stands in for it, see
// Device), a connect or a transaction gets the
// communication-error document at once (a device that went silent after its
// master's retries) and a disconnect its sound response, so that every input
// ends.
//
// Answers are never given inside the request call: they wait in the channel
// until the harness delivers them (DeliverNext), on the home thread, as a
// frame's channel posts them.
//
// One channel serves many inputs while the DTM keeps its communication: each
// input begins with its own script (Begin), which forgets everything of the
// input before (the answers given, the connection's reference and sink, the
// counts). EndScript sets the rest of a script aside: from then on a
// disconnect gets its sound response and a connect or a transaction the
// communication-error document, and none of these counts as given (the
// harness closes the connection so between inputs). GetSupportedProtocols answers the script's text
// when one is set, else the HART protocol list; the sequence calls say yes.
//
// Lives on: its home thread (the fake frame's thread), which makes every call
// of it; not thread-safe. The DTM's calls from its worker come through the
// platform's marshalling onto that thread.
// Failure behaviour: never throws out of a COM method; a request document it
// cannot read is refused.
#pragma once

#include "support/SingleInterfaceObject.h"

#include "Platform/ComDef.h"
#include "Platform/Fdt.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kr70fuzz
{

// A BSTR of the text with every unit, embedded NULs included.
_bstr_t Bstr(const std::u16string& text);

struct WireAnswer
{
    enum class Content
    {
        Framed,              // the device's reply: command response, device status, data
        OtherCommand,        // the same naming `command` (on a connect or disconnect: a data
                             // exchange response in place of the connect's or disconnect's)
        Text,                // `text` as the response document
        CommunicationError,  // the channel's failure `error` (on a disconnect: the disconnect
                             // response carrying it), `text` its descriptor
        CommunicationStatus, // a reply whose status is the master's communication status
                             // (responseCode) in place of a command response
    };
    enum class Timing
    {
        Now,
        Late,
        Twice,
        OutOfOrder,
        Never,
        Refused,
    };
    Content content = Content::Framed;
    Timing timing = Timing::Now;
    unsigned long lateBy = 0; // milliseconds, Late only
    std::uint8_t command = 0; // OtherCommand only
    std::uint8_t responseCode = 0;
    std::uint8_t deviceStatus = 0;
    std::vector<std::uint8_t> data;
    std::u16string text; // Text; CommunicationError: the descriptor
    // CommunicationError: the FDT communication error (1 abort ... 11
    // sequenceTimeExpired, as the frame names them; any other value an empty
    // communicationError attribute).
    std::uint8_t error = 7;
};

class WireChannel final : public testsupport::SingleInterfaceObject<IFdtCommunication>
{
public:
    // What a sound device answers to a command and its data: for writing
    // seeds, in place of the used-up script.
    using Device = std::function<WireAnswer(std::uint8_t command, const std::vector<std::uint8_t>& data)>;

    // With one reference for the caller.
    WireChannel(std::vector<WireAnswer> script, std::optional<std::u16string> protocols, Device device = {});

    // ---- For the harness (home thread) ----
    // A new input's answers: what the channel held for the input before
    // (waiting answers, the sink, the reference, the answers given and the
    // counts) is forgotten, as on a new channel.
    void Begin(std::vector<WireAnswer> script, std::optional<std::u16string> protocols, Device device = {});
    // The rest of the script (and the device) set aside: see above.
    void EndScript();
    // From now until the next Begin, the connection's set-up is answered by
    // `device` (a sound device), not by the script: a connect gets its sound
    // response at once, and the first transaction after it, when it reads
    // command 0 (the DTM's check of the device's identity), the device's
    // reply; neither takes an answer of the script nor counts as given.
    void AnswerSetUp(Device device);
    // Delivers the next answer that is due by the platform clock (an answer
    // held out of order counts as due once nothing else waits); true when
    // one went out.
    bool DeliverNext();
    // The platform-clock time of the earliest late answer still waiting.
    std::optional<unsigned long long> NextLateAnswer() const;
    // The frame ends the connection on its own: the abort notification with
    // the last reference goes to the sink; false without a sink.
    bool AbortConnection();
    // Drops the answers that wait (the sink stays for the requests to come).
    void DropWaiting();
    // The end of an input: drops what waits and the sink, and frees what the
    // input's script and answers took (the channel outlives the input; what
    // it kept would count as the input's allocations).
    void Forget();
    // Requests the DTM sent so far, and answers delivered.
    std::size_t Requests() const { return m_requests; }
    std::size_t Delivered() const { return m_delivered; }
    // Every answer the channel gave, from the script or the device, in turn.
    const std::vector<WireAnswer>& Given() const { return m_given; }

    // ---- IFdtCommunication ----
    HRESULT Abort(BSTR communicationReference) override;
    HRESULT ConnectRequest(IFdtCommunicationEvents* sink, BSTR invokeId, BSTR protocolId, BSTR request,
                           VARIANT_BOOL* accepted) override;
    HRESULT DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted) override;
    HRESULT TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted) override;
    HRESULT GetSupportedProtocols(BSTR* protocols) override;
    HRESULT SequenceBegin(BSTR communicationReference, VARIANT_BOOL* result) override;
    HRESULT SequenceStart(BSTR communicationReference, VARIANT_BOOL* result) override;
    HRESULT SequenceEnd(BSTR communicationReference, VARIANT_BOOL* result) override;

private:
    ~WireChannel() override = default;

    enum class Event
    {
        Connect,
        Disconnect,
        Transaction,
    };
    struct Delivery
    {
        Event event = Event::Transaction;
        std::u16string invokeId;
        std::u16string version; // connect: the FDT 1.2.1 version document, empty for the FDT 1.2 form
        std::u16string response;
        unsigned long long due = 0;
        bool held = false; // out of order: waits for the next answer
    };

    // What a request document says, as the frame's HART channel reads it
    // (hartchannel::ReadConnectRequest, ReadDataExchangeRequest); a
    // disconnect is not read.
    struct Reading
    {
        bool readable = false;
        std::uint8_t command = 0;        // a transaction's
        std::u16string reference;        // a transaction's communication reference
        std::vector<std::uint8_t> data;  // a transaction's data
    };
    // The DTM sends the same few request documents again and again (the
    // same commands on the same references, input after input), and reading
    // one is a whole XML document built and searched: the readings of the
    // last documents are kept, each in a slot chosen by the document's hash
    // and compared in full before it is used, so that a document is read as
    // it always was and only the work is saved. The slots' storage is taken
    // once, when the channel is made, and only written over (a document or
    // reading too long for its slot is read each time): an input allocates
    // nothing here that it does not free.
    class Readings
    {
    public:
        Readings();
        // The reading of a connect (Event::Connect) or transaction request.
        Reading Read(Event event, const std::u16string& document);

    private:
        struct Slot
        {
            bool used = false;
            Event event = Event::Transaction;
            std::u16string document;
            Reading reading;
        };
        static constexpr std::size_t kSlots = 128;
        static constexpr std::size_t kLongestDocument = 2048; // UTF-16 units
        static constexpr std::size_t kLongestReference = 64;
        static constexpr std::size_t kMostData = 256;
        std::vector<Slot> m_slots;
    };

    HRESULT Take(Event event, BSTR invokeId, BSTR request, VARIANT_BOOL* accepted);
    void Deliver(const Delivery& delivery);
    // The response document (and a connect's version document) of `answer`
    // to a request of this kind (a transaction's command number given).
    void Respond(Event event, const WireAnswer& answer, std::uint8_t command, const std::u16string& reference,
                 Delivery& delivery);

    Readings m_readings;
    std::vector<WireAnswer> m_script;
    std::size_t m_next = 0;
    std::optional<std::u16string> m_protocols;
    Device m_device;
    std::vector<WireAnswer> m_given;
    _com_ptr_t<IFdtCommunicationEvents> m_sink;
    std::u16string m_reference; // of the last connect answered soundly
    unsigned m_connections = 0;
    std::deque<Delivery> m_waiting;
    std::size_t m_requests = 0;
    std::size_t m_delivered = 0;
    bool m_scriptEnded = false;
    Device m_setUp;            // answers the set-up (AnswerSetUp)
    bool m_checkComes = false; // a connect was answered by m_setUp, its identity check comes next
};

} // namespace kr70fuzz
