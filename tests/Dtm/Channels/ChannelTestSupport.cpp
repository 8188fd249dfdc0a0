/*
 * Provides the fakes and factories behind the channel tests. At static initialization it registers
 * a global test environment, which sets up the process log, then a temporary registry, then the
 * satellite library that CreateChannelDictionary needs for its class id. The fake status,
 * container and data set are driven by public members that a test fills before a call and reads
 * after it. Channels and child DTMs are handed out as smart pointers that own them, and the
 * child's probe functions reach its state by querying for IChildProbe.
 */
#include "ChannelTestSupport.h"

#include "Dtm/Channels/Channel.h"
#include "Platform/ObjBase.h"
#include "support/ServerLibrary.h"
#include "support/TempRegistry.h"

#include <atomic>
#include <memory>

namespace channeltest
{
namespace
{
// Once per test process: the process-wide logger writes to a file at level
// 5, and a temporary registry holds the satellite library's registration.
class ChannelEnvironment : public testsupport::ProcessLogEnvironment
{
public:
    void SetUp() override
    {
        testsupport::ProcessLogEnvironment::SetUp();
        // The registry has to exist before the library registers itself, because that is where the
        // entries are meant to land. A failed ASSERT_EQ returns from SetUp, so registration is not
        // attempted without a working registry.
        m_registry = std::make_unique<testsupport::TempRegistry>();
        ASSERT_EQ(S_OK, m_registry->SetUpResult());
        ASSERT_EQ(S_OK, testsupport::RegisterServerLibrary(KR70_SATELLITE_PATH));
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order. Resetting is harmless when SetUp stopped before the
        // registry was made.
        m_registry.reset();
        testsupport::ProcessLogEnvironment::TearDown();
    }

private:
    std::unique_ptr<testsupport::TempRegistry> m_registry;
};

// The variable exists only so that its initializer runs before main. Googletest owns the
// environment and deletes it, so it must not be deleted here.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ChannelEnvironment);
} // namespace

IFdtChannelCollectionPtr CreateChannelDictionary()
{
    IUnknownPtr unknown;
    // Asks for IUnknown only; the conversion in the return statement then queries for the
    // collection interface. EXPECT_EQ does not stop the function, so after a failed creation the
    // caller gets a null pointer along with the recorded failure.
    const HRESULT hr = CoCreateInstance(CLSID_ChannelDictionary, nullptr, CLSCTX_ALL, uuidof<IUnknown>(),
                                        reinterpret_cast<void**>(&unknown));
    EXPECT_EQ(S_OK, hr);
    return IFdtChannelCollectionPtr(unknown);
}

// ---- Contract doubles ---------------------------------------------------------------------------

void FakeStatus::VerifyCondition(DTMOutgoingCondition condition)
{
    // An empty set refuses nothing. With refusedOutgoing = {DTMOutgoingCondition_IFdtTopology},
    // only that condition throws 525.
    if (refusedOutgoing.count(condition) != 0)
        throw CBaseException(KR70_POSITION(u"FakeStatus::VerifyCondition"), 525,
                             _bstr_t(u"outgoing [State:Configured]"));
}

void FakeStatus::VerifyCondition(DTMCondition condition)
{
    if (refusedConditions.count(condition) != 0)
        throw CBaseException(KR70_POSITION(u"FakeStatus::VerifyCondition"), 525,
                             _bstr_t(u"incoming [State:Configured]"));
}

IUnknownPtr FakeContainerServices::GetDTMForSystemTag(const _bstr_t& systemTag)
{
    // Counted before the search, so a lookup that finds nothing counts too.
    ++lookups;
    // An empty _bstr_t can convert to a null pointer, from which a std::u16string must not be
    // built; it is looked up as the empty key instead.
    const WCHAR* text = systemTag;
    const auto found = dtms.find(std::u16string(text ? text : u""));
    return found == dtms.end() ? IUnknownPtr() : found->second;
}

std::string FakeDataSet::Stored(const std::string& key)
{
    // Turning the exception into a text lets a test compare present and absent keys in the same
    // way. Only std::runtime_error and types derived from it are translated.
    try
    {
        return Utf8(_bstr_t(repository.GetItem(_bstr_t(key.c_str()))));
    }
    catch (const std::runtime_error&)
    {
        return "<missing>";
    }
}

_com_ptr_t<IChannelConfiguration> CreateChannel(LONG modes, IChannelHost* host,
                                                IChannelCommunicationHandler* communication,
                                                IChannelParameterHandler* parameters, void* context,
                                                CChannel** object)
{
    CComObject<CChannel>* channel = nullptr;
    EXPECT_EQ(S_OK, CComObject<CChannel>::CreateInstance(&channel));
    // CreateInstance returns an object with a reference count of zero, and this pointer takes the
    // first reference. It has to do so before Initialize, where a passing AddRef and Release pair
    // would otherwise destroy the channel.
    _com_ptr_t<IChannelConfiguration> configuration(static_cast<IChannelConfiguration*>(channel));
    channel->Initialize(modes, host, communication, parameters, context);
    // The raw pointer carries no reference and is valid only while the returned pointer, or
    // another reference, keeps the channel alive.
    if (object)
        *object = channel;
    return configuration;
}

_com_ptr_t<IChannelConfiguration> CreateHartChannel(IChannelHost* host, CChannel** object)
{
    _com_ptr_t<IChannelConfiguration> channel = CreateChannel(kChannelModeProcessValue, host, nullptr, nullptr,
                                                              nullptr, object);
    EXPECT_EQ(S_OK, channel->SetChannelId(_bstr_t(u"pressureValue_Id")));
    EXPECT_EQ(S_OK, channel->AddSupportedProtocol(_bstr_t(u"036D1498-387B-11D4-86E1-00E0987270B9"), _bstr_t(u"HART")));
    EXPECT_EQ(S_OK, channel->SetParameterXML(SampleDocument("HARTChannelParameters.xml")));
    return channel;
}

// ---- Child DTM ----------------------------------------------------------------------------------

namespace
{
// Both bases derive from IUnknown, and the single set of overrides here serves both, so they share
// one reference count.
class CFakeChild : public IDispatchImpl<IDtmParameter>, public IChildProbe
{
public:
    CFakeChild(std::string document, ChildBehaviour behaviour, bool withParameter)
        : m_document(std::move(document)), m_behaviour(behaviour), m_withParameter(withParameter)
    {
    }
    virtual ~CFakeChild() = default;

    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        IUnknown* found = nullptr;
        // IUnknown is answered through the IChildProbe base whichever interface the caller holds,
        // which keeps the COM identity rule that one object has one IUnknown pointer. IDispatch
        // exists only together with IDtmParameter.
        if (iid == uuidof<IUnknown>() || iid == uuidof<IChildProbe>())
            found = static_cast<IChildProbe*>(this);
        else if (m_withParameter && (iid == uuidof<IDtmParameter>() || iid == uuidof<IDispatch>()))
            found = static_cast<IDtmParameter*>(this);
        if (!found)
            return E_NOINTERFACE;
        found->AddRef();
        *ppv = found;
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The count is kept in a local because m_refs is gone after delete this.
        const ULONG count = --m_refs;
        if (count == 0)
            delete this;
        return count;
    }

