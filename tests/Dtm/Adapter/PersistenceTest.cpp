// The data set through IPersistStreamInit against the fake frame: save and
// load with the device-specific object's persistent objects, the measured
// size, the dirty flag, and data sets that are damaged or cut short.
#include "AdapterTestSupport.h"

#include "Platform/ObjIdl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace adaptertest;

namespace
{
using Bytes = std::vector<unsigned char>;

// Builds a memory stream that holds the bytes and stands at its start, ready to be loaded from.
// With no bytes it is an empty stream, which the tests use as the target of a save.
IStreamPtr StreamOf(const Bytes& bytes)
{
    IStream* stream = nullptr;
    EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    IStreamPtr held;
    // Attach takes over the reference the creation returned; assigning the raw pointer would add a
    // second one that nobody releases.
    held.Attach(stream);
    if (!bytes.empty())
    {
        ULONG written = 0;
        EXPECT_EQ(S_OK, held->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written));
        // Write leaves the position behind the last byte, so without this seek a load would find
        // nothing to read.
        LARGE_INTEGER start{};
        held->Seek(start, STREAM_SEEK_SET, nullptr);
    }
    return held;
}

// Returns the whole content whatever the current position, since the length comes from Stat and
// the read starts at zero. The stream is left standing at its end.
Bytes BytesOf(IStreamPtr stream)
{
    STATSTG status{};
    stream->Stat(&status, STATFLAG_NONAME);
    Bytes bytes(static_cast<std::size_t>(status.cbSize.QuadPart));
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    if (!bytes.empty())
        stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    return bytes;
}

// Appends the value low byte first: 0x7FFFFFF0 becomes F0 FF FF 7F.
void AppendDword(Bytes& bytes, DWORD value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<unsigned char>(value >> shift));
}

class PersistenceTest : public AdapterTest
{
protected:
    // A configured DTM whose payload object holds the text, saved with
    // clearDirty; the bytes of the data set.
    Bytes SavedDataSet(const char16_t* payload)
    {
        BringToConfigured();
        OnFrame([&] { Dtm().payloadObject.SetValue(_bstr_t(payload)); });
        IStreamPtr stream = StreamOf({});
        EXPECT_EQ(S_OK, OnFrame([&] { return Dtm().Part<IPersistStreamInit>().Save(stream, TRUE); }));
        return BytesOf(stream);
    }

    // A second DTM object on the frame thread, as the frame creates it for
    // loading a project.
    struct Loader
    {
        explicit Loader(PersistenceTest& test)
            : test(test), object(test.OnFrame([] { return CreateTestDtmObject(false); }))
        {
        }
        // Releases the object on the frame thread, where the constructor created it. This needs
        // the fixture, so a Loader must not outlive the test that made it.
        ~Loader()
        {
            test.OnFrame([&] { object->Release(); });
        }
        // Wraps the bytes in a new stream on each call, so one Loader can load several times, as
        // after a refused data set.
        HRESULT Load(const Bytes& bytes)
        {
            IStreamPtr stream = StreamOf(bytes);
            return test.OnFrame([&] { return object->Object().Part<IPersistStreamInit>().Load(stream); });
        }
        DTMState State()
        {
            return test.OnFrame([&] { return object->Object().Status().GetState(); });
        }
        TestDtm& Dtm() { return object->Object(); }

        PersistenceTest& test;
        TestDtmObject* object;
    };
};
} // namespace

