// The DTM's parameter document: refreshed from the DTM (tag, storage and
// data-set state, device type, channel references, bus information) and
// read and edited as somebody else's document, including frame texts with
// missing attributes and awkward characters.
#include "FunctionsTestSupport.h"

#include "Dtm/Functions/DTMParameterDocumentImpl.h"
#include "Framework/LanguageSupportImpl.h"
#include "Framework/Threading/ThreadContext.h"
#include "Framework/XMLLoaderImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace fntest;

namespace
{
// Bus category id that the channel reference test expects from the category in Protocols.xml.
constexpr const char16_t* kHart = u"036D1498-387B-11D4-86E1-00E0987270B9";

_bstr_t ProtocolsText()
{
    return ReadText(SourcePath("tests/data/fdt/Protocols.xml"));
}

std::u16string Protocols()
{
    // The named variable keeps the buffer alive while the string copies from it.
    const _bstr_t text = ProtocolsText();
    return std::u16string(static_cast<const WCHAR*>(text));
}

LONG Count(CDTMParameterDocumentImpl& document, const char16_t* xpath)
{
    return document.GetDocument()->selectNodes(xpath)->Getlength();
}

std::string NodeText(CDTMParameterDocumentImpl& document, const char16_t* xpath)
{
    IXMLDOMNodePtr node = document.GetDocument()->selectSingleNode(xpath);
    // A missing node becomes a readable text, so a failed lookup shows up as a failed comparison
    // instead of a call on a null pointer.
    return node == nullptr ? std::string("<none>") : Canonical(node);
}

// Returns the ids in document order with duplicates kept. The query asks for references directly
// below fdt:ChannelReferences, so those listed under InternalTopology are not counted.
std::vector<std::string> References(CDTMParameterDocumentImpl& document)
{
    std::vector<std::string> ids;
    IXMLDOMNodeListPtr references = document.GetDocument()->selectNodes(u"//fdt:ChannelReferences/fdt:ChannelReference");
    for (LONG i = 0; i < references->Getlength(); ++i)
        ids.push_back(Utf8(IXMLDOMElementPtr(references->Getitem(i))->getAttribute(u"idref")));
    return ids;
}

class ParameterDocument : public CleanGlobals
{
protected:
    // Declared before the document, and so destroyed after it, because the document is initialized
    // with a pointer to this provider and goes back to it at each refresh.
    FakeProvider m_provider;
    CDTMParameterDocumentImpl m_document;
};
} // namespace

TEST_F(ParameterDocument, RefreshWritesTheGoldenDocumentThatValidatesForAnFdt121Frame)
{
    // Has to come before the Validate call at the end, which checks against the schema set chosen
    // here.
    UseSchemaSet("FDT1.2.1");
    m_provider.status.dataSetState = 3;
    m_provider.status.fdt121 = true;
    m_provider.status.modifiedInDevice = true;
    // The two channels cover both shapes of a reference: the first describes itself with modes and
    // protocols, the second offers no IChannelConfiguration and can give only its id.
    m_provider.dictionary = FakeDictionary::Create(
        {FakeChannel::Create(u"KR70/pressureValue_Id", true, 4, Protocols()), FakeChannel::Create(u"loopCurrent_Id", false)});
    // The hook below captures this object by reference, so the refresh must run while it is in
    // scope.
    FakeBusInformation slaveAddress(u"3");
    m_provider.callback.fillParameterDocument = [&](CDTMParameterDocumentImpl& document) {
        document.SetBusInformation(&slaveAddress);
    };

    m_document.Initialize(&m_provider, _bstr_t(u""));
    LogTail log;
    const _bstr_t text = m_document.GetParameters();

    EXPECT_EQ(Canonical(text), Canonical(ReadText(FixturePath("ParameterDocument.xml"))));
    const auto entries = log.Entries();
    // The refresh must log its filling of the template exactly once. The position is matched by
    // substring, so whatever surrounds the method name in it does not matter.
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const LogEntry& entry) {
                                return entry.level == 5 &&
                                       entry.position.find("CDTMParameterDocumentImpl::FillTemplate") != std::string::npos;
                            }),
              1)
        << log.Text();
    // Validation gets the text as GetParameters returned it, not the canonical form compared
    // above, since that raw text is what a frame would receive.
    EXPECT_NO_THROW(GetXMLLoader()->Validate(u"test", text, true));
}

