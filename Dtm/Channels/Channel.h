// The DTM's FDT channel: the COM object through which the frame sees one
// channel of the device (a process value, a module slot or a communication
// path), and through which the DTM's own code keeps that channel's id,
// parameter document and supported protocols.
//
// Interfaces (QueryInterface tests them in this order):
//   IDispatch (of IChannelConfiguration), IChannelConfiguration, IFdtChannel   always
//   IFdtCommunication, IFdtFunctionBlockData          modes contain 1 or 2
//   IFdtChannelSubTopology(2), IFdtChannelScan        modes contain 1
// Modes are bits: 1 "communication", 2 "moduleSlot", 4 "processValue"; they
// are read at every query. The channels of this DTM are processValue channels.
//
// The channel is a thin shell. Device-specific work goes to two optional
// handlers (IChannelCommunicationHandler, IChannelParameterHandler); without
// them every FDT call is still answered with the FDT result conventions and
// what needs a handler is refused (528).
//
// Parameter document and stored properties: the channel keeps its own
// channel parameter document (replaced only by SetParameterXML) and its
// supported protocols as serialized text, parsed only while a call reads or
// changes them, so that an idle channel holds no parsed document; the texts
// are shared by content with every other channel of the process that keeps
// the same (CSharedChannelTexts), and a change takes a text of its own. Setting
// the id, adding a protocol and taking a parameter document are made once per
// process for the same inputs (CChannelDocumentCache): a channel set up as
// another one was takes the text and the values that one made, and stores the
// properties in its own data set as if it had made them; the texts a channel
// keeps (shared and immutable) are looked up there by identity. The built-in
// document every channel starts with, the paths into the documents and the
// other constant texts are made once per process and only read; the keys of
// a channel's stored properties are made once per channel id and shared by
// content as its texts are. What the
// frame changes (SetChannelParameters) is stored as channel properties in the
// DTM's repository under "ChannelProperty::" + channel id + "::" + name, for
// "tag" (every channel) and "protectedByChannelAssignment" ("1"/"0") and
// "frameApplicationTag" (processValue channels); whenever the document is
// handed out, the stored properties are written back into it. Storing reads
// every value first and writes only when all of them are valid, so a failed
// store changes nothing; SetParameterXML keeps its old document when the
// store of the new one fails.
//
// Failure conventions: every method except GetChannelModes, the sequence
// methods and the two unused configuration slots is a boundary: failures are
// caught, logged at level 1 with the DTM's tag as source, and answered with
// S_OK and FALSE or the text as far as it was built (SetParameterXML answers
// 0x8004020E). A null result pointer is E_POINTER, before anything else.
// Incoming calls are checked against the DTM's state (525). A channel whose
// DTM is gone (Detach, or never initialized) refuses every call that needs
// the DTM with 528 "Class is not initialized".
//
// Lives on: the frame's single-threaded apartment (non-atomic reference
// count, no lock); handlers are called synchronously on that thread.
#pragma once

#include "Platform/AtlCom.h"
#include "Platform/Fdt.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/MsXml.h"

#include "Dtm/Channels/ChannelDocumentCache.h"
#include "Dtm/Channels/ISharedChannelDocument.h"
#include "Dtm/Channels/SharedChannelTexts.h"

#include <functional>

class IChannelHost;
class IChannelCommunicationHandler;
class IChannelParameterHandler;
class IChannelDataSet;

inline constexpr LONG kChannelModeCommunication = 1;
inline constexpr LONG kChannelModeModuleSlot = 2;
inline constexpr LONG kChannelModeProcessValue = 4;

