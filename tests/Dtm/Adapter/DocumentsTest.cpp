// The documents the adapter hands to the frame and takes from it, against the
// fake frame and its schema folders: DTM information, function list and
// function calls, language, parameter documents, channels, ActiveX
// information, device identification, and the frame's events.
#include "AdapterTestSupport.h"

#include "Dtm/Channels/Channel.h"
#include "Framework/XMLLoaderImpl.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace adaptertest;

namespace
{
// The helpers check for S_OK themselves, so a refusal shows up in the tests as an empty text or
// VARIANT_FALSE and not as a failed HRESULT. Calls that are meant to return E_POINTER bypass the
// helpers and go to the interface directly.
class DocumentsTest : public AdapterTest
{
protected:
    explicit DocumentsTest(std::u16string schemaPath = testsupport::DefaultSchemaPath())
        : AdapterTest(std::move(schemaPath))
    {
    }

    // Saves the data set, so that nothing is unsaved afterwards.
    void SaveClean()
    {
        IStream* raw = nullptr;
        CreateStreamOnHGlobal(nullptr, TRUE, &raw);
        // CreateStreamOnHGlobal hands over a reference the caller owns. Attach takes it over
        // without another AddRef, so the smart pointer's release is the last one, and the TRUE
        // passed above then frees the memory behind the stream.
        IStreamPtr stream;
        stream.Attach(raw);
        // The TRUE given to Save asks for the unsaved mark to be cleared, which the tests rely on
        // when they expect data set state 0 later. A failed ASSERT here leaves this helper but
        // does not stop the calling test.
        ASSERT_EQ(S_OK, OnFrame([&] { return Dtm().Part<IPersistStreamInit>().Save(stream, TRUE); }));
    }
    std::string GetInformation()
    {
        // EXPECT is used because the lambda returns a value, while ASSERT needs a function
        // returning void. The null check keeps a refusal apart from a missing answer: a refused
        // call must still deliver an empty text.
        return OnFrame([&] {
            BSTR text = nullptr;
            EXPECT_EQ(S_OK, Dtm()._GetInformation(&text));
            EXPECT_NE(nullptr, text);
            return TakeUtf8(text);
        });
    }
    std::string GetParameters()
    {
        return OnFrame([&] {
            BSTR text = nullptr;
            EXPECT_EQ(S_OK, Dtm().Part<IDtmParameter>().GetParameters(_bstr_t(u"ignored"), &text));
            EXPECT_NE(nullptr, text);
            return TakeUtf8(text);
        });
    }
    VARIANT_BOOL SetParameters(const _bstr_t& document)
    {
        return OnFrame([&] {
            // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that leaves the
            // output untouched fails whichever value the test expects.
            VARIANT_BOOL accepted = 7;
            EXPECT_EQ(S_OK, Dtm().Part<IDtmParameter>().SetParameters(_bstr_t(u""), document, &accepted));
            return accepted;
        });
    }
    std::string Identification(const char16_t* protocolId, const std::string& deviceType = "DeviceType.xml")
    {
        return OnFrame([&] {
            BSTR text = nullptr;
            EXPECT_EQ(S_OK, Dtm().Part<IDtmInformation2>().GetDeviceIdentificationInformation(SampleDocument(deviceType), _bstr_t(protocolId),
                                                                      &text));
            EXPECT_NE(nullptr, text);
            return TakeUtf8(text);
        });
    }
    // Collects the second argument of each logged error message, in call order. The log keeps
    // growing until it is cleared, so a test that wants the messages of one step clears it just
    // before that step.
    std::vector<std::u16string> ErrorMessages()
    {
        std::vector<std::u16string> messages;
        for (const auto& call : frame.Log().Calls("IDtmEvents::OnErrorMessage"))
            messages.push_back(call.Text(1));
        return messages;
    }