TEST_F(ParameterDocument, BuiltInTemplateIsTheEmptyDocument)
{
    m_document.Initialize(nullptr, _bstr_t());
    EXPECT_EQ(Canonical(m_document.GetXML()),
              Canonical(_bstr_t(u"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
                                u"fdt:storageState='persistent' fdt:dataSetState='default'><fdt:DtmDeviceType/>"
                                u"<DtmDevice fdt:tag=''/></FDT>")));
    // Without a data provider nothing is refreshed.
    EXPECT_EQ(Utf8(m_document.GetParameters()), Utf8(m_document.GetXML()));
}

TEST_F(ParameterDocument, OwnDocumentsFromTheBuiltInTemplateHoldItsTextInEveryLanguage)
{
    // The DTM's own documents of objects in two languages, each made from
    // the built-in template, hold the text the template loaded without
    // provider writes, and each refreshes from it on its own.
    const _bstr_t languages(
        u"<root><languages><language lcid='1033' code='en'/><language lcid='1031' code='de'/></languages></root>");
    // Loaded without a provider, this document gives the reference text that each provider-backed
    // document below must match before its first refresh.
    CDTMParameterDocumentImpl plain;
    plain.Initialize(nullptr, _bstr_t());
    const std::string expected = Utf8(plain.GetXML());
    // The first language comes round again after the second, so a text kept from the other
    // language would be noticed as well.
    for (const char16_t* language : {u"1033", u"1031", u"1033"})
    {
        auto table = std::make_shared<CLanguageSupportImpl>();
        table->SetLanguageFromString(languages, language, false);
        // Lives for one pass of the loop. The document is declared after it and is therefore
        // destroyed while the scope is still active.
        const Threading::CThreadContextScope scope(table);
        CDTMParameterDocumentImpl own;
        own.Initialize(&m_provider, _bstr_t());
        EXPECT_EQ(Utf8(own.GetXML()), expected);
        const std::string refreshed = Utf8(own.GetParameters());
        // The tag is not set in this test, so the value comes from the callback stub's default.
        // Finding it shows that the refresh wrote into this document and not merely returned the
        // template, whose tag is empty.
        EXPECT_NE(refreshed.find("fdt:tag=\"PT-101\""), std::string::npos) << refreshed;
    }
}

// Checks how the provider's state turns into root attributes. The dirty flag selects transient or
// persistent, the data-set state selects one of four names, and modifiedInDevice is written as 0
// or 1 only when the status reports FDT 1.2.1.
TEST_F(ParameterDocument, RefreshWritesStorageStateDataSetStateAndModifiedInDeviceForTheFrameVersion)
{
    struct Case
    {
        bool dirty;
        LONG dataSetState;
        bool fdt121;
        bool modified;
        const char* storageState;
        const char* dataSetText;
        const char* modifiedInDevice; // "" when the attribute must be absent
    };
    // The order of the rows matters because they share one document. The first two expect no
    // modifiedInDevice and must run before a row with fdt121 set writes it; the last expects the 1
    // left by the row before it, although its own modified flag is false.
    const Case cases[] = {
        {false, 0, false, false, "persistent", "default", ""},
        {true, 1, false, true, "transient", "validModified", ""},
        {false, 2, true, false, "persistent", "invalidModified", "0"},
        {true, 3, true, true, "transient", "allDataLoaded", "1"},
        {false, 7, true, true, "persistent", "default", "1"},
        // An FDT 1.2 refresh neither writes nor removes the attribute.
        {false, 0, false, false, "persistent", "default", "1"},
    };
    m_document.Initialize(&m_provider, _bstr_t(u""));
    for (const Case& c : cases)
    {
        // One document refreshed again and again, as the DTM's own one is.
        m_provider.dirty = c.dirty;
        m_provider.status.dataSetState = c.dataSetState;
        m_provider.status.fdt121 = c.fdt121;
        m_provider.status.modifiedInDevice = c.modified;
        m_document.GetParameters();
        // Fetched anew in each pass, because the document keeps itself as text between refreshes
        // and an element from an earlier pass need not belong to the current tree.
        IXMLDOMElementPtr root = m_document.GetDocument()->GetdocumentElement();
        EXPECT_EQ(Utf8(_bstr_t(root->getAttribute(u"fdt:storageState"))), c.storageState);
        EXPECT_EQ(Utf8(_bstr_t(root->getAttribute(u"fdt:dataSetState"))), c.dataSetText);
        // A missing attribute arrives as VT_NULL and is mapped to the empty text that the table
        // uses for absent, which keeps it apart from a written 0.
        const _variant_t modified = root->getAttribute(u"fdt:modifiedInDevice");
        EXPECT_EQ(modified.vt == VT_NULL ? std::string() : Utf8(_bstr_t(modified)), c.modifiedInDevice)
            << "data-set state " << c.dataSetState;
        // Reading maps the name back to its number. States 0 to 3 survive the round trip, while 7
        // has no name, is written as default and therefore reads back as 0.
        EXPECT_EQ(m_document.GetDataSetState(), c.dataSetState <= 3 ? c.dataSetState : 0);
    }
}