class CChannel : public CComObjectRootEx<CComSingleThreadModel>,
                 public CComCoClass<CChannel>,
                 public IDispatchImpl<IChannelConfiguration>,
                 public IDispatchImpl<IFdtChannel>,
                 public IDispatchImpl<IFdtChannelSubTopology>,
                 public IDispatchImpl<IFdtChannelSubTopology2>,
                 public IDispatchImpl<IFdtCommunication>,
                 public IDispatchImpl<IFdtFunctionBlockData>,
                 public IDispatchImpl<IFdtChannelScan>,
                 public ISharedChannelDocument
{
public:
    DECLARE_NOT_AGGREGATABLE(CChannel)

    BEGIN_COM_MAP(CChannel)
    COM_INTERFACE_ENTRY2(IDispatch, IChannelConfiguration)
    COM_INTERFACE_ENTRY(IChannelConfiguration)
    COM_INTERFACE_ENTRY(IFdtChannel)
    COM_INTERFACE_ENTRY(ISharedChannelDocument)
    COM_INTERFACE_ENTRY_FUNC(IID_IFdtCommunication, kChannelModeCommunication | kChannelModeModuleSlot,
                             &CChannel::QueryModeInterface)
    COM_INTERFACE_ENTRY_FUNC(IID_IFdtChannelSubTopology, kChannelModeCommunication, &CChannel::QueryModeInterface)
    COM_INTERFACE_ENTRY_FUNC(IID_IFdtChannelSubTopology2, kChannelModeCommunication, &CChannel::QueryModeInterface)
    COM_INTERFACE_ENTRY_FUNC(IID_IFdtChannelScan, kChannelModeCommunication, &CChannel::QueryModeInterface)
    COM_INTERFACE_ENTRY_FUNC(IID_IFdtFunctionBlockData, kChannelModeCommunication | kChannelModeModuleSlot,
                             &CChannel::QueryModeInterface)
    END_COM_MAP()

    CChannel();
    virtual ~CChannel();

    // Starts with the built-in parameter document and no supported protocol.
    HRESULT FinalConstruct();

    // Stores the five values unchanged (no test, no reference taken).
    void Initialize(LONG modes, IChannelHost* host, IChannelCommunicationHandler* communicationHandler,
                    IChannelParameterHandler* parameterHandler, void* handlerContext);
    // Forgets the DTM and the handlers, for a channel that outlives its DTM
    // (the frame may still hold it); later calls are refused with 528.
    void Detach();

    // What the channel holds of its own beside the properties it stored in
    // its DTM's data set (those stay there): a new channel given it by
    // Resume answers every call as this one would. The texts are the shared
    // ones the channel holds, so keeping them costs no copy; the keys of the
    // stored properties are kept too, so that the data set's keys stay the
    // texts every channel of the process shares.
    struct Kept
    {
        LONG modes = kChannelModeCommunication;
        IChannelHost* host = nullptr;
        IChannelCommunicationHandler* communicationHandler = nullptr;
        IChannelParameterHandler* parameterHandler = nullptr;
        void* handlerContext = nullptr;
        _bstr_t id;
        CSharedChannelTexts::Text parameters;
        CSharedChannelTexts::Text protocols;
        CSharedChannelTexts::Text propertyKeys[3];
    };
    Kept Keep() const;
    // For a channel just created: takes what another one kept, storing
    // nothing (its data set holds the stored properties already).
    void Resume(const Kept& kept);

    // ---- IChannelConfiguration ----
    HRESULT SetParameterXML(BSTR parameters) override;
    HRESULT GetParameterXML(BSTR* parameters) override;
    HRESULT IsChannelProtected(VARIANT_BOOL* isProtected) override;
    HRESULT GetChannelModes(LONG* modes) override;
    HRESULT GetChannelId(BSTR* id) override;
    HRESULT SetChannelId(BSTR id) override;
    HRESULT GetChannelTag(BSTR* tag) override;
    HRESULT SetChannelTag(BSTR tag) override;
    HRESULT GetSupportedProtocolsXML(BSTR* protocols) override;
    HRESULT AddSupportedProtocol(BSTR protocolId, BSTR protocolName) override;
    HRESULT SetChannelHandlers(LONG, IUnknown*, IUnknown*, IUnknown*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetChannelProperty(BSTR, VARIANT*) override { return E_NOTIMPL; }

    // ---- IFdtChannel ----
    HRESULT GetChannelPath(BSTR* path) override;
    HRESULT GetChannelParameters(BSTR reserved, BSTR protocolId, BSTR* parameters) override;
    HRESULT SetChannelParameters(BSTR reserved, BSTR protocolId, BSTR parameters, VARIANT_BOOL* accepted) override;

    // ---- IFdtChannelSubTopology ----
    HRESULT OnAddChild(BSTR childSystemTag) override;
    HRESULT OnRemoveChild(BSTR childSystemTag) override;
    HRESULT ScanRequest(BSTR invokeId, VARIANT_BOOL* result) override;
    HRESULT ValidateAddChild(BSTR childSystemTag, VARIANT_BOOL* allowed) override;
    HRESULT ValidateRemoveChild(BSTR childSystemTag, VARIANT_BOOL* allowed) override;

    // ---- IFdtChannelSubTopology2 ----
    HRESULT SetChildrenAdresses(BSTR deviceList, BSTR* changedDeviceList) override;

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

    // ---- IFdtFunctionBlockData ----
    HRESULT SetFunctionBlockData(BSTR data, VARIANT_BOOL* result) override;
    HRESULT GetFailSafeData(BSTR request, BSTR* failSafeData) override;

    // ---- IFdtChannelScan ----
    HRESULT ScanRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result) override;
    HRESULT CancelAction(BSTR invokeId, VARIANT_BOOL* result) override;

    // ---- ISharedChannelDocument ----
    // SetParameterXML with a text shared by every channel that is given the
    // same (the HART export service hands each object's channels the
    // documents it made once per process): the same checks, the same stored
    // properties and the same document, found without a walk over the text
    // when a channel of the process took this shared text before.
    HRESULT SetSharedParameterXML(const CSharedChannelTexts::Text& parameters) override;

    // Loads a channel parameter document (with schema validation when asked)
    // and refuses a tag containing "/" (559).
    IXMLDOMDocument2Ptr ValidateChannelParameters(const _bstr_t& parameters, bool validate);
    // Whether one of the supported protocols has this id (letter case ignored).
    bool IsProtocolSupported(const _bstr_t& protocolId);

private:
    static HRESULT QueryModeInterface(void* pv, REFIID riid, void** ppv, DWORD_PTR modeBits);
    // The body of SetParameterXML: `parameters` tells the document cache the
    // input, `text` gives its characters when the document must be made.
    HRESULT TakeParameters(const CChannelDocumentCache::Input& parameters, const std::function<_bstr_t()>& text);

    IChannelHost& Host(const WCHAR* method);
    IChannelDataSet& DataSet(const WCHAR* method);
    void VerifyCondition(LONG condition, const WCHAR* method);
    // The DTM's tag for log entries; empty without a DTM. Never throws.
    _bstr_t LogSource() noexcept;
    bool IsProcessValue() const { return (m_modes & kChannelModeProcessValue) != 0; }
    // What a step of the document cache depends on beside its inputs.
    unsigned Variant() const { return IsProcessValue() ? 1u : 0u; }
    // The stored properties, by the names their keys hold.
    enum class Property
    {
        Tag,
        Protection,
        FrameApplicationTag,
    };
    // "ChannelProperty::" + channel id + "::" + name, made once per id.
    const _bstr_t& PropertyKey(Property property) const;
    // The values StoreChannelProperties stores, as the document holds them.
    void ReadProperties(IXMLDOMDocument2Ptr document, CChannelDocumentCache::Made& made) const;
    void StoreChannelProperties(IXMLDOMDocument2Ptr document);
    void StoreChannelProperties(const CChannelDocumentCache::Made& read);
    void ApplyStoredProperties(IXMLDOMDocument2Ptr document);
    // The kept text parsed into a document of its own (throws when it cannot
    // be parsed).
    static IXMLDOMDocument2Ptr Parse(const _bstr_t& text, const WCHAR* method);
    IChannelCommunicationHandler& CommunicationHandler(const WCHAR* method);
    // The common body of the forwarders that answer a VARIANT_BOOL: FALSE
    // first, then the condition check and `call` on the communication
    // handler; whatever they raise is logged at `catchMethod`.
    template <class Call>
    HRESULT ForwardToHandler(VARIANT_BOOL* result, LONG condition, const WCHAR* method, const WCHAR* catchMethod,
                             Call&& call);
    HRESULT SequenceResult(VARIANT_BOOL* result);

    LONG m_modes = kChannelModeCommunication;
    _bstr_t m_channelId;
    IChannelHost* m_host = nullptr;
    IChannelCommunicationHandler* m_communicationHandler = nullptr;
    IChannelParameterHandler* m_parameterHandler = nullptr;
    void* m_handlerContext = nullptr;
    // The channel parameter document as the last call that changed it left
    // it; the protocols document, empty until the first AddSupportedProtocol.
    CSharedChannelTexts::Text m_parameterText;
    CSharedChannelTexts::Text m_protocolsText;
    // The keys PropertyKey made for the channel id, shared by content with
    // the other channels of the process (null: not made yet).
    mutable CSharedChannelTexts::Text m_propertyKeys[3];
};