TEST_F(PersistenceTest, DataSetMakesTheRoundTripWithThePersistentObjects)
{
    BringToConfigured();
    OnFrame([&] {
        Dtm().payloadObject.SetValue(_bstr_t(u"payload"));
        Dtm().Status().SetDataSetState(1);
        Dtm().Status().SetIsModifiedInDevice(true);
    });

    ULARGE_INTEGER size{};
    // Fills both halves with ones, so the zero expected in HighPart has to come from GetSizeMax.
    size.QuadPart = ~0ull;
    ASSERT_EQ(S_OK, OnFrame([&] { return Dtm().Part<IPersistStreamInit>().GetSizeMax(&size); }));
    EXPECT_EQ(0u, size.u.HighPart);
    // Measuring changes nothing: no status event, still dirty.
    EXPECT_EQ(0, Dtm().CallCount("OnStatusEvent"));
    // IsDirty answers S_OK for changed and S_FALSE for unchanged; both are success codes, so the
    // tests compare the exact value.
    EXPECT_EQ(S_OK, OnFrame([&] { return Dtm().Part<IPersistStreamInit>().IsDirty(); }));

    IStreamPtr stream = StreamOf({});
    ASSERT_EQ(S_OK, OnFrame([&] { return Dtm().Part<IPersistStreamInit>().Save(stream, TRUE); }));
    const Bytes saved = BytesOf(stream);
    EXPECT_EQ(size.u.LowPart, saved.size()); // exactly what the save wrote
    EXPECT_EQ(S_FALSE, OnFrame([&] { return Dtm().Part<IPersistStreamInit>().IsDirty(); }));
    EXPECT_EQ(DTMState_Configured, State());
    EXPECT_EQ(1u, frame.Log().Count("IDtmEvents::OnParameterChanged"));

    // This object receives nothing but the saved bytes, so the checks below compare its tag,
    // payload and status values with what the data set carried over.
    Loader loader(*this);
    ASSERT_EQ(S_OK, loader.Load(saved));
    EXPECT_EQ(DTMState_ExistingCreated, loader.State());
    EXPECT_EQ(1, loader.Dtm().CallCount("InitializeDTM:KR70"));
    EXPECT_EQ(u"KR70", std::u16string(loader.Dtm().tagObject.WriteToXML()));
    EXPECT_EQ(u"payload", std::u16string(loader.Dtm().payloadObject.WriteToXML()));
    EXPECT_EQ(1, OnFrame([&] { return loader.Dtm().Status().GetDataSetState(); }));
    EXPECT_TRUE(OnFrame([&] { return loader.Dtm().Status().IsModifiedInDevice(); }));
    EXPECT_EQ(S_FALSE, OnFrame([&] { return loader.Dtm().Part<IPersistStreamInit>().IsDirty(); }));
    CLSID classId = GUID_NULL;
    EXPECT_EQ(S_OK, OnFrame([&] { return loader.Dtm().Part<IPersistStreamInit>().GetClassID(&classId); }));
    EXPECT_EQ(TestDtm::kClassId, classId);
}

TEST_F(PersistenceTest, DirtyFlagFollowsTheSavesAndFClearDirtyTwoActsAsTrue)
{
    EXPECT_EQ(S_OK, OnFrame([&] { return Dtm().Part<IPersistStreamInit>().IsDirty(); })); // new DTM: changed
    BringToConfigured();
    IStreamPtr first = StreamOf({});
    EXPECT_EQ(S_OK, OnFrame([&] { return Dtm().Part<IPersistStreamInit>().Save(first, FALSE); }));
    EXPECT_EQ(S_OK, OnFrame([&] { return Dtm().Part<IPersistStreamInit>().IsDirty(); }));
    IStreamPtr second = StreamOf({});
    // 2 is neither TRUE (1) nor FALSE (0); a comparison with TRUE would leave the DTM dirty here.
    EXPECT_EQ(S_OK, OnFrame([&] { return Dtm().Part<IPersistStreamInit>().Save(second, 2); }));
    EXPECT_EQ(S_FALSE, OnFrame([&] { return Dtm().Part<IPersistStreamInit>().IsDirty(); }));
    EXPECT_EQ(BytesOf(first), BytesOf(second));
    // Save begins and ends are told to the device-specific object.
    EXPECT_EQ(2, Dtm().CallCount("OnStatusEvent:4"));
    EXPECT_EQ(2, Dtm().CallCount("OnStatusEvent:5"));
}

TEST_F(PersistenceTest, SizeWithoutDeviceTypeAndSaveBeforeConfigAreRefused)
{
    ULARGE_INTEGER size{};
    // A start value other than zero shows that the refused call resets the size.
    size.QuadPart = 77;
    EXPECT_EQ(E_FAIL, OnFrame([&] { return Dtm().Part<IPersistStreamInit>().GetSizeMax(&size); }));
    EXPECT_EQ(0u, size.QuadPart);
    EXPECT_EQ(E_POINTER, OnFrame([&] { return Dtm().Part<IPersistStreamInit>().GetSizeMax(nullptr); }));
    EXPECT_EQ(E_POINTER, OnFrame([&] { return Dtm().Part<IPersistStreamInit>().GetClassID(nullptr); }));

    // These three steps give the DTM a device type without configuring it, so the save is still
    // refused while the size can already be measured.
    InitNewPersist();
    Environment();
    InitNewDeviceType();
    IStreamPtr stream = StreamOf({});
    EXPECT_EQ(E_FAIL, OnFrame([&] { return Dtm().Part<IPersistStreamInit>().Save(stream, TRUE); }));
    EXPECT_TRUE(BytesOf(stream).empty());
    EXPECT_EQ(S_OK, OnFrame([&] { return Dtm().Part<IPersistStreamInit>().GetSizeMax(&size); }));
    EXPECT_GT(size.QuadPart, 84u);
}