    static constexpr const char16_t* kHart = u"036D1498-387B-11D4-86E1-00E0987270B9";
};

// The parameter document that the frame sends back, with the DTM's exported
// variable "pressureValue" and copies of it under the given names.
_bstr_t ImportDocument(const std::vector<std::string>& moreVariables)
{
    // The sample must contain a "pressureValue" variable written exactly as in the search text
    // below, because the positions found are used unchecked. With {"pressureUnits"} the result
    // holds the original block followed by one copy named "pressureUnits"; with an empty list the
    // sample comes back unaltered.
    std::string text = Utf8(SampleDocument("ParameterDocumentImport.xml"));
    const std::string open = "<fdt:DtmVariable name=\"pressureValue\">";
    const std::string close = "</fdt:DtmVariable>";
    const std::size_t begin = text.find(open);
    // Searching from the opening tag finds the end of this variable and not that of an earlier
    // one. Adding the 18 characters of the closing tag puts the position just behind the block,
    // which is also where the copies go in.
    const std::size_t end = text.find(close, begin) + close.size();
    const std::string block = text.substr(begin, end - begin);
    std::string copies;
    for (const std::string& name : moreVariables)
    {
        std::string copy = block;
        // Replaces the first occurrence alone. The block starts with its opening tag, so that is
        // the name attribute, and the value and other content stay equal to the original. The name
        // goes in unescaped, inside double quotes, so an apostrophe is still well-formed there.
        copy.replace(copy.find("pressureValue"), std::string("pressureValue").size(), name);
        copies += copy;
    }
    text.insert(end, copies);
    return _bstr_t(text.c_str());
}
} // namespace

// ---- IDtmInformation ----

TEST_F(DocumentsTest, InformationIsRefusedInUpWithAnEmptyTextAndTheLogTellsWhy)
{
    LogTail log;
    // Neither InitNew nor an environment call has happened yet, so the DTM is still in Up. The
    // zero count below shows that the refusal comes before the device-specific code is asked to
    // fill the document.
    EXPECT_EQ("", GetInformation());
    EXPECT_EQ(1, log.Count("IDtmInformation [State:Up]"));
    EXPECT_EQ(1, log.Count("Returned information XML"));
    EXPECT_EQ(0, Dtm().CallCount("FillInformationDocument"));

    // A second tail separates the two calls, since the first one has already logged a returned
    // text. With a null output pointer the entry into the method is logged, but the call ends
    // before anything is reported as returned.
    LogTail nullPointer;
    EXPECT_EQ(E_POINTER, OnFrame([&] { return Dtm()._GetInformation(nullptr); }));
    EXPECT_EQ(1, nullPointer.Count("CDTMBase::_GetInformation ("));
    EXPECT_EQ(0, nullPointer.Count("Returned information XML"));
}

TEST_F(DocumentsTest, InformationIsBuiltOnceAndAgainAfterALanguageChange)
{
    InitNewPersist();
    Environment();
    LogTail log;
    const std::string first = GetInformation();
    EXPECT_NE(std::string::npos, first.find("DtmInfo"));
    // The equal text alone would not prove caching, as a rebuilt document could be identical. The
    // hook count staying at 1 after two requests does.
    EXPECT_EQ(first, GetInformation());
    EXPECT_EQ(1, Dtm().CallCount("FillInformationDocument"));
    EXPECT_EQ(0, log.Count("Level: 1"));

    // The texts of the cached document belong to the previous language.
    VARIANT_BOOL result = VARIANT_FALSE;
    OnFrame([&] { Dtm()._SetLanguage(1031, &result); });
    EXPECT_EQ(VARIANT_TRUE, result);
    GetInformation();
    EXPECT_EQ(2, Dtm().CallCount("FillInformationDocument"));
}

class Fdt12DocumentsTest : public DocumentsTest
{
protected:
    Fdt12DocumentsTest() : DocumentsTest(testsupport::Fdt12SchemaPath()) {}
    void SetUp() override
    {
        // The base set-up has to run first, because the frame and the DTM are used right after it.
        // The environment is then given through _Environment2, whose version document announces
        // FDT 1.2.
        DocumentsTest::SetUp();
        InitNewPersist();
        VARIANT_BOOL result = VARIANT_FALSE;
        OnFrame([&] {
            frame.Container()->AddRef();
            Dtm()._Environment2(_bstr_t(u"Node"), frame.Container(),
                                _bstr_t("<FDT><FDTVersion major='1' minor='2' release='0' build='0'/></FDT>"), &result);
        });
        // A fatal failure in SetUp makes the test framework skip the test body. Without these two
        // checks a DTM that wrongly took the frame for FDT 1.2.1 would run the reduction test
        // under the wrong condition.
        ASSERT_EQ(VARIANT_TRUE, result);
        ASSERT_FALSE(OnFrame([&] { return Dtm().Status().IsFdt121(); }));
    }
};