TEST_F(ParameterDocument, RefreshesRebuildDeviceTypeAndChannelReferencesInsteadOfAddingThem)
{
    m_provider.dictionary = FakeDictionary::Create({FakeChannel::Create(u"a_Id", false)});
    m_document.Initialize(&m_provider, _bstr_t(u""));
    // Refreshed twice on purpose: if the second pass appended instead of rebuilding, the counts
    // below would be 2.
    m_document.GetParameters();
    m_document.GetParameters();

    EXPECT_EQ(Count(m_document, u"//fdt:DtmDeviceType"), 1);
    // Position is checked as well as number, since a rebuilt element added at the end would still
    // be counted once. The device type must stay the first child of the root, and the references
    // the first child of DtmDevice.
    EXPECT_EQ(Utf8(m_document.GetDocument()->GetdocumentElement()->GetfirstChild()->GetnodeName()), "fdt:DtmDeviceType");
    EXPECT_EQ(Count(m_document, u"//fdt:ChannelReferences"), 1);
    EXPECT_EQ(Utf8(m_document.GetDocument()->selectSingleNode(u"//DtmDevice")->GetfirstChild()->GetnodeName()),
              "fdt:ChannelReferences");
    EXPECT_EQ(References(m_document), std::vector<std::string>{"a_Id"});

    // Channels gone: no references element at all, also with no dictionary.
    m_provider.dictionary = FakeDictionary::Create({});
    // The previous refresh left a references element behind, so this one has to remove it and not
    // just skip writing a new one.
    m_document.GetParameters();
    EXPECT_EQ(Count(m_document, u"//fdt:ChannelReferences"), 0);
    m_provider.dictionary = nullptr;
    m_document.GetParameters();
    EXPECT_EQ(Count(m_document, u"//fdt:ChannelReferences"), 0);
}