    // Each text is a newly allocated BSTR that the caller must free, even the one that comes with
    // E_FAIL.
    HRESULT GetParameters(BSTR, BSTR* parameters) override
    {
        if (!parameters)
            return E_POINTER;
        if (m_behaviour == ChildBehaviour::FailsToGet)
        {
            *parameters = SysAllocString(u"<FDT/>");
            return E_FAIL;
        }
        if (m_behaviour == ChildBehaviour::AnswersGarbage)
        {
            *parameters = SysAllocString(u"<FDT><DtmDevice fdt:tag='x'>{'<");
            return S_OK;
        }
        *parameters = _bstr_t(m_document.c_str()).copy();
        return S_OK;
    }
    HRESULT SetParameters(BSTR, BSTR parameters, VARIANT_BOOL* accepted) override
    {
        // Counted ahead of every check, so refused and failed calls are included.
        ++m_setCalls;
        if (!accepted)
            return E_POINTER;
        *accepted = VARIANT_FALSE;
        // The answer is already VARIANT_FALSE here, so Refuses and FailsToSet can return at once.
        // KeepsOldAddress skips the store but still reports VARIANT_TRUE. The default also covers
        // FailsToGet and AnswersGarbage, which store the document normally.
        switch (m_behaviour)
        {
        case ChildBehaviour::Refuses:
            return S_OK;
        case ChildBehaviour::FailsToSet:
            return E_FAIL;
        case ChildBehaviour::KeepsOldAddress:
            break;
        default:
            m_document = Utf8(_bstr_t(parameters));
            break;
        }
        *accepted = VARIANT_TRUE;
        return S_OK;
    }

    std::string Document() override { return m_document; }
    int SetCalls() override { return m_setCalls; }

private:
    std::atomic<ULONG> m_refs{0};
    std::string m_document;
    ChildBehaviour m_behaviour;
    bool m_withParameter;
    int m_setCalls = 0;
};
} // namespace

IUnknownPtr CreateChildDtm(const std::string& document, ChildBehaviour behaviour, bool withParameter)
{
    // The cast picks one of the two IUnknown bases. The count starts at zero, so the returned
    // pointer holds the first reference.
    return IUnknownPtr(static_cast<IChildProbe*>(new CFakeChild(document, behaviour, withParameter)));
}

std::string ChildDocument(IUnknown* child)
{
    _com_ptr_t<IChildProbe> probe(child);
    return probe ? probe->Document() : std::string();
}

int ChildSetCalls(IUnknown* child)
{
    _com_ptr_t<IChildProbe> probe(child);
    // -1 means that the object has no probe, as opposed to 0 for a child whose SetParameters was
    // never called.
    return probe ? probe->SetCalls() : -1;
}

std::string MasterSlaveChildDocument(const std::string& address, const std::string& tag)
{
    // Address and tag are inserted without XML escaping, so they must not contain an apostrophe,
    // an ampersand or an opening angle bracket. Address "5" with the default tag gives
    // busAddress='5' and fdt:tag='IO-7'.
    return "<?xml version='1.0' encoding='utf-8'?>\n"
           "<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
           "fdt:storageState='transient' fdt:dataSetState='default'>"
           "<fdt:DtmDeviceType><fdt:VersionInformation name='Remote I/O' vendor='Example'/>"
           "<fdt:BusCategories><fdt:BusCategory busCategory='036D1499-387B-11D4-86E1-00E0987270B9'/>"
           "</fdt:BusCategories></fdt:DtmDeviceType>"
           "<DtmDevice fdt:tag='" + tag + "'><BusInformation>"
           "<MasterSlaveBus busAddress='" + address + "' busMasterConfigurationPart='01020304'/>"
           "</BusInformation></DtmDevice></FDT>";
}
} // namespace channeltest