TEST_F(Fdt12DocumentsTest, InformationOfFdt121IsReducedForAnFdt12Frame)
{
    // The frame's schemas are the FDT 1.2 set: the full document does not
    // validate, its reduction does.
    Dtm().informationTemplate = "reduction/InformationDocument.xml";
    LogTail log;
    const std::string text = GetInformation();
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(0, log.Count("Level: 1"));
    // Both checks are needed. If the schemas accepted the full document too, a valid answer would
    // say nothing about the reduction, so the template is shown to fail under the same loader that
    // accepts the answer.
    EXPECT_TRUE(OnFrame([&] { return GetXMLLoader()->IsValid(_bstr_t(u""), _bstr_t(text.c_str()), true); }));
    EXPECT_FALSE(OnFrame([&] {
        return GetXMLLoader()->IsValid(_bstr_t(u""), SampleDocument("reduction/InformationDocument.xml"), true);
    }));
}

// ---- IDtm functions and language ----

TEST_F(DocumentsTest, FunctionsAreListedAndUserInterfaceFunctionsAreNotInvoked)
{
    InitNewPersist();
    Environment();
    // The HRESULT is left unchecked in this state and the empty text alone counts as the refusal.
    // The device type and configuration steps that follow bring the DTM to a state where the same
    // request is answered.
    EXPECT_EQ("", OnFrame([&] {
                  BSTR text = nullptr;
                  Dtm().FunctionList().GetFunctions(SampleDocument("OperationPhase.xml"), &text);
                  return TakeUtf8(text);
              })); // NewEnabled: refused
    InitNewDeviceType();
    Config();
    LogTail log;
    const std::string functions = OnFrame([&] {
        BSTR text = nullptr;
        EXPECT_EQ(S_OK, Dtm().FunctionList().GetFunctions(SampleDocument("OperationPhase.xml"), &text));
        return TakeUtf8(text);
    });
    EXPECT_NE(std::string::npos, functions.find("functionId=\"3\"")) << functions;
    EXPECT_EQ(0, log.Count("Level: 1"));
    EXPECT_EQ(E_POINTER, OnFrame([&] { return Dtm().FunctionList().GetFunctions(_bstr_t(u""), nullptr); }));

    LogTail invoke;
    // Starts as VARIANT_TRUE so that the expected VARIANT_FALSE must have been written by the
    // call. The refused request must also raise no finished event for "invoke-1", since nothing
    // was started.
    VARIANT_BOOL result = VARIANT_TRUE;
    OnFrame([&] { Dtm().FunctionList().InvokeFunctionRequest(_bstr_t(u"invoke-1"), SampleDocument("FunctionCall.xml"), &result); });
    EXPECT_EQ(VARIANT_FALSE, result);
    EXPECT_EQ(1, invoke.Count("3 (is user interface!)"));
    EXPECT_EQ(0u, frame.Log().Count("IDtmEvents::OnInvokedFunctionFinished"));
}

TEST_F(DocumentsTest, LanguageChangesOnlyWhenTheIdDiffers)
{
    InitNewPersist();
    Environment();
    // Taken after the set-up, because bringing the DTM up may already raise this event. The later
    // checks compare against this number and not against zero.
    const std::size_t functionChanges = frame.Log().Count("IDtmEvents::OnFunctionChanged");
    VARIANT_BOOL result = VARIANT_FALSE;
    // 1033 is the language already in use. The request is reported as successful, yet neither the
    // device-specific hook nor the function-changed event follows.
    OnFrame([&] { Dtm()._SetLanguage(1033, &result); });
    EXPECT_EQ(VARIANT_TRUE, result);
    EXPECT_EQ(1, Dtm().CallCount("SetLanguage")); // only the one of Initialize
    EXPECT_EQ(functionChanges, frame.Log().Count("IDtmEvents::OnFunctionChanged"));

    OnFrame([&] { Dtm()._SetLanguage(1031, &result); });
    // The repeat is the point: two successful requests for 1031 must lead to one hook call and one
    // event, so the second is recognised as no change.
    OnFrame([&] { Dtm()._SetLanguage(1031, &result); });
    EXPECT_EQ(VARIANT_TRUE, result);
    EXPECT_EQ(1, Dtm().CallCount("SetLanguage:1031"));
    EXPECT_EQ("1031", Utf8(OnFrame([&] { return Dtm().Status().GetLanguageId(); })));
    EXPECT_EQ(functionChanges + 1, frame.Log().Count("IDtmEvents::OnFunctionChanged"));
}