// Follows one channel at a time into its reference. The idref is the part of the path after the
// last slash, so x/y/ch_Id and /ch_Id both give ch_Id. ChannelInformation appears only if the
// channel offers IChannelConfiguration and a protocols text; without that text even its modes are
// left out.
TEST_F(ParameterDocument, ChannelReferenceDescribesTheChannelAsFarAsTheChannelDescribesItself)
{
    // An empty category list: the reference is expected to drop the BusCategories element but
    // still write the modes.
    const std::u16string noCategory =
        u"<FDT xmlns='x-schema:DTMProtocolsSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:BusCategories/></FDT>";
    // The second category has no id and is expected to stay in the list with an empty busCategory,
    // not to be skipped.
    const std::u16string twoCategories =
        u"<FDT xmlns='x-schema:DTMProtocolsSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:BusCategories>"
        u"<fdt:BusCategory busCategory='A'/><fdt:BusCategory/></fdt:BusCategories></FDT>";
    struct Case
    {
        const char* name;
        IFdtChannelPtr channel;
        std::string reference;
    };
    const std::string hart = Utf8(_bstr_t(kHart));
    // Modes are a bit mask. The value 7 sets all three known bits and gives three entries; 8 | 2
    // is 10, of which bit 2 gives moduleSlot and bit 8 is ignored. With modes 0 the ChannelModes
    // element is still written, but empty.
    const Case cases[] = {
        {"all modes, one category", FakeChannel::Create(u"x/y/ch_Id", true, 7, Protocols()),
         "<fdt:ChannelReference idref=\"ch_Id\"><fdt:ChannelInformation><fdt:BusCategories>"
         "<fdt:BusCategory busCategory=\"" + hart + "\"></fdt:BusCategory>\n</fdt:BusCategories>\n<fdt:ChannelModes>"
         "<fdt:ChannelMode channelMode=\"communication\"></fdt:ChannelMode>\n"
         "<fdt:ChannelMode channelMode=\"moduleSlot\"></fdt:ChannelMode>\n"
         "<fdt:ChannelMode channelMode=\"processValue\"></fdt:ChannelMode>\n</fdt:ChannelModes>\n"
         "</fdt:ChannelInformation>\n</fdt:ChannelReference>\n"},
        {"no category, unknown mode bits", FakeChannel::Create(u"ch_Id", true, 8 | 2, noCategory),
         "<fdt:ChannelReference idref=\"ch_Id\"><fdt:ChannelInformation><fdt:ChannelModes>"
         "<fdt:ChannelMode channelMode=\"moduleSlot\"></fdt:ChannelMode>\n</fdt:ChannelModes>\n"
         "</fdt:ChannelInformation>\n</fdt:ChannelReference>\n"},
        {"modes 0, category without id", FakeChannel::Create(u"ch_Id", true, 0, twoCategories),
         "<fdt:ChannelReference idref=\"ch_Id\"><fdt:ChannelInformation><fdt:BusCategories>"
         "<fdt:BusCategory busCategory=\"A\"></fdt:BusCategory>\n<fdt:BusCategory busCategory=\"\"></fdt:BusCategory>\n"
         "</fdt:BusCategories>\n<fdt:ChannelModes></fdt:ChannelModes>\n</fdt:ChannelInformation>\n"
         "</fdt:ChannelReference>\n"},
        {"no protocols", FakeChannel::Create(u"/ch_Id", true, 4, u""),
         "<fdt:ChannelReference idref=\"ch_Id\"></fdt:ChannelReference>\n"},
        // A channel object without any protocol answers "not initialized" and no text.
        {"no protocols, not initialized", FakeChannel::Create(u"/ch_Id", true, 4, u"", static_cast<HRESULT>(0x80040210u)),
         "<fdt:ChannelReference idref=\"ch_Id\"></fdt:ChannelReference>\n"},
        {"no configuration", FakeChannel::Create(u"ch_Id", false),
         "<fdt:ChannelReference idref=\"ch_Id\"></fdt:ChannelReference>\n"},
    };
    for (const Case& c : cases)
    {
        m_provider.dictionary = FakeDictionary::Create({c.channel});
        // Initializing again for each case starts from a fresh template, so a reference cannot
        // carry over from the case before.
        m_document.Initialize(&m_provider, _bstr_t(u""));
        m_document.GetParameters();
        EXPECT_EQ(NodeText(m_document, u"//fdt:ChannelReference"), c.reference) << c.name;
    }
}

// With an InternalTopology element, a channel is added only if no reference in the document has
// its id yet. Without one, the refresh lists each channel it gets from the dictionary, duplicates
// included. In both cases a position without a channel is passed over.
TEST_F(ParameterDocument, InternalTopologyKeepsAlreadyReferencedChannelsOutComparingIdsAsText)
{
    // Ids with apostrophes and brackets never reach a query.
    const _bstr_t withTopology(
        u"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
        u"fdt:storageState='persistent' fdt:dataSetState='default'><fdt:DtmDeviceType/><DtmDevice fdt:tag=''/>"
        u"<InternalTopology><fdt:ChannelReference idref='pv_Id'/><fdt:ChannelReference idref=\"o'brien\"/>"
        u"</InternalTopology></FDT>");
    // The path dev/o'brien is cut to o'brien before it is compared with the topology. The null
    // entry makes FakeDictionary::Item fail for that position, and the refresh has to carry on
    // with the channels after it.
    m_provider.dictionary = FakeDictionary::Create(
        {FakeChannel::Create(u"pv_Id", false), FakeChannel::Create(u"dev/o'brien", false),
         FakeChannel::Create(u"dup", false), nullptr, FakeChannel::Create(u"dup", false),
         FakeChannel::Create(u"it's']|*[1", false)});

    m_document.Initialize(&m_provider, withTopology);
    ASSERT_NO_THROW(m_document.GetParameters());
    // pv_Id and o'brien are already in the topology and stay out. The first dup is added and then
    // counts as referenced, so the second one is dropped.
    EXPECT_EQ(References(m_document), (std::vector<std::string>{"dup", "it's']|*[1"}));

    m_document.Initialize(&m_provider, _bstr_t(u""));
    m_document.GetParameters();
    // The same dictionary with a document that has no topology: all five channels appear, dup
    // twice, and only the null entry is missing.
    EXPECT_EQ(References(m_document), (std::vector<std::string>{"pv_Id", "o'brien", "dup", "dup", "it's']|*[1"}));
}

