/*
 * Checks how CPersistenceManager saves, measures, loads and locks a DTM's data set, with doubles
 * in place of the frame, the status and the DTM object. Small byte helpers build data sets by hand
 * and take streams apart, so the format is held against expected bytes and not only against a
 * round trip. The fixtures differ in their starting point: ConfiguredDtm has a device type and
 * objects ready to save, NewDtm gets its objects from the set-up hook during its first load, and
 * SavedDtm has nothing unsaved. The doubles record status events, frame calls and status writes,
 * and the tests compare these records for order as well as number.
 */
#include "Dtm/Core/PersistenceManager.h"

#include "Dtm/HART/SlaveAddressInfo.h"
#include "Dtm/Core/StorageHeader.h"
#include "Dtm/Core/StringObject.h"
#include "Dtm/Core/PersistenceDoubles.h"

#include "Platform/AtlBase.h"
#include "Platform/ObjIdl.h"
#include "support/ApartmentThread.h"
#include "support/Exceptions.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using namespace persistence_test;
using Bytes = std::vector<BYTE>;

// CDeviceType may write this text back in another form, so expected data sets use
// WrittenDeviceType() and not this constant.
constexpr const WCHAR* kDeviceTypeText =
    u"<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml' manufacturerId='188' deviceTypeId='125'>"
    u"<fdt:VersionInformation name='KR70' vendor='Tarvonix' version='1.0.0'/></fdt:DtmDeviceType>";

// ---- Byte streams ---------------------------------------------------------------------------------

class ByteWriter
{
public:
    // Lowest byte first, whatever the machine's own order: 72 becomes 48 00 00 00 in hexadecimal.
    ByteWriter& Dword(DWORD value)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
        return *this;
    }
    ByteWriter& Word(WORD value)
    {
        m_bytes.push_back(static_cast<BYTE>(value));
        m_bytes.push_back(static_cast<BYTE>(value >> 8));
        return *this;
    }
    // A counted stream string: byte count, then UTF-16LE without terminator.
    ByteWriter& Text(std::u16string_view text)
    {
        // The count is in bytes and not in characters. "S1" becomes 04 00 00 00 53 00 31 00, eight
        // bytes in all, and an empty text is just four zero bytes.
        Dword(static_cast<DWORD>(text.size() * 2));
        for (char16_t c : text)
            Word(c);
        return *this;
    }
    ByteWriter& Raw(const Bytes& bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // The marker is itself a counted string of 72 bytes, so a header takes 4 + 72 + 4 + 4 = 84
    // bytes and the device type starts at offset 84.
    ByteWriter& Header(DWORD version, DWORD objectCount)
    {
        return Text(CStorageHeader::kMarker).Dword(version).Dword(objectCount);
    }
    const Bytes& Get() const { return m_bytes; }
    std::size_t Size() const { return m_bytes.size(); }

private:
    Bytes m_bytes;
};

// The repository block holding "tag" = "X" (the text record counts its terminator).
const Bytes kTagRepository = {0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x74, 0x00, 0x61, 0x00,
                              0x67, 0x00, 0x08, 0x00, 0x04, 0x00, 0x00, 0x00, 0x58, 0x00, 0x00, 0x00};

// TRUE lets the stream free its memory with its last release. Empty input gives an empty stream,
// which the save tests write into and one load test reads from.
CComPtr<IStream> StreamOf(const Bytes& bytes)
{
    CComPtr<IStream> stream;
    EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    if (!bytes.empty())
    {
        EXPECT_EQ(S_OK, stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr));
    }
    // Writing leaves the position behind the last byte, so it is set back to let a test read or
    // overwrite from the start.
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return stream;
}

// Moving by zero from the current position changes nothing and reports where the stream stands.
ULONGLONG PositionOf(IStream* stream)
{
    LARGE_INTEGER zero{};
    ULARGE_INTEGER position{};
    stream->Seek(zero, STREAM_SEEK_CUR, &position);
    return position.QuadPart;
}

// Reads from the start wherever the stream stood and leaves it at its end. A test that needs the
// position a save or load left must call PositionOf first.
Bytes ContentsOf(IStream* stream)
{
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
    stream->Seek(zero, STREAM_SEEK_END, &end);
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    Bytes bytes(static_cast<std::size_t>(end.QuadPart));
    ULONG read = 0;
    if (!bytes.empty())
        stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    // Cut to the bytes really read, so a short read shows as a size difference and not as trailing
    // zeros.
    bytes.resize(read);
    return bytes;
}

// Undoes ByteWriter::Dword. Because of at(), a data set that is too short throws here and no byte
// outside it is read.
DWORD DwordAt(const Bytes& bytes, std::size_t offset)
{
    return static_cast<DWORD>(bytes.at(offset)) | (static_cast<DWORD>(bytes.at(offset + 1)) << 8) |
           (static_cast<DWORD>(bytes.at(offset + 2)) << 16) | (static_cast<DWORD>(bytes.at(offset + 3)) << 24);
}

std::u16string Text(const _bstr_t& text) { return testsupport::Utf16(text); }

using testsupport::FailureCode;