// ---- IDtmParameter, IDtmChannel, IDtmActiveXInformation ----

TEST_F(DocumentsTest, ParameterDocumentIsRefusedBeforeConfigAndValidAfter)
{
    InitNewPersist();
    Environment();
    InitNewDeviceType();
    LogTail refused;
    EXPECT_EQ("", GetParameters());
    EXPECT_EQ(1, refused.Count("IDtmParameter [State:Running]"));
    EXPECT_EQ(1, refused.Count("Returned parameter document"));

    // This is the one step between the refused and the answered request, so it must be what makes
    // the parameter document available. The refusal above still logs a returned document, although
    // the text is empty.
    Config();
    LogTail log;
    const std::string document = GetParameters();
    EXPECT_NE(std::string::npos, document.find("KR70"));
    EXPECT_EQ(0, log.Count("Level: 1"));
    EXPECT_TRUE(OnFrame([&] { return GetXMLLoader()->IsValid(_bstr_t(u""), _bstr_t(document.c_str()), true); }));
}

TEST_F(DocumentsTest, SetParametersIsRefusedForAnObserverWithOneWarning)
{
    BringToConfigured("UserInformationObserver.xml");
    LogTail log;
    EXPECT_EQ(VARIANT_FALSE, SetParameters(ImportDocument({})));
    EXPECT_EQ(1, log.Count("SetParameters not accepted. (User level = observer)"));
    EXPECT_EQ(1, log.Count("Level: 2"));
    EXPECT_EQ(0, log.Count("Level: 1"));
    // The user level is checked before anything is touched: no lock is requested from the frame
    // and the device-specific hook is not reached. Documents rejected for their content do go
    // through a lock and unlock.
    EXPECT_EQ(0u, frame.Log().Count("IFdtContainer::LockDataSet"));
    EXPECT_EQ(0, Dtm().CallCount("SetParameters"));
}

