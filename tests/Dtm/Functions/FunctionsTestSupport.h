// Doubles and helpers of the parameter-document and function tests: the
// DTM's status, frame notifications, UI manager and DTM-object hooks as
// recording fakes, a data provider built from them, channel objects and a
// channel dictionary, a bus information, the process-wide log, schema sets
// and a canonical form of XML texts.
#pragma once

#include "Dtm/Channels/BusInformation.h"
#include "Dtm/Functions/DTMParameterDocumentProvider.h"
#include "Dtm/Documents/DeviceType.h"
#include "Dtm/Functions/FunctionUIManager.h"
#include "Dtm/Functions/IDeviceSpecificDtm.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Framework/BaseException.h"
#include "Framework/IDTMNotification.h"
#include "Platform/Fdt.h"
#include "Contracts/FrameworkInterfaces.h"
#include "support/Exceptions.h"
#include "support/DtmContractStubs.h"
#include "support/ProcessLog.h"
#include "support/SchemaCache.h"
#include "support/SingleInterfaceObject.h"
#include "support/TestFiles.h"
#include "support/XmlCanonical.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace fntest
{
using testsupport::Canonical;
using testsupport::CatchBaseException;
using testsupport::LogEntry;
using testsupport::LogTail;
using testsupport::ReadFile;
using testsupport::ReadText;
using testsupport::SourcePath;
using testsupport::UseSchemaSet;
using testsupport::Utf8;

std::string FixturePath(const std::string& relative); // below tests/Dtm/Functions/data

// Restores the schema cache (none) and drops the language texts of a test.
class CleanGlobals : public ::testing::Test
{
protected:
    void TearDown() override;
};

// A configured DTM on system tag "node".
class FakeStatus : public testsupport::StubStatus
{
public:
    FakeStatus()
    {
        state = DTMState_Configured;
        systemTag = u"node";
    }
};

// Records the function-finished signals; every other signal is inert.
class FakeNotification : public testsupport::InertNotification
{
public:
    struct Finished
    {
        std::string invokeId;
        bool success;
        bool operator==(const Finished&) const = default;
    };
    std::vector<Finished> finished;

    bool SignalSaveRequest() override { return true; }
    void SignalFunctionFinished(_bstr_t invokeId, bool success) override
    {
        finished.push_back({Utf8(invokeId), success});
    }
    bool SignalAuditTrailTransaction(bool) override { return true; }
};

// Open controls by ProgID; open requests are recorded by function id.
class FakeUIManager : public IFunctionUIManager
{
public:
    std::set<std::string> openControls;
    std::vector<LONG> openRequests;
    bool acceptRequests = true;

    bool IsControlRegistered(const _bstr_t& progId) override { return openControls.count(Utf8(progId)) != 0; }
    bool RequestFunctionCall(IFunction* function) override;
};

// The DTM object's hooks: a tag, a parameter-document filler and a function
// executor; everything else is inert.
class FakeCallback : public testsupport::InertDeviceSpecificDtm
{
public:
    std::function<void(CDTMParameterDocumentImpl&)> fillParameterDocument;
    // ExecuteFunction: the answer, whether it reports the end itself,
    // and what it throws (nothing when empty).
    bool executeResult = false;
    bool executeHandled = false;
    std::function<void()> executeThrow;
    std::vector<LONG> executed;
    int prepareFunctionsCalls = 0;

    FakeCallback() { versionInfo = _bstr_t(u"1.0"); }

    bool ExecuteFunction(LONG functionId, const _bstr_t&, _bstr_t&, bool& handled) override
    {
        executed.push_back(functionId);
        if (executeHandled)
            handled = true;
        if (executeThrow)
            executeThrow();
        return executeResult;
    }
    void FillParameterDocument(CDTMParameterDocumentImpl& document) override
    {
        if (fillParameterDocument)
            fillParameterDocument(document);
    }
    void PrepareFunctionsDocument(IXMLDOMDocument2Ptr, EOperationPhase) override { ++prepareFunctionsCalls; }
};

// A channel object: IFdtChannel always, IChannelConfiguration when asked for.
class FakeChannel : public IFdtChannel, public IChannelConfiguration
{
public:
    // protocolsResult is what GetSupportedProtocolsXML answers beside the text.
    static IFdtChannelPtr Create(const std::u16string& path, bool configurable = true, LONG modes = 4,
                                 const std::u16string& protocols = u"", HRESULT protocolsResult = S_OK);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return static_cast<ULONG>(++m_references); }
    ULONG Release() override;

    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

    HRESULT GetChannelPath(BSTR* path) override;
    HRESULT GetChannelParameters(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT SetChannelParameters(BSTR, BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }

    HRESULT SetParameterXML(BSTR) override { return E_NOTIMPL; }
    HRESULT GetParameterXML(BSTR*) override { return E_NOTIMPL; }
    HRESULT IsChannelProtected(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetChannelModes(LONG* modes) override;
    HRESULT GetChannelId(BSTR*) override { return E_NOTIMPL; }
    HRESULT SetChannelId(BSTR) override { return E_NOTIMPL; }
    HRESULT GetChannelTag(BSTR*) override { return E_NOTIMPL; }
    HRESULT SetChannelTag(BSTR) override { return E_NOTIMPL; }
    HRESULT GetSupportedProtocolsXML(BSTR* protocols) override;
    HRESULT AddSupportedProtocol(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT SetChannelHandlers(LONG, IUnknown*, IUnknown*, IUnknown*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetChannelProperty(BSTR, VARIANT*) override { return E_NOTIMPL; }

private:
    FakeChannel() = default;
    virtual ~FakeChannel() = default;

    LONG m_references = 1;
    std::u16string m_path;
    bool m_configurable = true;
    LONG m_modes = 0;
    std::u16string m_protocols;
    HRESULT m_protocolsResult = S_OK;
};

// The channel dictionary's collection: the item of a one-based VT_I4
// position, E_INVALIDARG and null for any other key; null items allowed.
class FakeDictionary final : public testsupport::SingleInterfaceObject<IFdtChannelCollection>
{
public:
    static IFdtChannelCollectionPtr Create(std::vector<IFdtChannelPtr> channels);

    HRESULT Item(VARIANT key, IFdtChannel** channel) override;
    HRESULT Count(LONG* count) override;

private:
    FakeDictionary() = default;
    ~FakeDictionary() override = default;

    std::vector<IFdtChannelPtr> m_channels;
};

// A HART-like bus information: a fixed BusInformation/SlaveAddress fragment;
// records the texts it was asked to parse.
class FakeBusInformation : public CBusInformation
{
public:
    explicit FakeBusInformation(std::u16string address = u"3") : m_address(std::move(address)) {}

    std::vector<std::string> parsed;

    void Parse(const _bstr_t& xml) override { parsed.push_back(Utf8(xml)); }
    _bstr_t GetXML() override;
    bool IsEqual(CBusInformation&) override { return false; }
    CBusInformation* Clone() override { return new FakeBusInformation(m_address); }
    IXMLDOMNodePtr GetNode() override;

private:
    std::u16string m_address;
};

// The DTM as the parameter document's data provider.
class FakeProvider : public IDTMParameterDocumentProvider
{
public:
    FakeCallback callback;
    FakeStatus status;
    IFdtChannelCollectionPtr dictionary;
    bool dirty = false;
    CDeviceType deviceType;

    FakeProvider();

    IDeviceSpecificDtm& DeviceSpecific() override { return callback; }
    IDTMStatus& GetDTMStatus() override { return status; }
    IFdtChannelCollectionPtr GetChannelDictionary() override { return dictionary; }
    bool IsDataSetDirty() override { return dirty; }
    CDeviceType& GetDeviceType() override { return deviceType; }
};

// The HRESULT of the _com_error `action` throws (S_OK when none).
template <class Action>
HRESULT ComErrorOf(Action action)
{
    try
    {
        action();
    }
    catch (const _com_error& error)
    {
        return error.Error();
    }
    return S_OK;
}
} // namespace fntest
