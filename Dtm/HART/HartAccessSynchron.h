// Synchronous HART operations over the frame's asynchronous communication
// channel; see IHartAccess.h for the contract.
//
// Each operation builds the FDT HART document (CHartXMLBuilder), hands it to
// the communication provider under a fresh invoke id (a GUID text), waits for
// the matching answer in the provider's response mailbox, refuses a
// communication-error document and reads the rest, both from one parse of the
// answer (CHartXMLExtractor::LoadResponse).
//
// Time limits: every wait for an answer is bounded, so that a silent channel
// or a lost answer cannot hold the DTM worker (and with it the release of the
// DTM) for ever. A wait that runs out fails the operation with 568
// "No response available", description "0", and the provider forgets the
// request (a late answer is dropped; a connect or disconnect in progress is
// rolled back). The defaults lie far above what a HART exchange can take: a
// transaction at 1200 bit/s with its retries takes a few seconds at most
// (about 0.5 s per attempt with long preambles, a handful of attempts by the
// frame's master, plus gateway delays), so 30 s for a data exchange and a
// disconnect, and 60 s for a connect, during which the frame may open its
// interface and identify the device first. Terminating the provider ends a
// pending wait at once whatever the limit.
//
// Schema version of the requests: the smaller of the stored connect version,
// the version that the frame's HART communication schema gives a connect
// request (ReadSchemaVersion) and, after the connect, the FDT version the
// frame reported; it only ever decreases while connected. It decides whether
// the connect request carries the system tag (from 1.2.1.0 on). What the
// validation of a connect request text gave is kept for the process while
// the schema cache stands as it was (Framework/SchemaCacheMemo.h): a
// connect validates the request only when its text or the cache is new.
#pragma once

#include "Dtm/HART/HartXMLBuilder.h"
#include "Dtm/HART/HartXMLExtractor.h"
#include "Dtm/HART/IHartAccess.h"
#include "Framework/IdGenerator.h"

class CHartAccessSynchron : public IHartAccess
{
public:
    // The FDT protocol id of HART.
    static constexpr const WCHAR* kHartProtocolId = u"036D1498-387B-11D4-86E1-00E0987270B9";

    // Limits of the waits for the frame's answers, in milliseconds (INFINITE:
    // no limit).
    struct ResponseTimeouts
    {
        DWORD dataExchange = 30000;
        DWORD connect = 60000;
        DWORD disconnect = 30000;
    };

    CHartAccessSynchron();
    explicit CHartAccessSynchron(const ResponseTimeouts& timeouts);
    ~CHartAccessSynchron() override = default;

    // Provider null, default time limits, system tag empty.
    void Reset();
    void SetResponseTimeouts(const ResponseTimeouts& timeouts) { m_timeouts = timeouts; }
    const ResponseTimeouts& GetResponseTimeouts() const { return m_timeouts; }

    void SetCommunicationProvider(ICommunicationProvider* provider) override;
    void SetConnectParameters(const _bstr_t& tag, BYTE shortAddress, const _bstr_t& systemTag,
                              const SchemaVersion& version) override;
    void SetConnectParametersNoVersion(const _bstr_t& tag, BYTE shortAddress, const _bstr_t& systemTag) override;
    void ConnectStored() override;
    void Connect(const _bstr_t& tag, BYTE shortAddress, const _bstr_t& systemTag,
                 const SchemaVersion& version) override;
    void Disconnect() override;
    _bstr_t DataExchange(BYTE commandNumber, DataExchangeStatus& status, const _bstr_t& requestData) override;
    void Abort() override;
    bool ObtainOwnership(DWORD milliseconds) override;
    void ReleaseOwnership() override;
    bool IsConnected() override;

    // Refuses a communication-error document (563, description: the
    // document); otherwise loads the response into the reader.
    void ValidateResponseXML(const _bstr_t& response);
    // The schemaVersion that validating a connect request against the
    // frame's schema cache gives the request's FDT element; 0.0.0.0 when
    // there is none or anything fails.
    virtual SchemaVersion ReadSchemaVersion();
    // The version the next requests are built with.
    const SchemaVersion& GetEffectiveSchemaVersion() const { return m_builder.GetSchemaVersion(); }

private:
    void CheckProvider(const WCHAR* method);
    // Waits for the answer to `invokeId`; 568 unless it came and was not aborted.
    _bstr_t AwaitResponse(const _bstr_t& invokeId, DWORD milliseconds, const WCHAR* method);

    ICommunicationProvider* m_pProvider = nullptr;
    _bstr_t m_tag{u""};
    BYTE m_shortAddress = 0;
    _bstr_t m_systemTag{u""};
    SchemaVersion m_version;
    ResponseTimeouts m_timeouts;
    CHartXMLExtractor m_reader;
    CHartXMLBuilder m_builder;
    CIdGenerator m_idGenerator;
};