TEST_F(ParameterDocument, BusInformationGoesAfterTheChannelReferencesAndReplacesThePreviousOne)
{
    struct Case
    {
        const char* name;
        const char16_t* device;
        const char* children; // node names of DtmDevice's children afterwards
    };
    // Each row gives the children of DtmDevice before the call and the names expected after it.
    // BusInformation goes directly behind the references, or to the front if there are none, and
    // so always ahead of ExportedVariables.
    const Case cases[] = {
        {"between references and exported variables",
         u"<fdt:ChannelReferences/><ExportedVariables/>", "fdt:ChannelReferences BusInformation ExportedVariables"},
        {"first child without references", u"<ExportedVariables/>", "BusInformation ExportedVariables"},
        {"empty device", u"", "BusInformation"},
        {"replaces the previous one", u"<fdt:ChannelReferences/><BusInformation><UserDefinedBus/></BusInformation>",
         "fdt:ChannelReferences BusInformation"},
    };
    for (const Case& c : cases)
    {
        m_document.Initialize(nullptr, _bstr_t(u"<FDT xmlns='x-schema:DTMParameterSchema.xml' "
                                               u"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:DtmDeviceType/>"
                                               u"<DtmDevice fdt:tag='t'>") +
                                           _bstr_t(c.device) + _bstr_t(u"</DtmDevice></FDT>"));
        FakeBusInformation busInformation(u"5");
        m_document.SetBusInformation(&busInformation);
        std::string children;
        // Walks the siblings and joins their names with blanks, so one comparison covers order,
        // number and leftovers.
        for (IXMLDOMNodePtr child = m_document.GetDocument()->selectSingleNode(u"//DtmDevice")->GetfirstChild();
             child != nullptr; child = child->GetnextSibling())
            children += (children.empty() ? "" : " ") + Utf8(child->GetnodeName());
        EXPECT_EQ(children, c.children) << c.name;
        // In the replacing case a surviving UserDefinedBus child would be found here first, so
        // this also shows that the old content is gone.
        EXPECT_EQ(NodeText(m_document, u"//BusInformation/*"), "<SlaveAddress slaveAddress=\"5\"></SlaveAddress>\n")
            << c.name;
    }

    FakeBusInformation reader;
    // Reads from the document of the last case. The reader is handed the XML of the whole
    // document, not just the BusInformation element, and has to find its part itself.
    m_document.ReadBusInformation(&reader);
    ASSERT_EQ(reader.parsed.size(), 1u);
    EXPECT_EQ(reader.parsed[0], Utf8(m_document.GetXML()));
}

TEST_F(ParameterDocument, WithoutDocumentEachOperationFailsOrAnswersAsItsHelpersDo)
{
    // A load that fails leaves no document behind.
    const CBaseException loadFailure = CatchBaseException([&] { m_document.Initialize(&m_provider, _bstr_t(u"<FDT>")); });
    EXPECT_EQ(loadFailure.GetErrorCode(), 526);
    EXPECT_EQ(m_document.GetDocument(), nullptr);

    const CBaseException refresh = CatchBaseException([&] { m_document.GetParameters(); });
    EXPECT_EQ(refresh.GetErrorCode(), 528);
    EXPECT_EQ(Utf8(refresh.GetDescription()), "");
    EXPECT_NE(Utf8(refresh.GetPosition()).find("CDTMParameterDocumentImpl::GetParameters"), std::string::npos);

    // Without a document the operations differ, and callers may depend on each form: these four
    // throw error 551, SetTag and SetDataSetState silently do nothing, HasExportedVariables and
    // SetBusInformation raise E_POINTER, and ReadBusInformation still calls Parse once.
    EXPECT_EQ(CatchBaseException([&] { m_document.GetTag(); }).GetErrorCode(), 551);
    EXPECT_EQ(CatchBaseException([&] { m_document.GetDataSetState(); }).GetErrorCode(), 551);
    EXPECT_EQ(CatchBaseException([&] { m_document.IsModifiedInDevice(); }).GetErrorCode(), 551);
    EXPECT_EQ(CatchBaseException([&] { m_document.SetModifiedInDevice(true); }).GetErrorCode(), 551);
    EXPECT_NO_THROW(m_document.SetTag(u"t"));
    EXPECT_NO_THROW(m_document.SetDataSetState(1));
    EXPECT_EQ(ComErrorOf([&] { m_document.HasExportedVariables(); }), E_POINTER);
    FakeBusInformation busInformation;
    EXPECT_EQ(ComErrorOf([&] { m_document.SetBusInformation(&busInformation); }), E_POINTER);
    m_document.ReadBusInformation(&busInformation);
    EXPECT_EQ(busInformation.parsed, std::vector<std::string>{""});
    EXPECT_EQ(Utf8(m_document.GetXML()), "");

    // Without DtmDevice a reference (or the bus information) has nowhere to go.
    m_provider.dictionary = FakeDictionary::Create({FakeChannel::Create(u"a", false)});
    // This text loads, unlike the one above, so the errors that follow come from the missing
    // element and not from a missing document.
    m_document.Initialize(&m_provider, _bstr_t(u"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml' fdt:storageState=''/>"));
    const CBaseException noFdtChild = CatchBaseException([&] { m_document.GetParameters(); });
    EXPECT_EQ(noFdtChild.GetErrorCode(), 549);
    EXPECT_EQ(ComErrorOf([&] { m_document.SetBusInformation(&busInformation); }), E_POINTER);
}