TEST_F(DocumentsTest, SetParametersChecksTheExportedVariablesUnderALockOfItsOwn)
{
    Dtm().exportedVariables = {u"pressureValue", u"pressureUnits"};
    BringToConfigured();
    GetParameters(); // the DTM's own document as the frame last saw it
    SaveClean();

    // One row for each document sent in. The hookCalls member is the expected increase for that
    // row and not a running total, and errors is the exact list of messages the frame must
    // receive.
    struct Case
    {
        const char* name;
        _bstr_t document;
        bool changes;
        VARIANT_BOOL accepted;
        int hookCalls;
        std::vector<std::u16string> errors;
        const char* logged; // a text of the level-1 entry, or null for none
    };
    const std::u16string unknown = u"Error: Unknown exported variable detected in parameters document. Reject!";
    // The second row has two unknown names, "bogus" and "other", but expects a single message. The
    // apostrophe must end as an ordinary unknown name and not as some other failure. A foreign
    // namespace is logged without an error message to the frame.
    const Case cases[] = {
        {"all variables known, nothing changed", ImportDocument({"pressureUnits"}), false, VARIANT_TRUE, 1, {}, nullptr},
        {"one unknown among several", ImportDocument({"pressureUnits", "bogus", "other"}), false, VARIANT_FALSE, 0,
         {unknown}, "Unknown exported parameter detected in Parameter Document."},
        {"an apostrophe in a name", ImportDocument({"it's"}), false, VARIANT_FALSE, 0, {unknown},
         "Unknown exported parameter detected in Parameter Document."},
        {"another namespace",
         _bstr_t("<FDT xmlns='x-schema:DTMFunctionsSchema.xml'/>"), false, VARIANT_FALSE, 0, {}, "Invalid XML format"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // The frame's log is emptied for each row, but the DTM's call counter is not, hence the
        // difference taken from the count read here. After the first row the counter has risen by
        // 1 and must then stay put.
        frame.Log().Clear();
        const int hookCalls = Dtm().CallCount("SetParameters");
        Dtm().setParametersChanges = test.changes;
        LogTail log;
        EXPECT_EQ(test.accepted, SetParameters(test.document));
        EXPECT_EQ(test.hookCalls, Dtm().CallCount("SetParameters") - hookCalls);
        EXPECT_EQ(test.errors, ErrorMessages());
        // The exact list shows two things: the lock is given back for rejected documents as well,
        // and an accepted document that changes nothing leads to no save request.
        EXPECT_EQ((std::vector<std::string>{"IFdtContainer::LockDataSet", "IFdtContainer::UnlockDataSet"}),
                  FrameCalls("IFdtContainer::"));
        if (test.logged != nullptr)
        {
            EXPECT_EQ(1, log.Count("Level: 1"));
            EXPECT_EQ(1, log.Count(test.logged));
        }
        else
        {
            EXPECT_EQ(0, log.Count("Level: 1"));
        }
        EXPECT_EQ(0, OnFrame([&] { return Dtm().Status().GetDataSetState(); }));
    }
}

TEST_F(DocumentsTest, AcceptedChangeMarksTheDataSetAndAsksForASaveWhileLocked)
{
    Dtm().exportedVariables = {u"pressureValue"};
    BringToConfigured();
    GetParameters();
    SaveClean();
    testsupport::FakeControl control;
    OnFrame([&] {
        VARIANT_BOOL registered = VARIANT_FALSE;
        IUnknownPtr proxy = control.Get<IDtmActiveXControl>();
        Dtm().Part<IDTMBaseServices>()._RegisterActiveXControl(_bstr_t(u"KR70OnlineUI.UICtrl"), _bstr_t(u"invoke-1"), proxy.GetInterfacePtr(),
                                      VARIANT_FALSE, &registered);
    });
    // Clearing after the registration makes the first container call in the log the lock taken by
    // SetParameters.
    frame.Log().Clear();

    Dtm().setParametersChanges = true;
    EXPECT_EQ(VARIANT_TRUE, SetParameters(ImportDocument({})));
    EXPECT_EQ(1, Dtm().CallCount("SetParameters:PT-102"));
    EXPECT_EQ(1, OnFrame([&] { return Dtm().Status().GetDataSetState(); }));
    const std::vector<std::string> calls = FrameCalls("IFdtContainer::");
    // The size is asserted because the elements are read by index. Checking first, second and last
    // fixes the save request between lock and unlock, while further container calls in between are
    // tolerated.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ("IFdtContainer::LockDataSet", calls.front());
    EXPECT_EQ("IFdtContainer::SaveRequest", calls[1]);
    EXPECT_EQ("IFdtContainer::UnlockDataSet", calls.back());
    // The control is waited for instead of read at once, and the result is asserted before it is
    // dereferenced. The text must already report the modified state, matching the data set state
    // of 1.
    auto notification = control.WaitForNotification(1);
    ASSERT_TRUE(notification.has_value());
    EXPECT_NE(std::u16string::npos, notification->text.find(u"dataSetState='validModified'"));
    OnFrame([&] {
        VARIANT_BOOL unregistered = VARIANT_FALSE;
        Dtm().Part<IDTMBaseServices>()._UnregisterActiveXControl(_bstr_t(u"invoke-1"), VARIANT_FALSE, &unregistered);
    });
}

TEST_F(DocumentsTest, RefusalOfTheDeviceSpecificObjectIsToldToTheFrameAndTheLockGivenBack)
{
    Dtm().exportedVariables = {u"pressureValue"};
    BringToConfigured();
    GetParameters();
    SaveClean();
    frame.Log().Clear();
    // Makes the device-specific hook throw. The helper still expects S_OK, so the exception must
    // not surface as an error code; its description is appended to the message after a line break.
    Dtm().setParametersThrows = true;
    EXPECT_EQ(VARIANT_FALSE, SetParameters(ImportDocument({})));
    const std::vector<std::u16string> errors = ErrorMessages();
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(u"New parameter document is not accepted by user: \r\nItem was not found in the collection", errors[0]);
    EXPECT_EQ((std::vector<std::string>{"IFdtContainer::LockDataSet", "IFdtContainer::UnlockDataSet"}),
              FrameCalls("IFdtContainer::"));
}

TEST_F(DocumentsTest, ChannelsAndActiveXInformation)
{
    InitNewPersist();
    Environment();
    InitNewDeviceType();
    OnFrame([&] {
        IFdtChannelCollection* channels = nullptr;
        EXPECT_EQ(S_OK, Dtm().Part<IDtmChannel>().GetChannels(&channels));
        ASSERT_NE(nullptr, channels);
        // Starts at -1 so that the expected 0 must come from the call. A DTM without channels
        // still hands out a collection, just an empty one.
        LONG count = -1;
        EXPECT_EQ(S_OK, channels->Count(&count));
        EXPECT_EQ(0, count);
        channels->Release(); // the DTM keeps its own reference
        EXPECT_EQ(E_POINTER, Dtm().Part<IDtmChannel>().GetChannels(nullptr));

        // A channel object of the DTM, added to the dictionary and handed out.
        CDtmChannels& parts = Dtm().Part<IDtmChannel>();
        IFdtChannelPtr channel;
        parts.CreateChannel(channel, kChannelModeProcessValue, &parts, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, channel);
        parts.AddChannel(_bstr_t(u"Channel1"), channel);
        // The channel is given the id it is kept under.
        BSTR id = nullptr;
        EXPECT_EQ(S_OK, IChannelConfigurationPtr(channel)->GetChannelId(&id));
        EXPECT_EQ("Channel1", TakeUtf8(id));
        // This collection is fetched before the channels are removed and asked again afterwards.
        // Its count going from 1 to 0 shows that it reflects the DTM's current channels and is no
        // snapshot.
        IFdtChannelCollectionPtr again;
        EXPECT_EQ(S_OK, Dtm().Part<IDtmChannel>().GetChannels(&again));
        ASSERT_NE(nullptr, again);
        EXPECT_EQ(S_OK, again->Count(&count));
        EXPECT_EQ(1, count);
        parts.RemoveAllChannels();
        EXPECT_EQ(S_OK, again->Count(&count));
        EXPECT_EQ(0, count);
    });

    LogTail log;
    OnFrame([&] {
        BSTR text = nullptr;
        EXPECT_EQ(S_OK, Dtm().Part<IDtmActiveXInformation>().GetActiveXProgId(SampleDocument("FunctionCall.xml"), &text));
        EXPECT_EQ("KR70OnlineUI.UICtrl", TakeUtf8(text));
        // The control's class is not registered on this computer.
        EXPECT_EQ(S_OK, Dtm().Part<IDtmActiveXInformation>().GetActiveXGuid(SampleDocument("FunctionCall.xml"), &text));
        EXPECT_EQ("", TakeUtf8(text));
        std::string call = Utf8(SampleDocument("FunctionCall.xml"));
        // The 14 characters are the length of functionId="3" with its quotes. The changed request
        // names function 7, which the DTM does not list, and the answer is S_OK with an empty text
        // plus one log entry.
        call.replace(call.find("functionId=\"3\""), 14, "functionId=\"7\"");
        const _bstr_t unknownFunction(call.c_str());
        EXPECT_EQ(S_OK, Dtm().Part<IDtmActiveXInformation>().GetActiveXProgId(unknownFunction, &text));
        EXPECT_EQ("", TakeUtf8(text));
    });
    EXPECT_EQ(1, log.Count("The ActiveX ProgId is not valid"));
    EXPECT_EQ(1, log.Count("Function not found"));
}

// ---- IDtmInformation2, IDtm2::SetSystemGuiLabel, IFdtEvents ----

TEST_F(DocumentsTest, DeviceIdentificationRefusalsAreToldToTheFrame)
{
    InitNewPersist();
    Environment();
    Dtm().identificationDocument = SampleDocument("DeviceIdentification.xml");
    LogTail log;

    EXPECT_NE("", Identification(kHart));
    EXPECT_TRUE(ErrorMessages().empty());
    EXPECT_EQ(0, log.Count("Level: 1"));
    EXPECT_EQ(0, log.Count("Level: 2"));

    frame.Log().Clear();
    EXPECT_EQ("", Identification(u"00000000-0000-0000-0000-000000000001"));
    EXPECT_EQ((std::vector<std::u16string>{u"Protocol is not supported"}), ErrorMessages());

    // The bus category is compared without regard to case.
    frame.Log().Clear();
    EXPECT_NE("", Identification(u"036d1498-387b-11d4-86e1-00e0987270b9"));
    // Other messages are tolerated here on purpose; the loop rules out just the protocol refusal,
    // which is what a case-sensitive comparison would produce.
    for (const std::u16string& message : ErrorMessages())
        EXPECT_NE(u"Protocol is not supported", message);

    frame.Log().Clear();
    Dtm().supportDeviceType = false;
    EXPECT_EQ("", Identification(kHart));
    EXPECT_EQ((std::vector<std::u16string>{u"Device type not supported"}), ErrorMessages());
    // Set back because the next step needs the device type accepted; otherwise the request would
    // be refused before its document is looked at.
    Dtm().supportDeviceType = true;

    // A document that does not validate is returned all the same.
    frame.Log().Clear();
    Dtm().identificationDocument = _bstr_t(u"<FDT xmlns='x-schema:DTMIdentSchema.xml'><Wrong/></FDT>");
    LogTail invalid;
    EXPECT_EQ("<FDT xmlns='x-schema:DTMIdentSchema.xml'><Wrong/></FDT>", Identification(kHart));
    EXPECT_EQ((std::vector<std::u16string>{u"Invalid XML format"}), ErrorMessages());
    EXPECT_GE(invalid.Count("Level: 2"), 1);
}

TEST(DeviceIdentificationTest, MissingProtocolSchemaFolderIsToldAndTheDocumentReturned)
{
    // Has a frame of its own instead of the fixture, since the schema folder must be cut down.
    // With just the two general schemas copied in, the lookup of a protocol-specific schema finds
    // nothing.
    testsupport::TempFolder schemas("kr70-no-protocol-schemas");
    for (const char* name : {"DTMIdentSchema.xml", "FDTDataTypesSchema.xml"})
        std::filesystem::copy_file(SourcePath("tools/schemas/FDT1.2.1/") + name, schemas.Path() / name);
    testsupport::FakeFrame frame(testsupport::ToUtf16(schemas.Path().string()));
    TestDtmObject* object = frame.Run([] { return CreateTestDtmObject(false); });
    ASSERT_NE(nullptr, object);
    object->Object().identificationDocument = SampleDocument("DeviceIdentification.xml");
    const std::string answer = frame.Run([&] {
        object->Object().Part<IPersistStreamInit>().InitNew();
        VARIANT_BOOL result = VARIANT_FALSE;
        frame.Container()->AddRef();
        object->Object()._Environment(_bstr_t(u"Node"), frame.Container(), &result);
        BSTR text = nullptr;
        object->Object().Part<IDtmInformation2>().GetDeviceIdentificationInformation(SampleDocument("DeviceType.xml"),
                                                          _bstr_t(u"036D1498-387B-11D4-86E1-00E0987270B9"), &text);
        return TakeUtf8(text);
    });
    EXPECT_NE(std::string::npos, answer.find("HARTIdentification"));
    auto message = frame.Log().Last("IDtmEvents::OnErrorMessage");
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(u"Protocol specific schema not found", message->Text(1));
    frame.Run([&] { object->Release(); });
    // The loader is reached through a free function and is not owned by this test. It is reset so
    // that later tests do not work with the temporary folder, which is gone by then.
    GetXMLLoader()->Reset();
}

TEST_F(DocumentsTest, FrameEventsAreTakenInEveryStateAndTheLabelOnlyWhenAllowed)
{
    for (DTMState state : {DTMState_Up, DTMState_Online, DTMState_Zombie})
    {
        OnFrame([&] { Dtm().Status().SetState(state, true, _bstr_t(u"")); });
        EXPECT_EQ(S_OK, OnFrame([&] { return Dtm().Part<IFdtEvents>().OnParameterChanged(_bstr_t(u"Node"), _bstr_t(u"")); }));
        EXPECT_EQ(S_OK, OnFrame([&] { return Dtm().Part<IFdtEvents>().OnChildParameterChanged(_bstr_t(u"Child")); }));
        // Taking an event must not move the state machine. The count of 3 after the loop is one
        // forwarded child event for each of the three states, Zombie included.
        EXPECT_EQ(state, State());
    }
    EXPECT_EQ(3, Dtm().CallCount("OnChildParameterChanged:Child"));

    OnFrame([&] { Dtm().Status().SetState(DTMState_Configured, true, _bstr_t(u"")); });
    VARIANT_BOOL result = VARIANT_FALSE;
    OnFrame([&] { Dtm()._SetSystemGuiLabel(_bstr_t(u"Pump 7"), &result); });
    EXPECT_EQ(VARIANT_TRUE, result);
    EXPECT_EQ("Pump 7", Utf8(OnFrame([&] { return Dtm().Status().GetSystemGuiLabel(); })));
    EXPECT_EQ(E_POINTER, OnFrame([&] { return Dtm()._SetSystemGuiLabel(_bstr_t(u"X"), nullptr); }));
}
