// The DTM business object set up by the fake frame: the device-type
// dependent set-up (functions, device-model binding, slave address,
// persistent objects), the communication set-up, accepted parameter
// documents, and the controls' parameter access through the UI service.
#include "Contracts/UiKinds.h"
#include "CoreImplTestSupport.h"

#include "Dtm/Functions/DTMParameterDocumentImpl.h"
#include "Platform/ObjIdl.h"
#include "support/MemoryStreams.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace coreimpltest;

namespace
{
// The bytes of a counted stream string: byte count, then UTF-16LE.
std::string CountedText(const std::string& ascii)
{
    std::string bytes;
    const uint32_t count = static_cast<uint32_t>(ascii.size() * 2);
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((count >> (8 * i)) & 0xFF);
    for (char c : ascii)
    {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

std::string Utf16Bytes(const std::string& ascii)
{
    std::string bytes;
    for (char c : ascii)
    {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

std::string SavedDataSet(CDTMCoreImpl& core)
{
    IStream* stream = testsupport::NewMemoryStream(nullptr, 0);
    EXPECT_EQ(S_OK, core.Adapter().Part<IPersistStreamInit>().Save(stream, TRUE));
    std::string bytes = testsupport::StreamContents(stream);
    stream->Release();
    return bytes;
}

class NoDeviceModelTest : public CoreE2ETest
{
protected:
    NoDeviceModelTest()
    {
        testsupport::FakeDeviceModelFactory::Creates creates;
        creates.deviceModel = false;
        factory.SetCreates(creates);
    }
};
} // namespace

TEST_F(CoreE2ETest, DeviceTypeSetUpRegistersFunctionsBindsTheDeviceModelAndStoresItsObjectsInOrder)
{
    BringToConfigured();

    // The functions: offline and online parameterization and the about control.
    const std::string functions = OnFrame([&] {
        BSTR text = nullptr;
        Core().Adapter().FunctionList().GetFunctions(SampleDocument("OperationPhase.xml"), &text);
        return TakeUtf8(text);
    });
    for (const char* expected :
         {"printableStandardFunction=\"1\" functionId=\"2\"", "applicationId=\"fdtOfflineParameterize\"",
          "printableStandardFunction=\"1\" functionId=\"3\"", "applicationId=\"fdtOnlineParameterize\"",
          "printable=\"0\" label=\"About the DTM\""})
        EXPECT_NE(std::string::npos, functions.find(expected)) << expected << "\n" << functions;
    std::string aboutCall = Utf8(SampleDocument("PrintFunctionCall.xml"));
    aboutCall.replace(aboutCall.find("functionId=\"2\""), 14, "functionId=\"10\"");
    const std::pair<_bstr_t, std::string> controls[] = {
        {SampleDocument("PrintFunctionCall.xml"), "KR70OfflineUI.UICtrl"},
        {SampleDocument("FunctionCall.xml"), "KR70OnlineUI.UICtrl"},
        {_bstr_t(aboutCall.c_str()), "NexaAboutUI.UICtrl"},
    };
    for (const auto& [call, progId] : controls)
    {
        EXPECT_EQ(progId, OnFrame([&, &call = call] {
                      BSTR text = nullptr;
                      Core().Adapter().Part<IDtmActiveXInformation>().GetActiveXProgId(call, &text);
                      return TakeUtf8(text);
                  }));
    }

    // The device model is bound for the device type, with its documentation
    // sections, the branding data and the view builder's interval.
    auto initialize = Script().Log().Last("IHARTDeviceModel::Initialize");
    ASSERT_TRUE(initialize.has_value());
    EXPECT_EQ(u"1", initialize->Text(0));
    EXPECT_EQ(u"KR70OfflineUI.UICtrl", initialize->Text(1));
    EXPECT_EQ(u"KR70OnlineUI.UICtrl", initialize->Text(2));
    const auto sections = Script().Log().Calls("IDocumentationService::AddSection");
    ASSERT_EQ(2u, sections.size());
    EXPECT_EQ(u"2", sections[0].Text(0));
    EXPECT_EQ(u"Offline UI", sections[0].Text(2));
    EXPECT_EQ(u"offline section", sections[0].Text(3));
    EXPECT_EQ(u"3", sections[1].Text(0));
    EXPECT_EQ(u"Online UI", sections[1].Text(2));
    EXPECT_EQ(u"object", Script().Log().Last("IUIService::SetBrandingManager")->Text(0));
    EXPECT_EQ(u"10", Script().Log().Last("IUIService::SetCyclicInterval")->Text(0));

    // Slave address 0, linked into the offline memory's polling address: the
    // address alone is committed, never the whole working copy.
    auto address = Script().Log().Last("OfflineParameters::CommitValues");
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(u"0", address->Text(0));
    EXPECT_EQ(1u, Script().Log().Count("OfflineParameters::CommitValues"));
    EXPECT_EQ(0u, Script().Log().Count("OfflineParameters::CommitWholeWorkingCopy"));

    // The DTM tag starts as the device type's name.
    EXPECT_EQ("KR70", Utf8(OnFrame([&] { return Core().GetTag(); })));

    // The data set holds the tag, the slave address and the device model's
    // section, in this order, after the repository.
    const std::string dataSet = OnFrame([&] { return SavedDataSet(Core()); });
    const std::size_t tag = dataSet.find(CountedText("KR70"));
    const std::size_t bus = dataSet.find(Utf16Bytes("<BusInformation"));
    const std::size_t model = dataSet.find(Utf16Bytes("<DeviceModel version='0'/>"));
    ASSERT_NE(std::string::npos, tag);
    ASSERT_NE(std::string::npos, bus);
    ASSERT_NE(std::string::npos, model);
    EXPECT_LT(tag, bus);
    EXPECT_LT(bus, model);
}

TEST_F(NoDeviceModelTest, WithoutDeviceModelTheFrameIsToldAndRequestsStillEnd)
{
    BringToConfigured();
    auto error = frame.Log().Last("IDtmEvents::OnErrorMessage");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(u"No Device Model available. DTM won't work.", error->Text(1));

    SetCommunication();
    EXPECT_EQ(VARIANT_TRUE, Upload("U1"));
    auto finished = WaitForFrameCall("IDtmEvents::OnUploadFinished");
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ(u"0", finished->Text(1));
    EXPECT_EQ(u"Upload parameters failed.", frame.Log().Last("IDtmEvents::OnErrorMessage")->Text(1));
}

TEST_F(CoreE2ETest, SetCommunicationBindsTheProviderAndCachesTheInterfaceOnTheWorker)
{
    BringToCommunicationSet();
    testsupport::CallLog& hart = factory.HartLog();
    auto initialize = hart.Last("ICommunicationProvider::Initialize");
    ASSERT_TRUE(initialize.has_value());
    EXPECT_EQ(u"object", initialize->Text(0));
    EXPECT_EQ(u"object", initialize->Text(1)); // the DTM object's frame interfaces
    EXPECT_EQ(u"object", hart.Last("IHartAccess::SetCommunicationProvider")->Text(0));
    auto connect = hart.Last("IHartAccess::SetConnectParametersNoVersion");
    ASSERT_TRUE(connect.has_value());
    EXPECT_EQ(u"KR70", connect->Text(0));
    EXPECT_EQ(u"0", connect->Text(1));
    EXPECT_EQ(u"", connect->Text(2));
    EXPECT_EQ(1u, Script().Log().Count("IOnlineConsistencyService::Deactivate"));
    EXPECT_EQ(1u, Script().Log().Count("ICommunicationOptimizer::Clear"));

    // The worker caches the frame's communication interface in its own apartment.
    auto cached = hart.WaitForCall("IOptimizable::StartOptimization");
    ASSERT_TRUE(cached.has_value());
    EXPECT_NE(frame.ThreadId(), cached->threadId);
    EXPECT_TRUE(OnFrame([&] { return Core().Requests().IsRunning(); }));

    // The consistency of the online data is unknown until the device was read.
    _variant_t needed;
    OnFrame([&] { Core().GetItem(_bstr_t(u"IsConsistencyUploadNeeded"), needed); });
    EXPECT_EQ(VT_BSTR, needed.vt);
    EXPECT_EQ("1", Utf8(_bstr_t(needed.bstrVal)));
}

TEST_F(CoreE2ETest, AcceptedParameterDocumentTakesTagAndSlaveAddressAndImportsVariables)
{
    BringToConfigured();
    CDTMParameterDocumentImpl document;
    document.Initialize(nullptr, SampleDocument("ParameterDocumentImport.xml"));

    EXPECT_TRUE(OnFrame([&] { return Core().SetParameters(document); }));
    EXPECT_EQ("PT-102", Utf8(OnFrame([&] { return Core().GetTag(); })));
    EXPECT_EQ(u"5", Script().Log().Last("OfflineParameters::CommitValues")->Text(0));
    EXPECT_EQ(1u, Script().Log().Count("IExportService::ImportVariables"));

    // The same tag and address again: nothing changed, the variables are still imported.
    EXPECT_FALSE(OnFrame([&] { return Core().SetParameters(document); }));
    EXPECT_EQ(2u, Script().Log().Count("IExportService::ImportVariables"));

    // A print request item reaches the documentation service.
    VARIANT_BOOL done = VARIANT_FALSE;
    EXPECT_EQ(S_OK, OnFrame([&] { return Core().Adapter().Part<IDTMBaseServices>()._SetItem(_bstr_t(u"PrintRequest"), _variant_t(u"3"), &done); }));
    EXPECT_EQ(u"3", Script().Log().Last("IDocumentationService::RequestPrinting")->Text(0));
}

TEST_F(CoreE2ETest, AParameterDocumentWithAnAddressBeyond255IsRefusedAndChangesNeitherTagNorAddress)
{
    BringToConfigured();
    CDTMParameterDocumentImpl good;
    good.Initialize(nullptr, SampleDocument("ParameterDocumentImport.xml"));
    ASSERT_TRUE(OnFrame([&] { return Core().SetParameters(good); }));
    const std::size_t commits = Script().Log().Count("OfflineParameters::CommitValues");

    // The same document with another tag and an address no byte holds.
    std::string text = Utf8(SampleDocument("ParameterDocumentImport.xml"));
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"PT-102", "PT-999"},
                                   {"slaveAddress=\"5\"", "slaveAddress=\"300\""}})
    {
        const std::size_t at = text.find(from);
        ASSERT_NE(std::string::npos, at) << from;
        text.replace(at, from.size(), to);
    }
    CDTMParameterDocumentImpl bad;
    bad.Initialize(nullptr, _bstr_t(text.c_str()));
    const bool refused = OnFrame([&] {
        try
        {
            Core().SetParameters(bad);
            return false;
        }
        catch (...)
        {
            return true;
        }
    });
    EXPECT_TRUE(refused);
    EXPECT_EQ("PT-102", Utf8(OnFrame([&] { return Core().GetTag(); })));
    EXPECT_EQ(commits, Script().Log().Count("OfflineParameters::CommitValues"));

    // The address kept is still 5: the good document again changes nothing.
    EXPECT_FALSE(OnFrame([&] { return Core().SetParameters(good); }));
}

TEST_F(CoreE2ETest, ALoadedDataSetsSlaveAddressReachesTheDeviceModel)
{
    // A data set saved with slave address 5, loaded by a second DTM object
    // as the frame does when it opens a project.
    BringToConfigured();
    CDTMParameterDocumentImpl document;
    document.Initialize(nullptr, SampleDocument("ParameterDocumentImport.xml"));
    ASSERT_TRUE(OnFrame([&] { return Core().SetParameters(document); }));
    const std::string dataSet = OnFrame([&] { return SavedDataSet(Core()); });

    CoreObject* loader = OnFrame([] { return CoreObject::Create(nullptr, false); });
    ASSERT_NE(nullptr, loader);
    const std::size_t commitsBefore = Script().Log().Count("OfflineParameters::CommitValues");
    IStream* stream = testsupport::NewMemoryStream(dataSet.data(), dataSet.size());
    EXPECT_EQ(S_OK, OnFrame([&] { return loader->Object().Adapter().Part<IPersistStreamInit>().Load(stream); }));
    stream->Release();
    EXPECT_EQ(DTMState_ExistingCreated, OnFrame([&] { return loader->Object().Adapter().Status().GetState(); }));

    // The set-up inside the load links address 0; the loaded data set's
    // address follows once the load has ended.
    const auto commits = Script().Log().Calls("OfflineParameters::CommitValues");
    EXPECT_GE(commits.size(), commitsBefore + 2);
    EXPECT_EQ(u"5", commits.empty() ? std::u16string() : commits.back().Text(0));
    OnFrame([&] {
        loader->Object().PrepareToRelease();
        loader->Release();
    });
}

TEST_F(CoreE2ETest, ParameterAccessAnswersThroughTheUIServiceAndFailsWithEFail)
{
    BringToConfigured();
    OnFrame([&] {
        BSTR layout = nullptr;
        EXPECT_EQ(S_OK, Core().ParameterAccess()._GetLayoutDescription(_bstr_t(u"KR70OnlineUI.UICtrl"), 2, &layout));
        EXPECT_EQ("<UILayoutDescription kind='2'/>", TakeUtf8(layout));
        // No memory 0: the failure is logged and the out-value stays untouched.
        layout = nullptr;
        EXPECT_EQ(E_FAIL, Core().ParameterAccess()._GetLayoutDescription(_bstr_t(u"KR70OnlineUI.UICtrl"), 0, &layout));
        EXPECT_EQ(nullptr, layout);

        BSTR view = nullptr;
        EXPECT_EQ(S_OK, Core().ParameterAccess()._GetViewData(_bstr_t(u"KR70OnlineUI.UICtrl"), 2, 7, &view));
        EXPECT_EQ("<ViewData view='7'/>", TakeUtf8(view));
        EXPECT_EQ(S_OK, Core().ParameterAccess()._GetViewLayoutDescription(_bstr_t(u"KR70OnlineUI.UICtrl"), 1, 8, &view));
        EXPECT_EQ("<UILayoutDescription view='8'/>", TakeUtf8(view));

        LONG kind = 0;
        BSTR controlData = nullptr;
        EXPECT_EQ(S_OK, Core().ParameterAccess()._GetParameterDescription(kUiKindOnline, 12, &kind, &controlData));
        EXPECT_EQ(60, kind);
        EXPECT_EQ("<ControlData/>", TakeUtf8(controlData));

        // An accepted value with a null error-text pointer, then a refusal text.
        EXPECT_EQ(S_OK, Core().ParameterAccess()._SetParameterValue(kUiKindOnline, 12, _bstr_t(u"1.5"), nullptr));
        Script().SetEngineeringValueAnswer(u"Value out of range");
        BSTR error = nullptr;
        EXPECT_EQ(S_OK, Core().ParameterAccess()._SetParameterValue(kUiKindOnline, 12, _bstr_t(u"99"), &error));
        EXPECT_EQ("Value out of range", TakeUtf8(error));
    });
    EXPECT_EQ(2u, Script().Log().Count("IUIService::SetEngineeringValue"));

    struct FunctionCase
    {
        std::string document;
        HRESULT result;
        LONG uiKind;
    };
    std::string aboutCall = Utf8(SampleDocument("PrintFunctionCall.xml"));
    aboutCall.replace(aboutCall.find("functionId=\"2\""), 14, "functionId=\"10\"");
    const FunctionCase cases[] = {
        {Utf8(SampleDocument("FunctionCall.xml")), S_OK, 2},
        {Utf8(SampleDocument("PrintFunctionCall.xml")), S_OK, 1},
        {aboutCall, S_OK, -1},
        {"<FDT/>", E_FAIL, -1},
        {"<not xml", E_FAIL, -1},
    };
    for (const FunctionCase& c : cases)
    {
        SCOPED_TRACE(c.document);
        LONG uiKind = -1;
        EXPECT_EQ(c.result, OnFrame([&] { return Core().ParameterAccess()._GetFunctionId(_bstr_t(c.document.c_str()), &uiKind); }));
        EXPECT_EQ(c.uiKind, uiKind);
    }
}