TEST_F(ParameterDocument, FrameDocumentsAreReadAsTheyAreWithoutTranslation)
{
    // Registered so that a translation would be visible: if the reader replaced {x}, the first
    // case would return this text instead of the braces.
    GetLanguageSupport()->SetText(u"x", u"translated");
    struct Case
    {
        const char* name;
        const char16_t* root;   // attributes of FDT
        const char16_t* device; // attributes of DtmDevice
        const char* tag;
        int dataSetState;
        bool modified;
    };
    // Values are read strictly. The data-set state is compared with its letter case, so
    // validmodified counts as unknown and gives 0, the same as a missing attribute. Both true and
    // 1 mean modified. Entities in the tag are decoded, and a lone brace stays as it is.
    const Case cases[] = {
        {"braces", u"fdt:dataSetState='validModified' fdt:modifiedInDevice='true'", u"fdt:tag='{x}'", "{x}", 1, true},
        {"quotes and markup", u"fdt:dataSetState='allDataLoaded' fdt:modifiedInDevice='1'",
         u"fdt:tag=\"it's &lt;b&gt; &amp; {\"", "it's <b> & {", 3, true},
        {"missing attributes", u"", u"", "", 0, false},
        {"wrong letter case", u"fdt:dataSetState='validmodified' fdt:modifiedInDevice='0'", u"fdt:tag='T'", "T", 0,
         false},
    };
    for (const Case& c : cases)
    {
        CDTMParameterDocumentImpl frameDocument;
        // Loaded without a provider, as a document that belongs to somebody else; this is what
        // keeps its texts from being translated.
        frameDocument.Initialize(nullptr, _bstr_t(u"<FDT xmlns='x-schema:DTMParameterSchema.xml' "
                                                  u"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' ") +
                                              _bstr_t(c.root) + _bstr_t(u"><fdt:DtmDeviceType/><DtmDevice ") +
                                              _bstr_t(c.device) + _bstr_t(u"/></FDT>"));
        EXPECT_EQ(Utf8(frameDocument.GetTag()), c.tag) << c.name;
        EXPECT_EQ(frameDocument.GetDataSetState(), c.dataSetState) << c.name;
        EXPECT_EQ(frameDocument.IsModifiedInDevice(), c.modified) << c.name;
        EXPECT_FALSE(frameDocument.HasExportedVariables()) << c.name;
    }

    CDTMParameterDocumentImpl notABoolean;
    notABoolean.Initialize(nullptr, _bstr_t(u"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml' fdt:modifiedInDevice='yes'/>"));
    // A missing attribute reads as false, but a present one that is no boolean throws instead of
    // being taken for false.
    EXPECT_THROW(notABoolean.IsModifiedInDevice(), std::runtime_error);

    // A document in another namespace is no parameter document to this reader.
    CDTMParameterDocumentImpl otherNamespace;
    // The namespace address is the one the cases above use as their default; only the p prefix on
    // the names differs. That is enough for the lookups to miss, and they then answer as if the
    // elements were absent.
    otherNamespace.Initialize(nullptr, _bstr_t(u"<p:FDT xmlns:p='x-schema:DTMParameterSchema.xml'><p:DtmDevice>"
                                               u"<p:ExportedVariables/></p:DtmDevice></p:FDT>"));
    EXPECT_FALSE(otherNamespace.HasExportedVariables());
    EXPECT_EQ(Utf8(otherNamespace.GetTag()), "");
}