TEST_F(PersistenceTest, DamagedDataSetsAreRefusedAndTheDtmStaysUsable)
{
    const Bytes valid = SavedDataSet(u"payload");

    Bytes garbage(64);
    // The pattern is computed from the index, so each run sees the same bytes: index 0 gives 0xA5
    // and index 1 gives 0xA5 ^ 0x25 = 0x80.
    for (std::size_t index = 0; index < garbage.size(); ++index)
        garbage[index] = static_cast<unsigned char>(0xA5 ^ (index * 37));

    // A correct header whose device-type text claims close to 2 GB.
    Bytes huge(valid.begin(), valid.begin() + 84);
    // The count is 2147483632, which stays positive in a signed 32-bit value, so a test for
    // negative counts would not stop it.
    AppendDword(huge, 0x7FFFFFF0u);
    AppendDword(huge, 0x003C003Cu);

    const struct
    {
        const char* name;
        Bytes bytes;
        bool setUp; // the device-type section was read whole: the DTM set itself up
    } cases[] = {
        {"empty", Bytes(), false},
        {"garbage", garbage, false},
        {"huge text count", huge, false},
        {"cut in the device type", Bytes(valid.begin(), valid.begin() + 100), false},
        {"cut in the last section", Bytes(valid.begin(), valid.end() - 3), true},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        Loader loader(*this);
        LogTail log;
        EXPECT_EQ(E_FAIL, loader.Load(test.bytes));
        // Up is a state in which Load is permitted, which is what lets the second load below go
        // ahead.
        EXPECT_EQ(DTMState_Up, loader.State());
        // Losing the last 3 bytes leaves the device-type section whole, so InitializeDTM has run
        // once before the load fails; in the other cases the load ends before it.
        EXPECT_EQ(test.setUp ? 1 : 0, loader.Dtm().CallCount("InitializeDTM"));
        EXPECT_GE(log.Count("Level: 1"), 1);

        // Still usable: the whole data set loads afterwards.
        EXPECT_EQ(S_OK, loader.Load(valid));
        EXPECT_EQ(DTMState_ExistingCreated, loader.State());
        // A refused load left the DTM without device type: it is set up again.
        EXPECT_EQ(test.setUp ? 2 : 1, loader.Dtm().CallCount("InitializeDTM"));
        EXPECT_EQ(u"payload", std::u16string(loader.Dtm().payloadObject.WriteToXML()));
    }
}

TEST_F(PersistenceTest, UnsupportedDeviceTypeInTheDataSetIsRefused)
{
    // The fixture's own DTM accepts the type and writes a complete data set, so the refusal comes
    // from the loader's setting alone.
    const Bytes valid = SavedDataSet(u"x");
    Loader loader(*this);
    loader.Dtm().supportDeviceType = false;
    LogTail log;
    EXPECT_EQ(E_FAIL, loader.Load(valid));
    EXPECT_EQ(DTMState_Up, loader.State());
    EXPECT_EQ(0, loader.Dtm().CallCount("InitializeDTM"));
    EXPECT_EQ(1, log.Count("Device type not supported"));
}

TEST_F(PersistenceTest, FrameLockEventsSwitchTheDataSetLockOffAndOn)
{
    BringToConfigured();
    // After this event the DTM answers a lock request with FALSE itself and does not pass it to
    // the frame's container.
    OnFrame([&] { Dtm().Part<IFdtEvents>().OnLockDataSet(_bstr_t(u"Node"), _bstr_t(u"")); });
    VARIANT_BOOL locked = VARIANT_TRUE;
    OnFrame([&] { Dtm().Part<IDTMBaseServices>()._LockDataSet(&locked); });
    EXPECT_EQ(VARIANT_FALSE, locked);
    EXPECT_EQ(0u, frame.Log().Count("IFdtContainer::LockDataSet"));

    // The answer is always FALSE; a null result pointer still clears the flag.
    EXPECT_EQ(E_POINTER, OnFrame([&] { return Dtm().Part<IFdtEvents>().OnUnlockDataSet(_bstr_t(u"Node"), _bstr_t(u""), nullptr); }));
    // The call with the null pointer has already cleared the flag, so it is set again to give the
    // next unlock something to clear.
    OnFrame([&] { Dtm().Part<IFdtEvents>().OnLockDataSet(_bstr_t(u"Node"), _bstr_t(u"")); });
    VARIANT_BOOL answer = VARIANT_TRUE;
    EXPECT_EQ(S_OK, OnFrame([&] { return Dtm().Part<IFdtEvents>().OnUnlockDataSet(_bstr_t(u"Node"), _bstr_t(u""), &answer); }));
    EXPECT_EQ(VARIANT_FALSE, answer);
    // With the flag cleared the request reaches the container again; the count of 1 is this call,
    // as the earlier one was not forwarded.
    OnFrame([&] { Dtm().Part<IDTMBaseServices>()._LockDataSet(&locked); });
    EXPECT_EQ(VARIANT_TRUE, locked);
    EXPECT_EQ(1u, frame.Log().Count("IFdtContainer::LockDataSet"));
    OnFrame([&] { Dtm().Part<IDTMBaseServices>()._UnlockDataSet(&locked); });
}