// GetItem throws for a name the repository does not hold, so the throw is the answer "no" here and
// not an error of the test.
bool HasItem(CRepository& repository, const WCHAR* name)
{
    try
    {
        repository.GetItem(name);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// GetNode throws while no device type has been adopted; code 0 means that nothing was thrown.
bool HoldsDeviceType(CDeviceType& deviceType)
{
    return FailureCode([&] { deviceType.GetNode(); }) == 0;
}

// A DTM that has its device type and three objects, as after IDtm::InitNew.
struct ConfiguredDtm : DtmUnderTest
{
    FakeObject first{u"first section"};
    FakeObject second{u"<Second a='1'/>"};
    // An empty object still gets its section, which is only the four-byte count 0. Without it, the
    // sections would no longer match the object count in the header.
    FakeObject third{u""};

    ConfiguredDtm()
    {
        // Assigning a newly built device type leaves it dirty, while ReadFromXML, as other tests
        // use it, leaves it clean. The flag tests rely on this difference.
        deviceType = CDeviceType(kDeviceTypeText, &status); // new from the frame: unsaved
        // The order of registration is the order of the sections in the data set. Sections carry
        // no name, so a load has to register the same objects in the same order.
        manager.RegisterPersistentObject(&first);
        manager.RegisterPersistentObject(&second);
        manager.RegisterPersistentObject(&third);
    }
};

// A DTM before its first load: the set-up registers three objects (once, as
// the DTM object does when a failed load made it run before).
struct NewDtm : DtmUnderTest
{
    // The start texts stand for "no section was applied": a test that finds "unchanged 1" knows
    // that the load left the object alone or put it back.
    FakeObject first{u"unchanged 1"};
    FakeObject second{u"unchanged 2"};
    FakeObject third{u"unchanged 3"};
    bool registered = false;

    NewDtm()
    {
        callback.onInitialize = [this] {
            // exchange returns the old value, so only the first run goes on to register. A load
            // that fails after the set-up makes the hook run again, and without this guard the
            // manager would then hold six objects instead of three.
            if (std::exchange(registered, true))
                return;
            manager.RegisterPersistentObject(&first);
            manager.RegisterPersistentObject(&second);
            manager.RegisterPersistentObject(&third);
        };
    }
};

// The device-type text as CDeviceType writes it back.
std::u16string WrittenDeviceType()
{
    // The text goes through the class once, so expected bytes and saved bytes come from the same
    // writer and differ only if the manager changes something.
    CDeviceType deviceType;
    deviceType.ReadFromXML(kDeviceTypeText);
    return Text(deviceType.WriteToXML());
}

// A version-4 data set with the three sections of ConfiguredDtm (the third
// one may be given).
Bytes IntactDataSet(std::u16string_view third = u"")
{
    // The parts stand in the order the manager writes them: header, device type, data-set state,
    // modified flag, repository, then one section for each object. A save test has to set state 1,
    // the modified flag and the item "tag" to get the same bytes.
    return ByteWriter()
        .Header(4, 3)
        .Text(WrittenDeviceType())
        .Dword(1)
        .Dword(1)
        .Raw(kTagRepository)
        .Text(u"first section")
        .Text(u"<Second a='1'/>")
        .Text(third)
        .Get();
}

// ---- Writing ----------------------------------------------------------------------------------------

TEST(DataSetSave, WritesHeaderDeviceTypeStatusRepositoryAndSectionsByteForByte)
{
    ConfiguredDtm dtm;
    dtm.status.dataSetState = 1;
    dtm.status.modifiedInDevice = true;
    dtm.manager.GetRepository().SetItem(_bstr_t(u"tag"), _variant_t(u"X"));

    CComPtr<IStream> stream = StreamOf({});
    dtm.manager.Save(stream, true);
    const Bytes written = ContentsOf(stream);

    // Comparing the whole data set guards the format. The offsets checked below say which field
    // moved when this comparison fails.
    EXPECT_EQ(IntactDataSet(), written);
    EXPECT_EQ(72u, DwordAt(written, 0));
    EXPECT_EQ('7', written.at(4));
    EXPECT_EQ(0, written.at(5));
    // Offset 76 is the marker's count plus its 72 bytes. The object count follows at 80 and the
    // device type's byte count at 84.
    EXPECT_EQ(4u, DwordAt(written, 76));
    EXPECT_EQ(3u, DwordAt(written, 80));
    EXPECT_EQ(WrittenDeviceType().size() * 2, DwordAt(written, 84));
    // Event 4 opens a save and event 5 closes it. The failing saves below expect the same pair, so
    // a listener can rely on the closing event.
    EXPECT_EQ((std::vector<LONG>{4, 5}), dtm.callback.statusEvents);
}

TEST(DataSetSave, WritesFromTheCurrentPositionWithoutCuttingTheStream)
{
    ConfiguredDtm dtm;
    dtm.status.dataSetState = 1;
    dtm.status.modifiedInDevice = true;
    dtm.manager.GetRepository().SetItem(_bstr_t(u"tag"), _variant_t(u"X"));

    Bytes before = {'W', 'X', 'Y', 'Z'};
    // Four bytes stand before the data set and 4096 filler bytes after them, more than the data
    // set needs, so both edges of the written range can be checked.
    before.resize(4 + 4096, 0xEE);
    CComPtr<IStream> stream = StreamOf(before);
    LARGE_INTEGER four{};
    four.QuadPart = 4;
    stream->Seek(four, STREAM_SEEK_SET, nullptr);
    dtm.manager.Save(stream, false);

    const Bytes dataSet = IntactDataSet();
    const Bytes written = ContentsOf(stream);
    // The size stays at 4100: a save overwrites from the current position and does not cut off
    // what follows. Cutting would destroy data that a frame keeps behind the data set.
    ASSERT_EQ(before.size(), written.size());
    EXPECT_EQ(Bytes(before.begin(), before.begin() + 4), Bytes(written.begin(), written.begin() + 4));
    EXPECT_EQ(dataSet, Bytes(written.begin() + 4, written.begin() + 4 + dataSet.size()));
    EXPECT_EQ(0xEE, written.back());
}

TEST(DataSetSave, ClearDirtyDecidesWhetherEveryFlagIsClearedAndTheFrameTold)
{
    ConfiguredDtm dtm;
    ASSERT_TRUE(dtm.deviceType.IsDirty());

    CComPtr<IStream> keep = StreamOf({});
    // With false the manager only writes a copy. The data set counts as unsaved afterwards and the
    // frame gets no signal.
    dtm.manager.Save(keep, false);
    EXPECT_TRUE(dtm.manager.IsDirty());
    EXPECT_TRUE(dtm.deviceType.IsDirty());
    EXPECT_TRUE(dtm.manager.GetRepository().IsDirty());
    EXPECT_TRUE(dtm.first.dirty && dtm.second.dirty && dtm.third.dirty);
    EXPECT_EQ(0, dtm.frame.CountOf("parameter-changed"));

    CComPtr<IStream> clear = StreamOf({});
    dtm.manager.Save(clear, true);
    EXPECT_FALSE(dtm.manager.IsDirty());
    EXPECT_FALSE(dtm.deviceType.IsDirty());
    EXPECT_FALSE(dtm.manager.GetRepository().IsDirty());
    EXPECT_FALSE(dtm.first.dirty || dtm.second.dirty || dtm.third.dirty);
    // One signal for the whole save, however many flags were cleared.
    EXPECT_EQ(1, dtm.frame.CountOf("parameter-changed"));

    // Each part's own flag counts again.
    dtm.second.dirty = true;
    // The manager's answer includes the flags of its registered objects, so an object that turns
    // dirty by itself makes the data set unsaved without calling SetDirty.
    EXPECT_TRUE(dtm.manager.IsDirty());
    dtm.second.dirty = false;
    dtm.manager.SetDirty();
    EXPECT_TRUE(dtm.manager.IsDirty());
}

TEST(DataSetSave, MeasuredSizeIsTheSizeOfTheNextSaveAndChangesNothing)
{
    ConfiguredDtm dtm;
    dtm.manager.GetRepository().SetItem(_bstr_t(u"count"), _variant_t(static_cast<LONG>(7)));

    // Measuring must have no effect that anyone can see: no status event, no cleared flag and no
    // call to the frame. Otherwise a frame that only asks for the size would make unsaved changes
    // look saved.
    const DWORD size = dtm.manager.CalculatePersistSize();
    EXPECT_TRUE(dtm.callback.statusEvents.empty());
    EXPECT_TRUE(dtm.deviceType.IsDirty());
    EXPECT_TRUE(dtm.first.dirty && dtm.second.dirty && dtm.third.dirty);
    EXPECT_TRUE(dtm.manager.GetRepository().IsDirty());
    EXPECT_TRUE(dtm.frame.calls.empty());

    CComPtr<IStream> stream = StreamOf({});
    dtm.manager.Save(stream, true);
    EXPECT_EQ(size, ContentsOf(stream).size());
    // The size is the same after the flags were cleared, so measuring counts all parts and not
    // only the changed ones.
    EXPECT_EQ(size, dtm.manager.CalculatePersistSize());
}

TEST(DataSetSave, WithoutDeviceTypeFailsWithNotInitializedAndStillEndsTheSave)
{
    DtmUnderTest dtm;
    CComPtr<IStream> stream = StreamOf({});
    EXPECT_EQ(528, FailureCode([&] { dtm.manager.Save(stream, true); }));
    EXPECT_EQ(528, FailureCode([&] { dtm.manager.CalculatePersistSize(); }));
    // Only one pair of events for two failing calls: it comes from Save, as measuring raises none.
    EXPECT_EQ((std::vector<LONG>{4, 5}), dtm.callback.statusEvents);
    EXPECT_TRUE(dtm.manager.IsDirty());
}

TEST(DataSetSave, FailureKeepsTheFlagsClearedBeforeItAndEndsTheSave)
{
    // The third section cannot be written.
    struct FailingObject : FakeObject
    {
        // Registered as the third object, so the save fails after the device type, the repository
        // and two sections have been written.
        _bstr_t WriteToXML() override { throw std::runtime_error("no text"); }
    };
    DtmUnderTest dtm;
    dtm.deviceType.ReadFromXML(kDeviceTypeText);
    // ReadFromXML left the device type clean. The change makes it dirty, so the cleared flag
    // checked below has to come from the failing save.
    dtm.deviceType.SetSubDeviceType(u"changed"); // dirty again
    FakeObject first(u"1"), second(u"2");
    FailingObject third;
    dtm.manager.RegisterPersistentObject(&first);
    dtm.manager.RegisterPersistentObject(&second);
    dtm.manager.RegisterPersistentObject(&third);

    CComPtr<IStream> stream = StreamOf({});
    CBaseException failure;
    // The object throws a plain std::runtime_error; the caller gets it as a CBaseException with
    // code 550.
    EXPECT_EQ(550, FailureCode([&] { dtm.manager.Save(stream, true); }, &failure));
    // The position holds a line break, so it has more than one line and tells more than the place
    // of the last throw.
    EXPECT_NE(nullptr, std::char_traits<char16_t>::find(failure.GetPosition(), failure.GetPosition().length(), u'\n'));
    EXPECT_EQ((std::vector<LONG>{4, 5}), dtm.callback.statusEvents);
    // Flags are cleared part by part while writing and are not set again on failure. After a
    // failed save only the manager's own IsDirty tells that the data set is still unsaved; the
    // flag of a single part does not.
    EXPECT_FALSE(dtm.deviceType.IsDirty());
    EXPECT_FALSE(dtm.manager.GetRepository().IsDirty());
    EXPECT_FALSE(first.dirty);
    EXPECT_FALSE(second.dirty);
    EXPECT_TRUE(third.dirty);
    EXPECT_TRUE(dtm.manager.IsDirty()); // the own flag is cleared only after the last section
    EXPECT_EQ(0, dtm.frame.CountOf("parameter-changed"));
}

TEST(DataSetSave, StreamThatRefusesWritingFailsTheSave)
{
    ConfiguredDtm dtm;
    FaultPlan plan;
    plan.faults.push_back(StreamFault{StreamOperation::Write, 1, 0, STG_E_MEDIUMFULL, 0});
    CComPtr<IStream> stream;
    ASSERT_EQ(S_OK, CreateFaultyStream(plan, &stream));
    const WORD code = FailureCode([&] { dtm.manager.Save(stream, true); });
    // Two codes are accepted, so the test settles that a full medium ends the save with an error,
    // but not which of the two reports it.
    EXPECT_TRUE(code == 522 || code == 550) << code;
    EXPECT_EQ((std::vector<LONG>{4, 5}), dtm.callback.statusEvents);
    EXPECT_TRUE(dtm.manager.IsDirty());
}

TEST(DataSetSave, FailingStatusEventIsLoggedAndDoesNotStopTheSave)
{
    ConfiguredDtm dtm;
    // The callback records the event before it throws, so 4 still stands in the list compared
    // below.
    dtm.callback.throwOnEvent = 4;
    // Made before the save, because a capture counts only the entries written after it was made.
    testsupport::LogCapture log;
    CComPtr<IStream> stream = StreamOf({});
    dtm.manager.Save(stream, true);
    EXPECT_FALSE(dtm.manager.IsDirty());
    EXPECT_EQ((std::vector<LONG>{4, 5}), dtm.callback.statusEvents);
    // The refused event costs one log entry and nothing more: the data set is written and the
    // flags are cleared. Status events inform; they cannot veto a save.
    EXPECT_EQ(1, log.ErrorEntries());
    EXPECT_EQ(1, log.Count("status event refused"));
}

TEST(DataSetSave, NullObjectIsRefused)
{
    DtmUnderTest dtm;
    // Refused at registration, where the caller who passed null can still be found, and not at the
    // next save or load, which would have to use the pointer.
    EXPECT_EQ(551, FailureCode([&] { dtm.manager.RegisterPersistentObject(nullptr); }));
}

// ---- Reading ----------------------------------------------------------------------------------------

TEST(DataSetLoad, RoundTripRestoresEveryPartAndLeavesNothingUnsaved)
{
    DtmUnderTest source;
    // Unlike the source, the target below starts without a device type and without objects; both
    // have to come from the load.
    source.deviceType.ReadFromXML(kDeviceTypeText);
    CStringObject tag;
    tag.SetValue(u"PT-4711");
    CSlaveAddressInfo slaveAddress;
    slaveAddress.SetSlaveAddress(5);
    FakeObject model(u"<DeviceModel version='0'><OnlineData>0A0B</OnlineData></DeviceModel>");
    source.manager.RegisterPersistentObject(&tag);
    source.manager.RegisterPersistentObject(&slaveAddress);
    source.manager.RegisterPersistentObject(&model);
    source.status.dataSetState = 3;
    source.status.modifiedInDevice = true;
    source.manager.GetRepository().SetItem(_bstr_t(u"tag"), _variant_t(u"X"));
    source.manager.GetRepository().SetItem(_bstr_t(u"Channel0"), _variant_t(static_cast<LONG>(-12)));
    CComPtr<IStream> stream = StreamOf({});
    source.manager.Save(stream, true);

    DtmUnderTest target;
    CStringObject loadedTag;
    CSlaveAddressInfo loadedAddress;
    FakeObject loadedModel;
    bool adoptedBeforeSetUp = true;
    // The hook registers the objects in the order the source used. It also notes whether the
    // manager had already adopted the device type while the set-up ran.
    target.callback.onInitialize = [&] {
        adoptedBeforeSetUp = HoldsDeviceType(target.deviceType);
        target.manager.RegisterPersistentObject(&loadedTag);
        target.manager.RegisterPersistentObject(&loadedAddress);
        target.manager.RegisterPersistentObject(&loadedModel);
    };
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    target.manager.Load(stream);

    EXPECT_EQ(1, target.callback.initializations);
    // The device type is adopted only after the set-up. Until then a failing load can still leave
    // the DTM without one, which the damaged data sets below rely on.
    EXPECT_FALSE(adoptedBeforeSetUp);
    EXPECT_EQ(_bstr_t(u"KR70"), target.deviceType.GetVerInfo_Name());
    EXPECT_EQ(3, target.status.dataSetState);
    EXPECT_TRUE(target.status.modifiedInDevice);
    EXPECT_EQ(_bstr_t(u"X"), _bstr_t(target.manager.GetRepository().GetItem(u"tag")));
    EXPECT_EQ(-12, static_cast<LONG>(target.manager.GetRepository().GetItem(u"Channel0")));
    EXPECT_EQ(_bstr_t(u"PT-4711"), loadedTag.GetValue());
    EXPECT_EQ(5, loadedAddress.GetSlaveAddress());
    EXPECT_EQ(model.text, loadedModel.text);
    // Event 3 closes every load, even a refused one. Event 2 comes only once the device type has
    // been accepted, so a load refused earlier shows 3 alone.
    EXPECT_EQ((std::vector<LONG>{2, 3}), target.callback.statusEvents);
    // Restoring state 3 makes FakeStatus call SetDirty in the middle of the load. The manager
    // therefore has to clear its own flag after the status values are applied, or a data set just
    // loaded would count as changed.
    EXPECT_FALSE(target.manager.IsDirty());
}

TEST(DataSetLoad, OlderFormatsAreReadAsTheirVersionTellsAndFurtherBytesStayUnread)
{
    struct Case
    {
        const char* name;
        bool header;
        DWORD version;
        DWORD objectCount;
        // The smaller of the object count in the header and the three registered objects. Version
        // 0 has no header and so no count; there all registered objects are read.
        int sectionsRead; // of the three registered objects
    };
    const Case cases[] = {
        {"version 0, no header", false, 0, 0, 3},
        {"version 1", true, 1, 3, 3},
        {"version 2", true, 2, 3, 3},
        {"version 3", true, 3, 3, 3},
        {"version 4", true, 4, 3, 3},
        {"version 9 reads as 4", true, 9, 3, 3},
        {"object count 1 of 3", true, 4, 1, 1},
        {"object count 5 of 3", true, 4, 5, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ByteWriter data;
        if (c.header)
            data.Header(c.version, c.objectCount);
        // Each version adds one part between the device type and the sections: version 2 the
        // state, version 3 the modified flag, version 4 the repository. Version 9 has all of them
        // and no other, as an unknown newer version is read like version 4.
        data.Text(WrittenDeviceType());
        if (c.version >= 2)
            data.Dword(2);
        if (c.version >= 3)
            data.Dword(1);
        if (c.version >= 4)
            data.Raw(kTagRepository);
        // Five sections are written although three objects are registered, so a load that reads
        // too far is caught by its final position. S1 takes eight bytes, so afterFirst lies eight
        // bytes behind the last part before the sections.
        ByteWriter sections;
        sections.Text(u"S1");
        const std::size_t afterFirst = data.Size() + sections.Size();
        sections.Text(u"S2").Text(u"S3");
        const std::size_t afterThird = data.Size() + sections.Size();
        sections.Text(u"S4").Text(u"S5");
        data.Raw(sections.Get());

        NewDtm dtm;
        CComPtr<IStream> stream = StreamOf(data.Get());
        dtm.manager.Load(stream);

        EXPECT_EQ(1, dtm.callback.initializations);
        // Counts the calls and not only the value: for a format without a state the manager must
        // not write one at all, not even 0.
        EXPECT_EQ(c.version >= 2 ? 1 : 0, dtm.status.dataSetStateWrites);
        EXPECT_EQ(c.version >= 2 ? 2 : 0, dtm.status.dataSetState);
        EXPECT_EQ(c.version >= 3 ? 1 : 0, dtm.status.modifiedWrites);
        EXPECT_EQ(c.version >= 3, dtm.status.modifiedInDevice);
        EXPECT_EQ(c.version >= 4, HasItem(dtm.manager.GetRepository(), u"tag"));
        EXPECT_EQ(u"S1", dtm.first.text);
        EXPECT_EQ(c.sectionsRead == 3 ? u"S2" : u"unchanged 2", dtm.second.text);
        EXPECT_EQ(c.sectionsRead == 3 ? u"S3" : u"unchanged 3", dtm.third.text);
        // The stream stops right behind the last section read. With an object count of 1 that is
        // after S1, although two more objects are waiting; with a count of 5 it is after S3.
        EXPECT_EQ(c.sectionsRead == 3 ? afterThird : afterFirst, PositionOf(stream));
        // The repository counts as unsaved until a data set brings one, and
        // so does an object that got no section.
        EXPECT_EQ(c.version < 4 || c.sectionsRead < 3, dtm.manager.IsDirty());
    }
}

TEST(DataSetLoad, StreamLeftAtItsEndIsReadFromItsStart)
{
    NewDtm dtm;
    CComPtr<IStream> stream = StreamOf(IntactDataSet());
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_END, nullptr);
    // Nothing moves the stream back before this call. Reading on from its end would find no data
    // and fail like the empty stream below.
    dtm.manager.Load(stream);
    EXPECT_EQ(u"first section", dtm.first.text);
    EXPECT_EQ(u"", dtm.third.text);
}

TEST(DataSetLoad, UnsupportedDeviceTypeIsRefusedBeforeAnythingIsSetUp)
{
    NewDtm dtm;
    // The device type is read whole, but the DTM object declines it. The refusal has to come
    // before the set-up, since that would register objects for a device the DTM does not serve.
    dtm.callback.supported = false;
    CComPtr<IStream> stream = StreamOf(IntactDataSet());
    EXPECT_EQ(575, FailureCode([&] { dtm.manager.Load(stream); }));
    EXPECT_EQ(0, dtm.callback.initializations);
    EXPECT_FALSE(HoldsDeviceType(dtm.deviceType));
    // Without event 2: the load was refused before the point where the set-up is announced.
    EXPECT_EQ((std::vector<LONG>{3}), dtm.callback.statusEvents);
}

TEST(DataSetLoad, FirstLoadInStateZombieIsRefused)
{
    NewDtm dtm;
    dtm.status.state = DTMState_Zombie;
    CComPtr<IStream> stream = StreamOf(IntactDataSet());
    CBaseException failure;
    EXPECT_EQ(525, FailureCode([&] { dtm.manager.Load(stream); }, &failure));
    // Code 525 alone does not name the reason, so the text is part of what the frame is told and
    // is compared as a whole.
    EXPECT_EQ(_bstr_t(u"Reload in state Zombie not allowed!"), failure.GetDescription());
    EXPECT_EQ(0, dtm.callback.initializations);
    EXPECT_EQ(0, dtm.first.reads);
}

TEST(DataSetLoad, ReloadOnlyChecksTheDeviceTypeReadsTheSectionsAndStaysUnsaved)
{
    NewDtm dtm;
    CComPtr<IStream> first = StreamOf(IntactDataSet());
    dtm.manager.Load(first);
    ASSERT_FALSE(dtm.manager.IsDirty());

    // Only the sections differ from the first data set. Status, repository and device type are the
    // same, so the changes seen below come from the sections.
    const Bytes changed = ByteWriter()
                              .Header(4, 3)
                              .Text(WrittenDeviceType())
                              .Dword(1)
                              .Dword(1)
                              .Raw(kTagRepository)
                              .Text(u"new 1")
                              .Text(u"new 2")
                              .Text(u"new 3")
                              .Get();
    CComPtr<IStream> second = StreamOf(changed);
    dtm.manager.Load(second);
    // The device type of a reload is checked again, but the set-up does not run a second time: the
    // objects are registered already and the DTM keeps the device type it has.
    EXPECT_EQ(2, dtm.callback.supportChecks);
    EXPECT_EQ(1, dtm.callback.initializations);
    EXPECT_EQ(u"new 1", dtm.first.text);
    EXPECT_EQ(u"new 3", dtm.third.text);
    // Each FakeObject cleared its flag while reading, yet the data set counts as unsaved. This
    // differs from the first load, after which nothing is unsaved.
    EXPECT_TRUE(dtm.manager.IsDirty());
}

// A damaged data set is refused whole. Damage found before the set-up
// (header, device type) leaves the DTM untouched: no set-up, no section read.
// Damage found after it (a cut repository or section, a section its object
// refuses) applies nothing either: no status value, no repository item, no
// section, no device type. Either way the next load (setting the DTM up
// again) succeeds.
TEST(DataSetLoad, DamagedDataSetsAreRefusedWholeAndTheManagerStaysUsable)
{
    const Bytes intact = IntactDataSet();
    // The header's 84 bytes, as ByteWriter::Header lays them out: 4 for the marker's count, 72 for
    // the marker, 4 for the version and 4 for the object count.
    const std::size_t deviceTypeAt = 84;
    // The count claims 2,147,483,632 bytes while only 12 follow. The load has to end with 550 like
    // any other cut data set.
    Bytes forgedCount = ByteWriter().Header(4, 3).Dword(0x7FFFFFF0u).Text(u"<x/>").Get();
    Bytes damagedMarker = intact;
    // Offset 10 lies inside the marker, which fills offsets 4 to 75. The counts stay right, so the
    // load fails on the content with 526 and not on the length with 550.
    damagedMarker[10] = 'X';
    const Bytes refusedThird = IntactDataSet(u"<refused/>");
    struct Case
    {
        const char* name;
        Bytes bytes;
        WORD code;
        bool setUp; // the device type was read whole and accepted
    };
    // The sections take 30, 34 and 4 bytes, 68 together. Cutting 68 + 5 bytes therefore ends five
    // bytes before the end of the repository, and cutting 4 + 12 removes the empty third section
    // and the last 12 bytes of the second.
    const std::vector<Case> cases = {
        {"empty stream", {}, 550, false},
        {"cut inside the marker", Bytes(intact.begin(), intact.begin() + 40), 550, false},
        {"cut after the header", Bytes(intact.begin(), intact.begin() + deviceTypeAt), 550, false},
        {"cut inside the device type", Bytes(intact.begin(), intact.begin() + deviceTypeAt + 30), 550, false},
        {"device-type count beyond the stream", forgedCount, 550, false},
        {"device type is no XML", ByteWriter().Header(4, 3).Text(u"<fdt:DtmDeviceType").Get(), 526, false},
        {"device type without its element", ByteWriter().Header(4, 3).Text(u"<Other/>").Get(), 526, false},
        {"damaged marker", damagedMarker, 526, false},
        {"cut inside the repository", Bytes(intact.begin(), intact.end() - 68 - 5), 522, true},
        {"cut inside the second section", Bytes(intact.begin(), intact.end() - 4 - 12), 550, true},
        {"third section refused by its object", refusedThird, 550, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NewDtm dtm;
        CComPtr<IStream> damaged = StreamOf(c.bytes);
        EXPECT_EQ(c.code, FailureCode([&] { dtm.manager.Load(damaged); }));
        EXPECT_EQ(c.setUp ? 1 : 0, dtm.callback.initializations);
        EXPECT_FALSE(HoldsDeviceType(dtm.deviceType));
        // Only damage found before the set-up promises that no object was read. Later damage may
        // come after some objects have read their sections; for these the texts below count.
        if (!c.setUp)
        {
            EXPECT_EQ(0, dtm.first.reads + dtm.second.reads + dtm.third.reads);
        }
        // When the third object refuses, the first two may have read their sections already. They
        // have to be back at their old texts, or the DTM would hold parts of a refused data set.
        EXPECT_EQ(u"unchanged 1", dtm.first.text);
        EXPECT_EQ(u"unchanged 2", dtm.second.text);
        EXPECT_EQ(u"unchanged 3", dtm.third.text);
        // Neither setter was called, so the status values are applied only after the last section
        // was accepted. A value written and then put back would already have reached others.
        EXPECT_EQ(0, dtm.status.dataSetStateWrites + dtm.status.modifiedWrites);
        EXPECT_FALSE(HasItem(dtm.manager.GetRepository(), u"tag"));
        const std::vector<LONG> events = c.setUp ? std::vector<LONG>{2, 3} : std::vector<LONG>{3};
        EXPECT_EQ(events, dtm.callback.statusEvents);
        EXPECT_TRUE(dtm.manager.IsDirty());

        // The same DTM loads again, which proves that the failure left nothing behind that blocks
        // a later load.
        CComPtr<IStream> good = StreamOf(intact);
        dtm.manager.Load(good);
        // After a failure behind the set-up there is still no device type, so this load counts as
        // a first load and runs the set-up again. NewDtm's guard keeps the objects from being
        // registered twice.
        EXPECT_EQ(c.setUp ? 2 : 1, dtm.callback.initializations);
        EXPECT_TRUE(HoldsDeviceType(dtm.deviceType));
        EXPECT_EQ(u"first section", dtm.first.text);
        EXPECT_EQ(u"<Second a='1'/>", dtm.second.text);
        EXPECT_TRUE(HasItem(dtm.manager.GetRepository(), u"tag"));
        EXPECT_FALSE(dtm.manager.IsDirty());
    }
}

// A reload that an object refuses does not mix two data sets: every section
// read before goes back to what the DTM held, and changes not saved yet stay
// unsaved.
TEST(DataSetLoad, RefusedReloadRestoresEverySectionAndKeepsUnsavedChanges)
{
    // State 2 and modified flag 0 differ from the 1 and 1 of the first data set, so status values
    // applied before the refusal would be seen.
    const Bytes refused = ByteWriter()
                              .Header(4, 3)
                              .Text(WrittenDeviceType())
                              .Dword(2)
                              .Dword(0)
                              .Raw(kTagRepository)
                              .Text(u"new 1")
                              .Text(u"new 2")
                              .Text(u"<refused/>")
                              .Get();
    for (const bool unsavedChange : {false, true})
    {
        SCOPED_TRACE(unsavedChange ? "with an unsaved change" : "saved");
        NewDtm dtm;
        CComPtr<IStream> first = StreamOf(IntactDataSet());
        dtm.manager.Load(first);
        if (unsavedChange)
        {
            // Changed after the load, so this text is in no data set. A manager that restored from
            // the last stream would lose it.
            dtm.second.text = u"<Second a='2'/>";
            dtm.second.dirty = true;
        }
        // Taken after the first load, which wrote the status and read the objects itself, so only
        // the refused reload is measured.
        const int stateWrites = dtm.status.dataSetStateWrites;
        const int thirdReads = dtm.third.reads;

        CComPtr<IStream> second = StreamOf(refused);
        EXPECT_EQ(550, FailureCode([&] { dtm.manager.Load(second); }));
        // The object that refused its section stands as it was: it is not
        // read again, which would lose what its text does not hold (the data
        // set's unapplied edits).
        EXPECT_EQ(thirdReads + 1, dtm.third.reads);
        EXPECT_EQ(u"first section", dtm.first.text);
        // The objects go back to what they held just before the reload, unsaved edits included,
        // and not to what was last loaded.
        EXPECT_EQ(unsavedChange ? u"<Second a='2'/>" : u"<Second a='1'/>", dtm.second.text);
        EXPECT_EQ(u"", dtm.third.text);
        EXPECT_EQ(stateWrites, dtm.status.dataSetStateWrites);
        EXPECT_EQ(1, dtm.status.dataSetState);
        // A FakeObject clears its flag on every read, also on the one that restores it. The
        // manager has to remember by itself that there were unsaved changes, or the edit would be
        // dropped without a save request.
        EXPECT_EQ(unsavedChange, dtm.manager.IsDirty());
    }
}

TEST(DataSetLoad, ObjectValueInTheRepositoryIsRefused)
{
    // VT_UNKNOWN with a class id: loading it would create that class.
    Bytes objectValue = ByteWriter().Dword(1).Text(u"obj").Word(13).Get();
    // Sixteen bytes in the place of the class id: 0x11, 0x22 and so on up to 0xFF, and the last
    // one wraps round to 0x10.
    for (int i = 0; i < 16; ++i)
        objectValue.push_back(static_cast<BYTE>(0x11 * (i + 1)));
    const Bytes data = ByteWriter()
                           .Header(4, 3)
                           .Text(WrittenDeviceType())
                           .Dword(0)
                           .Dword(0)
                           .Raw(objectValue)
                           .Text(u"1")
                           .Text(u"2")
                           .Text(u"3")
                           .Get();
    NewDtm dtm;
    CComPtr<IStream> stream = StreamOf(data);
    // The same code as for a repository that is cut off: the value is refused because of its type,
    // while the repository is read and before any section is.
    EXPECT_EQ(522, FailureCode([&] { dtm.manager.Load(stream); }));
    EXPECT_EQ(0, dtm.first.reads);
}

TEST(DataSetLoad, WithoutCollaboratorsFailsWithNotInitialized)
{
    // Initialize was not called. The stream is a good data set, so 528 can only come from the
    // absent collaborators.
    CPersistenceManager manager;
    CComPtr<IStream> stream = StreamOf(IntactDataSet());
    EXPECT_EQ(528, FailureCode([&] { manager.Load(stream); }));
}

// ---- Data-set locks ------------------------------------------------------------------------------

// A DTM whose data set holds nothing unsaved.
struct SavedDtm : ConfiguredDtm
{
    SavedDtm()
    {
        CComPtr<IStream> stream = StreamOf({});
        // Clears all flags, so the last unlock in the lock tests does not ask to save unless the
        // test itself makes the data set dirty.
        manager.Save(stream, true);
        // The save signalled "parameter-changed". Without clearing the log, every expected list
        // below would have to begin with it.
        frame.calls.clear();
    }
};

TEST(DataSetLock, LocksAreCountedAndOnlyTheFirstAndLastReachTheContainer)
{
    SavedDtm dtm;
    EXPECT_TRUE(dtm.manager.LockDataSet());
    EXPECT_TRUE(dtm.manager.LockDataSet());
    EXPECT_EQ((std::vector<std::string>{"lock"}), dtm.frame.calls);
    EXPECT_TRUE(dtm.manager.IsDataSetLocked());

    // True means that the lock was given back, not that the container was asked: the count goes
    // from 2 to 1 and the log stays the same.
    EXPECT_TRUE(dtm.manager.UnlockDataSet());
    EXPECT_EQ((std::vector<std::string>{"lock"}), dtm.frame.calls);
    EXPECT_TRUE(dtm.manager.IsDataSetLocked());
    EXPECT_TRUE(dtm.manager.UnlockDataSet());
    EXPECT_EQ((std::vector<std::string>{"lock", "unlock"}), dtm.frame.calls);
    EXPECT_FALSE(dtm.manager.IsDataSetLocked());

    // An unlock without a lock is answered with false and does not reach the container, so the
    // count cannot fall below zero.
    EXPECT_FALSE(dtm.manager.UnlockDataSet()); // nothing left to unlock
    EXPECT_EQ(2u, dtm.frame.calls.size());
}

TEST(DataSetLock, LastUnlockOfAnUnsavedDataSetAsksToSaveBeforeUnlocking)
{
    SavedDtm dtm;
    dtm.manager.LockDataSet();
    dtm.manager.LockDataSet();
    dtm.manager.SetDirty();
    dtm.manager.UnlockDataSet();
    dtm.manager.UnlockDataSet();
    // The request has to come while the lock is still held, as the frame may save the data set
    // during it. The first of the two unlocks asks nothing, although the data set is dirty
    // already.
    EXPECT_EQ((std::vector<std::string>{"lock", "save-request", "unlock"}), dtm.frame.calls);
}

TEST(DataSetLock, SaveRequestOnAnUnlockedDataSetLocksForTheRequest)
{
    {
        SCOPED_TRACE("the frame does not save: the last unlock asks again");
        SavedDtm dtm;
        dtm.manager.SetDirty();
        // The first request is the one asked for. The lock taken for it is given back afterwards,
        // and as the data set is still dirty, this last unlock asks a second time.
        dtm.manager.RequestSaveIfDirty();
        EXPECT_EQ((std::vector<std::string>{"lock", "save-request", "save-request", "unlock"}), dtm.frame.calls);
        EXPECT_FALSE(dtm.manager.IsDataSetLocked());
    }
    {
        SCOPED_TRACE("the frame saves during the request");
        SavedDtm dtm;
        CComPtr<IStream> project = StreamOf({});
        // The frame calls Save from inside the request, so the manager has to allow that while it
        // waits for the answer. The save clears the flags, and the unlock then has nothing to ask.
        dtm.frame.onSaveRequest = [&] { dtm.manager.Save(project, true); };
        dtm.manager.SetDirty();
        dtm.manager.RequestSaveIfDirty();
        EXPECT_EQ((std::vector<std::string>{"lock", "save-request", "parameter-changed", "unlock"}), dtm.frame.calls);
    }
    {
        SCOPED_TRACE("nothing unsaved: nothing asked");
        SavedDtm dtm;
        dtm.manager.RequestSaveIfDirty();
        EXPECT_TRUE(dtm.frame.calls.empty());
    }
    {
        SCOPED_TRACE("already locked: asked without a lock of its own");
        SavedDtm dtm;
        dtm.manager.LockDataSet();
        dtm.manager.SetDirty();
        dtm.manager.RequestSaveIfDirty();
        // No second lock and no unlock: the lock belongs to the caller, and taking it away here
        // would end the caller's work on the data set too early.
        EXPECT_EQ((std::vector<std::string>{"lock", "save-request"}), dtm.frame.calls);
        EXPECT_TRUE(dtm.manager.IsDataSetLocked());
    }
}

TEST(DataSetLock, NoLockIsTakenWhileAnotherInstanceHoldsTheDataSet)
{
    // Left unsaved on purpose, so the empty log below shows that the other instance's lock, and
    // not a clean data set, keeps the request back.
    ConfiguredDtm dtm; // unsaved
    dtm.manager.SetLockedByOtherInstance(true);
    EXPECT_FALSE(dtm.manager.LockDataSet());
    EXPECT_FALSE(dtm.manager.UnlockDataSet());
    dtm.manager.RequestSaveIfDirty();
    EXPECT_TRUE(dtm.frame.calls.empty());

    dtm.manager.SetLockedByOtherInstance(false);
    EXPECT_TRUE(dtm.manager.LockDataSet());
    EXPECT_EQ((std::vector<std::string>{"lock"}), dtm.frame.calls);
}

TEST(DataSetLock, ALockHeldWhenAnotherInstanceIsReportedIsStillGivenBack)
{
    ConfiguredDtm dtm; // unsaved
    ASSERT_TRUE(dtm.manager.LockDataSet());
    dtm.manager.SetLockedByOtherInstance(true);
    // The count is still 1, but the answer is false while another instance holds the data set.
    // IsDataSetLocked therefore does not tell whether an unlock is still owed.
    EXPECT_FALSE(dtm.manager.IsDataSetLocked());
    // This unlock has to reach the container even now, because the lock was taken there. Dropping
    // it would leave the container with a lock that nobody gives back.
    EXPECT_TRUE(dtm.manager.UnlockDataSet());
    // No save request: the data set is not this instance's to save now.
    EXPECT_EQ((std::vector<std::string>{"lock", "unlock"}), dtm.frame.calls);
    EXPECT_FALSE(dtm.manager.UnlockDataSet());
    EXPECT_EQ(2u, dtm.frame.calls.size());
}

TEST(DataSetLock, ContainerRefusalsLeaveTheCountAsItWas)
{
    SavedDtm dtm;
    dtm.frame.lockAnswer = false;
    EXPECT_FALSE(dtm.manager.LockDataSet());
    EXPECT_FALSE(dtm.manager.IsDataSetLocked());
    // The container is asked a second time because the refused lock was not counted. Had it been,
    // this call would only count up and report a lock that does not exist.
    EXPECT_FALSE(dtm.manager.LockDataSet()); // asks again
    EXPECT_EQ(2, dtm.frame.CountOf("lock"));

    dtm.frame.lockAnswer = true;
    ASSERT_TRUE(dtm.manager.LockDataSet());
    dtm.frame.unlockAnswer = false;
    // A refused unlock keeps the count at 1, so the holder can try again. At 0 the next unlock
    // would be turned away as one too many, and the container would stay locked.
    EXPECT_FALSE(dtm.manager.UnlockDataSet());
    EXPECT_TRUE(dtm.manager.IsDataSetLocked());
    dtm.frame.unlockAnswer = true;
    EXPECT_TRUE(dtm.manager.UnlockDataSet());
    EXPECT_FALSE(dtm.manager.IsDataSetLocked());
    EXPECT_EQ(2, dtm.frame.CountOf("unlock"));
}

// The frame's thread and the DTM worker lock and unlock at the same time; while
// one lock is held throughout, only the counter moves.
TEST(DataSetLock, NestedLocksFromTwoThreadsOnlyCount)
{
    SavedDtm dtm;
    // Keeps the count at 1 or more while both threads run, so none of their 2000 pairs is a first
    // lock or a last unlock.
    ASSERT_TRUE(dtm.manager.LockDataSet());
    auto lockAndUnlock = [&] {
        for (int i = 0; i < 2000; ++i)
        {
            EXPECT_TRUE(dtm.manager.LockDataSet());
            // Holds at any moment, whatever the other thread does, because of the lock taken
            // before the threads started.
            EXPECT_TRUE(dtm.manager.IsDataSetLocked());
            EXPECT_TRUE(dtm.manager.UnlockDataSet());
        }
    };
    std::thread worker(lockAndUnlock);
    lockAndUnlock();
    worker.join();
    // Read after the join. A lost count would have let some unlock look like the last one and put
    // further calls into the log.
    EXPECT_EQ((std::vector<std::string>{"lock"}), dtm.frame.calls);
    EXPECT_TRUE(dtm.manager.UnlockDataSet());
    EXPECT_EQ((std::vector<std::string>{"lock", "unlock"}), dtm.frame.calls);
}

// The DTM worker's first lock or last unlock is on its way to the container
// when the frame's thread asks for a lock (an edit of the data set). The frame
// thread's lock waits for the worker's call, serving its messages meanwhile
// (the worker's call may need the frame's thread), and then decides: after
// the unlock it locks the container again, after the lock it only counts. The
// container sees every lock given back exactly once.
TEST(DataSetLock, ALockAskedWhileTheWorkersContainerCallIsUnderWayWaitsForIt)
{
    struct Case
    {
        const char* name;
        bool workerUnlocks; // else the worker's first lock is under way
        std::vector<std::string> callsAfterFrameLock;
        // The locks still to be given back at the end. After the worker's last unlock only the
        // frame's lock is left; in the other case the worker's and the frame's lock both count.
        int locksHeld;
    };
    const Case cases[] = {
        {"last unlock", true, {"lock", "unlock", "lock"}, 1},
        {"first lock", false, {"lock"}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SavedDtm dtm;
        testsupport::ApartmentThread frameThread("frame");
        testsupport::ApartmentThread worker("worker");
        // Manual reset and not signalled at first. It tells when the frame's lock has returned,
        // which may be after the worker's own call has ended.
        HANDLE frameLockDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(nullptr, frameLockDone);
        bool frameLocked = false;
        std::vector<std::string> callsSeenByFrameLock;

        // Inside the worker's container call: the frame's thread asks for a
        // lock, then serves one more message. It gets to that message either
        // after its lock returned or while its lock waits for this call.
        std::function<void()> frameAsksMeanwhile = [&] {
            // Posted and not waited for: the frame's lock waits for the very container call that
            // runs this hook, so waiting here for its result would never end.
            frameThread.Post([&] {
                frameLocked = dtm.manager.LockDataSet();
                // Copied right after the lock returned. This shows whether the frame's lock went
                // to the container or was only counted; a later look at the log could not tell.
                callsSeenByFrameLock = dtm.frame.calls;
                SetEvent(frameLockDone);
            });
            // Returns once the frame's thread has served one more message. If its lock waited
            // without serving messages, the worker would hang here.
            frameThread.Flush();
        };
        if (c.workerUnlocks)
        {
            ASSERT_TRUE(worker.Run([&] { return dtm.manager.LockDataSet(); }));
            // Installed only after the worker's first lock, so the hook runs inside the last
            // unlock and at no other time.
            dtm.frame.onUnlock = frameAsksMeanwhile;
            EXPECT_TRUE(worker.Run([&] { return dtm.manager.UnlockDataSet(); }));
        }
        else
        {
            dtm.frame.onLock = frameAsksMeanwhile;
            EXPECT_TRUE(worker.Run([&] { return dtm.manager.LockDataSet(); }));
        }
        // The posted work uses this test's variables by reference, so it has to be finished before
        // they are read and before the row ends.
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(frameLockDone, INFINITE));
        CloseHandle(frameLockDone);
        // The unlocks below would run the hook again and signal an event that is closed by now.
        dtm.frame.onLock = nullptr;
        dtm.frame.onUnlock = nullptr;

        EXPECT_TRUE(frameLocked);
        EXPECT_EQ(c.callsAfterFrameLock, callsSeenByFrameLock);
        EXPECT_TRUE(dtm.manager.IsDataSetLocked());
        for (int i = 0; i < c.locksHeld; ++i)
            EXPECT_TRUE(dtm.manager.UnlockDataSet());
        EXPECT_FALSE(dtm.manager.IsDataSetLocked());
        // Equal numbers, with "unlock" as the last call, mean that the container holds no lock and
        // was not asked to give one back twice.
        EXPECT_EQ(dtm.frame.CountOf("lock"), dtm.frame.CountOf("unlock"));
        EXPECT_EQ("unlock", dtm.frame.calls.back());
        EXPECT_FALSE(dtm.manager.UnlockDataSet());
    }
}

// The thread whose own container call is under way asks again from inside it
// (a message it serves while the call is proxied): it does not wait for
// itself; the lock is refused, the unlock finds nothing to give back, and the
// outer call ends as it would have.
TEST(DataSetLock, TheSameThreadAskingInsideItsOwnContainerCallIsAnsweredAtOnce)
{
    struct Case
    {
        const char* name;
        bool outerUnlocks;
        bool innerLocks;
        std::vector<std::string> calls;
        bool lockedAfterwards;
    };
    const Case cases[] = {
        {"lock inside the last unlock", true, true, {"lock", "unlock"}, false},
        {"unlock inside the last unlock", true, false, {"lock", "unlock"}, false},
        {"lock inside the first lock", false, true, {"lock"}, true},
        {"unlock inside the first lock", false, false, {"lock"}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture log;
        // Nothing is unsaved, so no save request slips between the outer call and its expected
        // log.
        SavedDtm dtm;
        if (c.outerUnlocks)
        {
            // For the unlock rows one lock must be held first. It is taken before the hook is set,
            // so the inner call runs only inside the unlock.
            ASSERT_TRUE(dtm.manager.LockDataSet());
        }
        // Starts as true, so the refusal expected below has to be the inner call's own answer.
        bool innerAnswer = true;
        auto inner = [&] { innerAnswer = c.innerLocks ? dtm.manager.LockDataSet() : dtm.manager.UnlockDataSet(); };
        (c.outerUnlocks ? dtm.frame.onUnlock : dtm.frame.onLock) = inner;
        // The outer call succeeds although the inner one was refused. In the row "lock inside the
        // last unlock" the log stays at lock, unlock and the data set ends unlocked.
        EXPECT_TRUE(c.outerUnlocks ? dtm.manager.UnlockDataSet() : dtm.manager.LockDataSet());
        // Removed before the clean-up unlock, which would otherwise make another inner call and
        // another log entry.
        dtm.frame.onLock = nullptr;
        dtm.frame.onUnlock = nullptr;

        EXPECT_FALSE(innerAnswer);
        EXPECT_EQ(c.calls, dtm.frame.calls);
        EXPECT_EQ(c.lockedAfterwards, dtm.manager.IsDataSetLocked());
        // The inner call leaves one entry in each row, for a lock as well as for an unlock, so an
        // answer of false can be explained from the log.
        EXPECT_EQ(1, log.Count("lock change is under way"));
        if (c.lockedAfterwards)
        {
            // Gives back the lock that the outer call took, so the manager does not end with a
            // lock still counted.
            EXPECT_TRUE(dtm.manager.UnlockDataSet());
        }
    }
}

TEST(DataSetLock, OutsideTheFrameRelationTheHoldersAreRefusedAndNothingIsLockedOrRequested)
{
    // The manager lives as long as the DTM object; a holder that outlives the
    // frame relation (a transfer, a request's data-set lock) is refused as a
    // DTM without frame relation refuses: 528, and no container is asked.
    RecordingFrame frame;
    // Its manager pointer stays null here, so the status values never call SetDirty. Outside the
    // frame relation that call throws 528.
    FakeStatus status;
    FakeCallback callback;
    CDeviceType deviceType;
    CPersistenceManager manager;
    // Used before Initialize and after Terminate, since both phases have to answer alike. Calls
    // that change something throw 528, while the two questions still answer: not locked, and
    // unsaved.
    const auto expectRefused = [&](const char* phase) {
        EXPECT_EQ(528, FailureCode([&] { manager.LockDataSet(); })) << phase;
        EXPECT_EQ(528, FailureCode([&] { manager.UnlockDataSet(); })) << phase;
        EXPECT_EQ(528, FailureCode([&] { manager.RequestSaveIfDirty(); })) << phase;
        EXPECT_EQ(528, FailureCode([&] { manager.SetDirty(); })) << phase;
        EXPECT_FALSE(manager.IsDataSetLocked()) << phase;
        EXPECT_TRUE(manager.IsDirty()) << phase;
    };
    expectRefused("before Initialize");

    manager.Initialize(&status, &frame, &frame, &callback, &deviceType);
    EXPECT_TRUE(manager.LockDataSet());
    EXPECT_TRUE(manager.IsDataSetLocked());

    testsupport::LogCapture log;
    // One lock is still held. Terminate logs that and drops the count, but it does not unlock the
    // container.
    manager.Terminate();
    EXPECT_EQ(1, log.Count("Missing UnlockDataSet!"));
    expectRefused("after Terminate");
    EXPECT_EQ(1, frame.CountOf("lock"));
    // The refused unlock after Terminate did not reach the container either, so the holder's late
    // unlock cannot touch a relation that has ended.
    EXPECT_EQ(0, frame.CountOf("unlock"));
}

TEST(DataSetLock, DestroyingWithLocksHeldLogsOnceAndUnlocksNothing)
{
    testsupport::LogCapture log;
    RecordingFrame frame;
    FakeStatus status;
    FakeCallback callback;
    CDeviceType deviceType;
    {
        // The inner block ends the manager while the frame and the other doubles still live, so an
        // unlock call from the destructor would be recorded.
        CPersistenceManager manager;
        manager.Initialize(&status, &frame, &frame, &callback, &deviceType);
        manager.LockDataSet();
        manager.LockDataSet();
    }
    // Two locks are open, but there is one entry: the message reports the state and not each lock.
    EXPECT_EQ(1, log.Count("Missing UnlockDataSet!"));
    EXPECT_EQ(0, frame.CountOf("unlock"));

    // A new capture, because the first one would still count the message from above. The second
    // manager holds no lock, so its end must leave no message.
    testsupport::LogCapture quiet;
    {
        CPersistenceManager manager;
        manager.Initialize(&status, &frame, &frame, &callback, &deviceType);
    }
    EXPECT_EQ(0, quiet.Count("Missing UnlockDataSet!"));
}

} // namespace