// Separates the two sources of the tag. Placeholders in the template are translated while it is
// loaded with a provider, whereas the tag from the callback is data and must keep its braces,
// quotes and markup characters.
TEST_F(ParameterDocument, OwnTemplateIsTranslatedButTheDtmTagIsWrittenAsItIs)
{
    GetLanguageSupport()->SetText(u"x", u"translated");
    GetLanguageSupport()->SetText(u"TAG", u"from the template");
    // Combines a placeholder that has a registered text with both kinds of quote, an opening angle
    // bracket and an ampersand, so translation and escaping are tested together.
    m_provider.callback.tag = u"{x}'<&\"";
    m_document.Initialize(&m_provider, _bstr_t(u"<FDT xmlns='x-schema:DTMParameterSchema.xml' "
                                               u"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' fdt:storageState='' "
                                               u"fdt:dataSetState=''><fdt:DtmDeviceType/><DtmDevice fdt:tag='{TAG}'/></FDT>"));
    // Read before the first refresh, since the refresh replaces the template's tag with the
    // callback's.
    EXPECT_EQ(Utf8(m_document.GetTag()), "from the template");

    const _bstr_t text = m_document.GetParameters();
    EXPECT_EQ(Utf8(m_document.GetTag()), "{x}'<&\"");
    CDTMParameterDocumentImpl reread;
    // Parsing the returned text in a second document shows that the special characters were
    // escaped properly. No provider is passed, so {x} is not translated on the way back in.
    reread.Initialize(nullptr, text);
    EXPECT_EQ(Utf8(reread.GetTag()), "{x}'<&\"");
}

TEST_F(ParameterDocument, TheOwnDocumentKeptAsTextBetweenRefreshesAnswersAsItsParsedSelfAndKeepsItsContent)
{
    // The DTM's own document from a template with content no refresh
    // writes: between refreshes it is kept as text, and each refresh, read
    // and change meets the document as the last one left it.
    m_provider.status.dataSetState = 1;
    m_document.Initialize(&m_provider,
                          _bstr_t(u"<FDT xmlns='x-schema:DTMParameterSchema.xml' "
                                  u"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' fdt:dataSetState='default'>"
                                  u"<fdt:DtmDeviceType/><DtmDevice fdt:tag='t'><Kept note='a &amp; b'/></DtmDevice></FDT>"));
    EXPECT_EQ(m_document.GetDataSetState(), 0);
    const std::string first = Utf8(m_document.GetParameters());
    // Kept is an element no refresh knows. Its ampersand must come out escaped exactly once,
    // however often the text is parsed and written again.
    EXPECT_NE(first.find("<Kept note=\"a &amp; b\"/>"), std::string::npos) << first;
    EXPECT_EQ(Utf8(m_document.GetXML()), first);
    // Nothing in the provider has changed, so the repeated refresh must return the very same text;
    // a duplicated element or a second escaping would show here.
    EXPECT_EQ(Utf8(m_document.GetParameters()), first); // refreshed again from the text
    EXPECT_EQ(m_document.GetDataSetState(), 1);

    // Changes the document between two refreshes. The setter has to work on the current content,
    // and the next refresh has to start from the changed document and not from an earlier text.
    m_document.SetModifiedInDevice(true);
    const std::string second = Utf8(m_document.GetParameters());
    EXPECT_NE(second.find("fdt:modifiedInDevice=\"1\""), std::string::npos) << second;
    EXPECT_TRUE(m_document.IsModifiedInDevice());
    // The canonical form shows the decoded value, hence the plain ampersand here and the escaped
    // one in the serialized text above.
    EXPECT_EQ(NodeText(m_document, u"//Kept"), "<Kept note=\"a & b\"></Kept>\n");
    // The two reads in between must leave the content alone, so a further refresh still gives the
    // same text.
    EXPECT_EQ(Utf8(m_document.GetParameters()), second);
}
