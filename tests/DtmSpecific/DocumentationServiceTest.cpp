// The documentation service on the transmitter's memories: documents built
// from the controls' layouts (the real menu trees, and small layouts that show
// the nesting, the view lookup and the value formats), the re-read of outdated
// online values from the simulated transmitter before printing, user
// documentation texts, sections and print requests.
#include "TransmitterModelFixture.h"
#include "TransmitterRoad.h"

#include "DeviceModel/Services/DocumentedParameters.h"
#include "DeviceModel/Parameters/EnumParameters.h"
#include "DeviceModel/UI/MenuBuilder.h"
#include "DeviceModel/Parameters/ParameterFactory.h"
#include "DeviceModel/Parameters/PrimitiveParameter.h"
#include "DtmSpecific/MenuInitializer.h"
#include "Dtm/DeviceModel/ICommunication.h"
#include "Dtm/DeviceModel/IDtmDocuments.h"
#include "Dtm/DeviceModel/IUIService.h"
#include "Dtm/Documents/DeviceType.h"
#include "Dtm/Functions/FunctionManager.h"
#include "Dtm/DeviceModel/UserInfo.h"
#include "Dtm/Print/DocumentationService.h"
#include "Framework/BaseException.h"
#include "Framework/LanguageSupport.h"
#include "support/DtmContractStubs.h"
#include "support/InertNotification.h"
#include "support/TestFiles.h"
#include "../DeviceModel/UI/UIServiceDoubles.h"
#include "../DeviceModel/UI/UITestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace transmittertest;
using uitest::Attribute;
using uitest::Count;
using uitest::Values;

namespace
{
using Strings = std::vector<std::string>;

// Compared as whole strings. FindActiveXProgId answers one of the two ids, and the menu tree test
// passes this one to the menus itself, so that the expected layout and the printed one belong to
// the same control.
const _bstr_t kOfflineProgId(u"KR70OfflineUI.UICtrl");
const _bstr_t kOnlineProgId(u"KR70OnlineUI.UICtrl");

// Collects what the service sends to the frame. A test compares the two lists as a whole, so an
// unexpected extra message fails it as well as a missing one.
class Notifications : public testsupport::InertNotification
{
public:
    void SignalError(_bstr_t message) override { errors.push_back(Utf8(message)); }
    void SignalPrint(LONG functionId, bool check) override
    {
        // Both arguments go into one text: id 3 with the check gives "3 checked", without it "3".
        prints.push_back(std::to_string(functionId) + (check ? " checked" : ""));
    }
    Strings errors;
    Strings prints;
};

// The function list of the DTM: functions 2 and 3 are the offline and the
// online control; only the printable ones may be printed.
class Functions : public CFunctionManager
{
public:
    // A test can change the set. With {2, 3}, a print request for function 5 ends in the exception
    // of CheckFunctionAvailable.
    std::set<LONG> printable{2, 3};

    bool CheckFunctionAvailable(LONG functionId, bool) override
    {
        // Refusal is an exception, not a false result. RequestPrinting(5) therefore exercises how
        // the service handles a throwing function list.
        if (printable.count(functionId) == 0)
            throw CBaseException(KR70_POSITION(u"Functions::CheckFunctionAvailable"), 530, _bstr_t(u"not printable"));
        return true;
    }
    _bstr_t CreateFunctionCall(LONG functionId, bool, EOperationPhase, EApplicationId) override
    {
        // The id stands in single quotes, and FindActiveXProgId searches for it with those quotes.
        // Changing the quotes here would send function 3 to the offline control.
        return _bstr_t(("<FDTFunctionCall functionId='" + std::to_string(functionId) + "'/>").c_str());
    }
    _bstr_t FindActiveXProgId(_bstr_t functionCall) override
    {
        // Searching for '3' with its quotes keeps an id such as 13 or 30 from matching. Any other
        // call gets the offline control, also that of function 7, which has no control in these
        // tests.
        return Utf8(functionCall).find("'3'") != std::string::npos ? kOnlineProgId : kOfflineProgId;
    }
    void CreateDocument(IDTMStatus*, IDTMNotification*, IFunctionUIManager*, IDeviceSpecificDtm*) override {}
    _bstr_t FindActiveXClassId(_bstr_t) override { return _bstr_t(u""); }
    void ExecuteFunction(const _bstr_t&, const _bstr_t&) override {}
    EOperationPhase GetOperationPhase(_bstr_t) override { return OperationPhase_notSupported; }
    void UpdateFunctionStatus(EOperationPhase) override {}
    void RegisterFunction(IFunction*) override {}
    _bstr_t GetXML(const _bstr_t&) override { return _bstr_t(u""); }
    void LoadTemplate(const _bstr_t&) override {}
    void LoadTemplateFromFile(const _bstr_t&) override {}
    IXMLDOMDocument2Ptr GetDocument() override { return nullptr; }
    _bstr_t CreatePrintFunctionCall(LONG functionId, bool check, EOperationPhase phase,
                                    EApplicationId application) override
    {
        // Print calls have the same text as ordinary calls, so FindActiveXProgId understands both.
        return CreateFunctionCall(functionId, check, phase, application);
    }
    CFunctionBase* AddFunction(LONG, const _bstr_t&, LONG, bool) override { return nullptr; }
    CFunctionActiveX* AddFunction(LONG, const _bstr_t&, const _bstr_t&, LONG, bool) override { return nullptr; }
    CFunctionActiveX* AddStandardFunction(LONG, EApplicationId, const _bstr_t&, LONG, bool) override
    {
        return nullptr;
    }
};

class DeviceType : public CDeviceType
{
public:
    _bstr_t GetVerInfo_Name() override { return _bstr_t(u"KR70"); }
    _bstr_t GetVerInfo_Vendor() override { return _bstr_t(u"Tarvonix"); }
    _bstr_t GetVerInfo_Version() override { return _bstr_t(u"1.0.4"); }
    _bstr_t GetVerInfo_Date(bool) override { return _bstr_t(u"2024-05-01"); }
};

// The DTM's documents the print reads: the test's own.
class PrintedDocuments : public IDtmDocuments
{
public:
    // Keeps references only, so the function list, the device type and the user must outlive this
    // object. Changes a test makes to the user after construction are seen by the print.
    PrintedDocuments(CFunctionManager& functions, CDeviceType& deviceType, CUserInfo& user)
        : m_functions(functions), m_deviceType(deviceType), m_user(user)
    {
    }
    CFunctionManager& FunctionList() override { return m_functions; }
    CDeviceType& DeviceType() override { return m_deviceType; }
    CUserInfo* UserInfo() override { return &m_user; }

private:
    CFunctionManager& m_functions;
    CDeviceType& m_deviceType;
    CUserInfo& m_user;
};

// A layout of the test's own: the whole control answers `whole`, a view the
// text in `views` (or an empty layout); the views asked for are recorded.
class LayoutService : public IUIService
{
public:
    // Answered for any user, control and language. It must hold the navigation area, and it may
    // hold views that a request for a single view does not return.
    std::string whole;
    std::map<LONG, std::string> views;
    std::vector<LONG> asked;

    _bstr_t GetLayoutDescription(IUserRights*, const _bstr_t&, LONG) override { return _bstr_t(whole.c_str()); }
    _bstr_t GetLayoutDescription(IUserRights*, const _bstr_t&, LONG, LONG viewId) override
    {
        // Recorded before the lookup, so that requests for views missing from `views` are seen
        // too, such as 0 and 13 in the navigation test.
        asked.push_back(viewId);
        auto found = views.find(viewId);
        // An unknown view gets a well-formed but empty layout, not an empty text. The service can
        // parse it and then has to cope with a view that is not in it.
        return _bstr_t(found != views.end() ? found->second.c_str() : "<UILayoutDescription/>");
    }
    _bstr_t GetViewData(LONG, const _bstr_t&) override { return _bstr_t(u""); }
    _bstr_t GetViewData(IUserRights*, const _bstr_t&, LONG, LONG) override { return _bstr_t(u""); }
    _bstr_t GetParameterDescription(LONG, LONG, LONG*) override { return _bstr_t(u""); }
    _bstr_t GetParameterDescription(LONG, LONG) override { return _bstr_t(u""); }
    _bstr_t SetEngineeringValue(LONG, LONG, const _bstr_t&) override { return _bstr_t(u""); }
    void SetParameterDescriptionBuilder(IParameterDescriptionBuilder*) override {}
    void ExecutePreEditActions(LONG, const _bstr_t&, LONG) override {}
    void ExecutePreEditActions(LONG, const _bstr_t&) override {}
    void ExecutePostEditAction(LONG, ULONG) override {}
    void SetBrandingManager(IBrandingManager*) override {}
    void SetCyclicInterval(LONG) override {}
};

// Reads from the device: recorded; the read number `failAt` (1-based) throws.
class Reads : public ICommunication
{
public:
    std::vector<ULONG> ids;
    // Zero lets all reads succeed. The count runs over `ids`, so clearing `ids` also restarts the
    // numbering.
    size_t failAt = 0;

    void ReadParameter(ULONG id) override
    {
        // The id is recorded before the possible throw, so a failed read appears in the list: with
        // failAt 2 and parameters 15, 16, 17 the list ends as {15, 16}.
        ids.push_back(id);
        if (failAt != 0 && ids.size() == failAt)
            throw CBaseException(KR70_POSITION(u"Reads::ReadParameter"), 563, _bstr_t(u"no answer"));
    }
    void WriteParameter(ULONG, bool) override {}
    void HandleCommunicationRequest(const CommunicationRequest&) override {}
    ICommunicationOptimizer* GetCommunicationOptimizer() override { return nullptr; }
    void SetOperations(IOperations*) override {}
};

// Tags are inserted without XML escaping, so they must not contain quotes or angle brackets.
// GenericView(0, {"6"}) gives one view with viewId='0' holding one FdtTextControl with tag='6'.
// The order of the tags is the order of the controls.
std::string GenericView(LONG id, const std::vector<std::string>& tags)
{
    std::string view = "<GenericView viewId='" + std::to_string(id) + "'>";
    for (const std::string& tag : tags)
        view += "<FdtTextControl tag='" + tag + "'/>";
    return view + "</GenericView>";
}

// Wraps one view in the frame of a complete layout, the form in which LayoutService answers a
// request for a single view.
std::string ViewLayout(LONG id, const std::vector<std::string>& tags)
{
    return "<UILayoutDescription><ApplicationArea>" + GenericView(id, tags) +
           "</ApplicationArea></UILayoutDescription>";
}

// Counts entries whose message equals the text exactly, whatever their severity. Tests expect 1,
// which shows both that the message was logged and that it was not repeated.
size_t Logged(const RecordingLogger& log, const std::string& message)
{
    // One local vector supplies both iterators, so begin and end belong to the same container.
    const std::vector<LoggedEntry> entries = log.Entries();
    return static_cast<size_t>(
        std::count_if(entries.begin(), entries.end(), [&](const LoggedEntry& entry) { return entry.message == message; }));
}

// Takes the label through GetText, so expected names follow the language texts instead of being
// fixed in the tests. The parameter must exist in the memory, since the pointer is used without a
// check.
std::string Label(ULONG id, CVirtualMemory& memory)
{
    return Utf8(GetText(memory.GetParameter(id)->GetLabel()));
}

class DocumentationOnTheTransmitter : public TransmitterMemories
{
protected:
    // The base fixture has to be set up before the memories are built, and the memories before one
    // is selected. The service starts with the test's own layouts; tests on the real menu trees
    // replace them with SetUIService.
    void SetUp() override
    {
        TransmitterMemories::SetUp();
        BuildBoth();
        m_registry.SelectMemoryById(2);
        m_service.SetUIService(&m_layouts);
    }

    // Without the second argument the device's current values are not asked for, and the document
    // comes from the values in memory.
    _bstr_t Document(LONG functionId, bool online = false) { return m_service.GetDocumentation(functionId, online); }

    // The order of these members matters, because they are constructed from top to bottom.
    // m_values takes the address of m_reads, m_documents refers to the functions, the device type
    // and the user, and m_service points to most of the others. It stands last and so is destroyed
    // first.
    Notifications m_frame;
    testsupport::StubStatus m_status;
    CUserInfo m_user;
    DeviceType m_deviceType;
    Functions m_functions;
    Reads m_reads;
    LayoutService m_layouts;
    CDocumentedParameters m_values{&m_services, &m_reads};
    PrintedDocuments m_documents{m_functions, m_deviceType, m_user};
    CDocumentationService m_service{&m_frame, &m_status, &m_documents, m_services.GetLogger(), &m_registry, &m_values};
};

// Walks the menu tree and the printed document side by side. The expected number of variables is
// worked out from the layouts and the offline memory, so the test needs no fixed list of menus.
TEST_F(DocumentationOnTheTransmitter, TheOfflineControlIsDocumentedAsItsMenuTreeShowsIt)
{
    uitest::RecordingAudit audit;
    uitest::RecordingNotification frame;
    uitest::StandInMethods methods;
    CMenuBuilder menus(&m_registry, &m_services, &frame, &audit, &methods);
    // Fills the builder with the real menus. It has to run before the first layout is requested,
    // otherwise there would be no tree to document.
    CMenuInitializer(&menus).Initialize();
    m_service.SetUIService(&menus);
    ASSERT_TRUE(m_service.AddSection(2, 1, _bstr_t(u"Offline UI"), _bstr_t(u"offline section")));
    // The same user object reaches the service through m_documents and the menus through the
    // direct calls below. Both layouts are thus built for the same rights and can be compared.
    uitest::LoadUser(m_user, "userLevel='planningEngineer'");

    const _bstr_t document = Document(2);
    ASSERT_GT(document.length(), 0u);
    EXPECT_EQ("Offline UI", Attribute(document, "/FDT", "title"));
    EXPECT_EQ("Tarvonix", Attribute(document, "//fdt:VersionInformation", "vendor"));

    // Every navigation entry is one list, nested as the tree nests them, and
    // each view's visible parameters are its variables.
    IXMLDOMDocument2Ptr layout = uitest::Parse(menus.GetLayoutDescription(&m_user, kOfflineProgId, 1));
    IXMLDOMDocument2Ptr printed = uitest::Parse(document);
    // A std::function, because the lambda calls itself by name for the nested entries; a lambda
    // held in `auto` could not do so. It captures by reference and is used only within this test.
    std::function<void(IXMLDOMNodePtr, IXMLDOMNodePtr)> compare = [&](IXMLDOMNodePtr entries, IXMLDOMNodePtr lists) {
        IXMLDOMNodeListPtr children = entries->selectNodes(_bstr_t(u"Entry"));
        IXMLDOMNodeListPtr nested = lists->selectNodes(_bstr_t(u"DocumentVariables"));
        // The assertion leaves only the current call of the lambda. It keeps Getitem(i) below
        // within both lists; the levels above go on comparing.
        ASSERT_EQ(children->Getlength(), nested->Getlength());
        for (LONG i = 0; i < children->Getlength(); ++i)
        {
            const std::string label = Attribute(children->Getitem(i), ".", "label");
            SCOPED_TRACE(label);
            EXPECT_EQ(label, Attribute(nested->Getitem(i), ".", "fdt:name"));
            const std::string assigned = Attribute(children->Getitem(i), ".", "assignedApplicationViewId");
            const LONG view = assigned == "<none>" ? 0 : std::stol(assigned);
            // Takes descendants at any depth, so controls nested in groups inside the view are
            // counted as well.
            const std::string query = "//GenericView[@viewId='" + std::to_string(view) + "']//*";
            size_t visible = 0;
            for (const std::string& tag :
                 Values(menus.GetLayoutDescription(&m_user, kOfflineProgId, 1, view), query.c_str(), "tag"))
            {
                // Tags that name no primitive parameter are not documented.
                if (tag.empty() || tag.find_first_not_of("0123456789") != std::string::npos)
                    continue;
                // A numeric tag may name an id that the memory does not hold or a parameter that
                // is not primitive. Both end as a null pointer here, since dynamic_cast of null is
                // null, and neither is counted.
                auto* parameter = dynamic_cast<CPrimitiveParameter*>(
                    m_offline.HasParameter(std::stoul(tag)) ? m_offline.GetParameter(std::stoul(tag)) : nullptr);
                visible += parameter != nullptr && parameter->m_visible ? 1 : 0;
            }
            // The path takes direct children only, so variables of nested lists are not counted
            // here. The recursive call compares those at their own level.
            EXPECT_EQ(static_cast<LONG>(visible),
                      nested->Getitem(i)->selectNodes(_bstr_t(u"DocumentVariable"))->Getlength());
            compare(children->Getitem(i), nested->Getitem(i));
        }
    };
    compare(layout->selectSingleNode(_bstr_t(u"//NavigationArea")), printed->selectSingleNode(_bstr_t(u"/FDT/DocumentVariables")));
    // Two empty trees would also compare as equal. The lower bound makes sure that real content
    // was compared.
    EXPECT_GT(Count(document, "//DocumentVariable"), 20);
    EXPECT_TRUE(m_frame.errors.empty());
    // An entry dropped with nothing but a log message would not reach the frame, so the log is
    // checked as well.
    EXPECT_TRUE(m_log.Errors().empty());
}

// The documents the frame receives, to the byte: the offline and the online
// control documented through their menu trees from the transmitter's values
// (enumerations, bit enumerations, units and ranges), and a function of
// registered sections. The files were written by the documentation service
// before it moved into the DTM; the frame's documents must not change.
TEST_F(DocumentationOnTheTransmitter, TheDocumentsTheFrameReceivesStayTheSameToTheByte)
{
    // One service writes the three documents one after the other, so a leftover from an earlier
    // document would also show up as a difference.
    uitest::RecordingAudit audit;
    uitest::RecordingNotification frame;
    uitest::StandInMethods methods;
    CMenuBuilder menus(&m_registry, &m_services, &frame, &audit, &methods);
    CMenuInitializer(&menus).Initialize();
    m_service.SetUIService(&menus);
    uitest::LoadUser(m_user, "userLevel='planningEngineer'");
    ASSERT_TRUE(m_service.AddSection(2, 1, _bstr_t(u"Offline UI"), _bstr_t(u"offline section")));
    // With an empty name the title falls back to the device type's name and version. Changing the
    // texts in DeviceType therefore changes the expected bytes.
    ASSERT_TRUE(m_service.AddSection(3, 2, _bstr_t(u""), _bstr_t(u"online section")));
    ASSERT_TRUE(m_service.AddDocumentation(7, _bstr_t(u"Settings"), _bstr_t(u"")));
    ASSERT_TRUE(m_service.AddDocumentationSection(5, _bstr_t(u"Preambles"), 7));
    // The ids are deliberately not in numerical order here as {21, 14, 12}, and the byte
    // comparison covers the order of the variables too. Sorting them would alter the document.
    for (const ULONG id : {21u, 14u, 12u})
        ASSERT_TRUE(m_service.AddSectionParameter(id, 7, 0));
    for (const ULONG id : {102u, 6u, 23u})
        ASSERT_TRUE(m_service.AddSectionParameter(id, 7, 5));

    const struct
    {
        LONG function;
        const char* file;
    } documents[] = {{2, "OfflineControl.xml"}, {3, "OnlineControl.xml"}, {7, "Sections.xml"}};
    // The checks do not stop the loop, so a difference in one file still lets the others be
    // compared, and the trace names the file concerned.
    for (const auto& document : documents)
    {
        SCOPED_TRACE(document.file);
        EXPECT_EQ(testsupport::ReadFile(testsupport::SourcePath(std::string("tests/data/print/") + document.file)),
                  Utf8(Document(document.function)));
    }
    EXPECT_TRUE(m_frame.errors.empty());
}

// Covers four kinds of entry: a view found on request (11 and 12), no view at all, a view found
// nowhere (13), and an entry below one without content. Neither of the last two may cost the
// document its nested lists.
TEST_F(DocumentationOnTheTransmitter, NavigationEntriesBecomeNestedListsOfTheirViewsParameters)
{
    m_layouts.whole = "<UILayoutDescription><NavigationArea>"
                      "<Entry label='Process' assignedApplicationViewId='11'>"
                      "<Entry label='Damping' assignedApplicationViewId='12'/></Entry>"
                      "<Entry label='Without view'>"
                      "<Entry label='Lost view' assignedApplicationViewId='13'><Entry label='Deep' "
                      "assignedApplicationViewId='12'/></Entry></Entry>"
                      "</NavigationArea><ApplicationArea>" +
                      GenericView(0, {"6"}) + "</ApplicationArea></UILayoutDescription>";
    // Six tags, four variables: "abc" is no id and 23 is made invisible below, which leaves 14,
    // 12, 102 and 6 in this order.
    m_layouts.views[11] = ViewLayout(11, {"14", "12", "abc", "102", "6", "23"});
    m_layouts.views[12] = ViewLayout(12, {"21"});
    // Changes the offline memory, the one from which function 2 is documented here. The flag is
    // read when the document is made, so it must be set before Document is called.
    m_offline.GetPrimitiveParameter(23)->m_visible = false;
    ASSERT_TRUE(m_service.AddSection(2, 1, _bstr_t(u""), _bstr_t(u"offline section")));

    const _bstr_t document = Document(2);
    // The title defaults to the device type's name and version.
    EXPECT_EQ("KR70 1.0.4", Attribute(document, "/FDT", "title"));
    EXPECT_EQ((Strings{"Process", "Damping", "Without view", "Lost view", "Deep"}),
              Values(document, "//DocumentVariables/DocumentVariables", "fdt:name"));
    // One request per entry, parents before their children. View 12 is asked for twice because two
    // entries show it, and the entry without a view asks for 0.
    EXPECT_EQ((std::vector<LONG>{11, 12, 0, 13, 12}), m_layouts.asked);
    EXPECT_EQ((Strings{"Process", "Without view"}), Values(document, "/FDT/DocumentVariables/DocumentVariables", "fdt:name"));
    EXPECT_EQ((Strings{"Deep"}),
              Values(document, "//DocumentVariables[@fdt:name='Lost view']/DocumentVariables", "fdt:name"));
    // The lost view leaves an empty list rather than an error or a missing one, and its nested
    // entry "Deep" is still printed.
    EXPECT_EQ(0, Count(document, "//DocumentVariables[@fdt:name='Lost view']/DocumentVariable"));

    // Values as the document shows them, in the view's order; the invisible
    // parameter and the tag that names no id are left out.
    const std::string process = "//DocumentVariables[@fdt:name='Process']/DocumentVariable";
    EXPECT_EQ((Strings{Label(14, m_offline), Label(12, m_offline), Label(102, m_offline), Label(6, m_offline)}),
              Values(document, process.c_str(), "fdt:name"));
    // Parameter 14 is shown by the label of its current value, not by its number. The cast gives
    // access to that label, and the assertion guards its use below.
    auto* units = dynamic_cast<CEnumParameter*>(m_offline.GetPrimitiveParameter(14));
    ASSERT_NE(nullptr, units);
    const std::string flags = Utf8(m_offline.GetPrimitiveParameter(12)->GetEngineeringValue());
    char hex[8];
    // Two hexadecimal digits, enough for a one-byte value: the decimal text "10" becomes "0x0A".
    // The buffer of 8 holds the four characters and the terminator.
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(std::stoul(flags)));
    EXPECT_EQ((Strings{Utf8(GetText(units->GetCurrentValueLabel())), hex,
                       Utf8(m_offline.GetPrimitiveParameter(102)->GetEngineeringValue()),
                       Utf8(m_offline.GetPrimitiveParameter(6)->GetEngineeringValue())}),
              Values(document, process.c_str(), "fdt:display"));
    // A UInt8 over its whole range has no range; 5 to 20 has one.
    EXPECT_EQ((Strings{"5"}), Values(document, (process + "/fdt:Ranges/fdt:Range/fdt:LowerRange/fdt:NumberData").c_str(),
                                     "number"));
    // The query collects the limits of all the variables in the list. One single number therefore
    // also shows that none of the other three variables carries a range.
    EXPECT_EQ((Strings{"20"}), Values(document, (process + "/fdt:Ranges/fdt:Range/fdt:UpperRange/fdt:NumberData").c_str(),
                                      "number"));
    // The view 0 that only the whole layout holds.
    EXPECT_EQ((Strings{Label(6, m_offline)}),
              Values(document, "//DocumentVariables[@fdt:name='Without view']/DocumentVariable", "fdt:name"));
    // The damping's unit, documented twice (both entries show its view).
    EXPECT_EQ(2, Count(document, "//DocumentVariable[fdt:Unit]"));
    EXPECT_TRUE(m_frame.errors.empty());
}

// Each byte of the value gives two digits with leading zeros, and the lowest byte comes first in
// memory. The bytes 0A 00 01 are the number 0x01000A and are shown with six digits.
TEST_F(DocumentationOnTheTransmitter, BitEnumerationsShowTheirWidthInHexadecimalDigits)
{
    struct Case
    {
        ULONG type;
        // SetData receives a bare pointer without a length, so each row must supply as many bytes
        // as its type is wide, here one to four for types 70 to 73.
        std::vector<BYTE> bytes;
        const char* shown;
    };
    const Case cases[] = {
        {70, {0x0A}, "0x0A"},
        {71, {0x0A, 0x00}, "0x000A"},
        {72, {0x0A, 0x00, 0x01}, "0x01000A"},
        {73, {0xFF, 0xFF, 0xFF, 0xFF}, "0xFFFFFFFF"},
    };
    CParameterFactory factory(&m_offline, nullptr);
    std::vector<std::string> tags;
    for (const Case& row : cases)
    {
        // Gives the ids 4070 to 4073, one per row, which also serve as the tags of the view.
        const ULONG id = 4000 + row.type;
        CBitEnumParameter* bits = factory.CreateBitEnumParameter(id, _bstr_t(("bits" + std::to_string(row.type)).c_str()), row.type);
        ASSERT_NE(nullptr, bits);
        bits->SetData(row.bytes.data());
        tags.push_back(std::to_string(id));
    }
    m_layouts.whole = "<UILayoutDescription><NavigationArea><Entry label='Bits' assignedApplicationViewId='1'/>"
                      "</NavigationArea></UILayoutDescription>";
    m_layouts.views[1] = ViewLayout(1, tags);
    ASSERT_TRUE(m_service.AddSection(2, 1, _bstr_t(u"Offline UI"), _bstr_t(u"offline section")));

    Strings expected;
    for (const Case& row : cases)
        expected.push_back(row.shown);
    // Values returns the variables in document order, which follows the tags, so the rows and the
    // results can be compared position by position.
    EXPECT_EQ(expected, Values(Document(2), "//DocumentVariable", "fdt:display"));
}

// Outdated values are read only if communication is possible, the caller asks for device values
// and the stamp is old enough. The rows take away one condition at a time and then let a read
// fail.
TEST_F(DocumentationOnTheTransmitter, TheFirstFailedReadEndsTheReadingForTheDocument)
{
    m_layouts.whole = "<UILayoutDescription><NavigationArea><Entry label='A' assignedApplicationViewId='1'/>"
                      "<Entry label='B' assignedApplicationViewId='2'/></NavigationArea></UILayoutDescription>";
    // The parameters are spread over two views, so the failing row also shows that the reading
    // stops beyond the current view: 21 in view 2 is not asked for after 16 fails.
    m_layouts.views[1] = ViewLayout(1, {"15", "16", "17"});
    m_layouts.views[2] = ViewLayout(2, {"21"});
    ASSERT_TRUE(m_service.AddSection(3, 2, _bstr_t(u"Online UI"), _bstr_t(u"online section")));
    const LONGLONG stamp = m_online.GetParameter(15)->GetTimeOfLastChange();

    // `age` is added in seconds to the stamp of parameter 15 to set the clock, `reads` lists the
    // ids expected in order, and `errors` is the number of messages to the frame.
    struct Case
    {
        const char* name;
        DTMState state;
        bool online;
        LONGLONG age;
        size_t failAt;
        std::vector<ULONG> reads;
        size_t errors;
    };
    // In the last row 15 is read, 16 throws, and 17 and 21 are not tried, so the user gets one
    // message instead of three. A negative age puts the clock before the stamp, which counts as
    // not outdated.
    const Case cases[] = {
        {"communication not set", DTMState_Configured, true, 60, 0, {}, 0},
        {"not asked for the device's values", DTMState_Online, false, 60, 0, {}, 0},
        {"values changed 5 s ago", DTMState_Online, true, 5, 0, {}, 0},
        {"values changed 60 s ago", DTMState_CommunicationSet, true, 60, 0, {15, 16, 17, 21}, 0},
        {"stamps in the future", DTMState_Online, true, -60, 0, {}, 0},
        {"the second read fails", DTMState_Online, true, 60, 2, {15, 16}, 1},
    };
    // The rows share one service and one memory. They stay independent because Reads only records
    // and leaves the stamps as they are, and because the recorded ids and errors are cleared for
    // each row.
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        m_status.state = row.state;
        m_reads.ids.clear();
        m_reads.failAt = row.failAt;
        m_frame.errors.clear();
        // The view's parameters were made after parameter 15, so their
        // stamps are not older than its stamp.
        m_values.SetClock([&] { return stamp + row.age; });

        const _bstr_t document = Document(3, row.online);
        EXPECT_EQ(row.reads, m_reads.ids);
        EXPECT_EQ(row.errors, m_frame.errors.size());
        if (row.errors != 0)
        {
            // The message goes through GetText as well, so the test holds in whatever language the
            // texts are loaded.
            EXPECT_EQ(Utf8(GetText(_bstr_t(u"ERROR_UPLOAD_PRINT"))), m_frame.errors.front());
        }
        // The document is produced from the memory's values in every case.
        EXPECT_EQ(4, Count(document, "//DocumentVariable"));
    }
}

TEST_F(DocumentationOnTheTransmitter, UserDocumentationTextsReplaceTheGeneratedDocumentWhenTheyAreDocuments)
{
    m_layouts.whole = "<UILayoutDescription><NavigationArea><Entry label='A' assignedApplicationViewId='1'/>"
                      "</NavigationArea></UILayoutDescription>";
    m_layouts.views[1] = ViewLayout(1, {"21"});
    ASSERT_TRUE(m_service.AddSection(2, 1, _bstr_t(u"Offline UI"), _bstr_t(u"offline section")));
    // Kept as the reference: after the unusable text below, the service must come back to exactly
    // this document.
    const _bstr_t generated = Document(2);
    ASSERT_EQ(1, Count(generated, "//DocumentVariable"));

    const _bstr_t mine(u"<FDT title='My notes'><DocumentVariables/></FDT>");
    // The first registration wins. A second one is refused and leaves the stored text alone, so
    // replacing a text takes a RemoveDocumentation first.
    EXPECT_TRUE(m_service.RegisterFunctionDocumentation(2, mine));
    EXPECT_FALSE(m_service.RegisterFunctionDocumentation(2, _bstr_t(u"<FDT title='Second'/>")));
    EXPECT_EQ(Utf8(mine), Utf8(Document(2)));

    // A text that is no document: logged, and the frame gets the generated one.
    EXPECT_TRUE(m_service.RemoveDocumentation(2));
    // False means that nothing was left to remove. The function's own section is not touched by
    // the removal, as the generated document below shows.
    EXPECT_FALSE(m_service.RemoveDocumentation(2));
    // Registration accepts the text without checking it. It is judged only when the document is
    // requested, which is why this returns true.
    EXPECT_TRUE(m_service.RegisterFunctionDocumentation(2, _bstr_t(u"My notes <b>unclosed")));
    EXPECT_EQ(Utf8(generated), Utf8(Document(2)));
    EXPECT_EQ(1u, Logged(m_log, "Failed to validate user documentation XML"));

    // A text for a function without any registration is still answered.
    EXPECT_TRUE(m_service.RegisterFunctionDocumentation(9, mine));
    EXPECT_EQ(Utf8(mine), Utf8(Document(9)));
    // Neither a text nor a section is registered for function 10. The answer is an empty text, and
    // the frame receives no error for it.
    EXPECT_EQ("", Utf8(Document(10)));
    EXPECT_TRUE(m_frame.errors.empty());
}

TEST_F(DocumentationOnTheTransmitter, SectionsDocumentAFunctionWithoutLayoutFromTheOfflineValues)
{
    ASSERT_TRUE(m_service.AddDocumentation(7, _bstr_t(u"Settings"), _bstr_t(u"")));
    EXPECT_FALSE(m_service.AddDocumentation(7, _bstr_t(u"Other"), _bstr_t(u"x")));
    // The result tells whether the function is known, not whether the parameter was added: an
    // unknown section still gives true, an unknown function gives false.
    EXPECT_TRUE(m_service.AddSectionParameter(21, 7, 0));
    EXPECT_TRUE(m_service.AddSectionParameter(6, 7, 99)); // no such section: nothing added
    EXPECT_FALSE(m_service.AddSectionParameter(6, 8, 0)); // no such function

    // One section: its parameters straight in the root list, named after it.
    m_service.SetDefaultSectionName(_bstr_t(u"Damping"), 7);
    _bstr_t document = Document(7);
    EXPECT_EQ("Damping", Attribute(document, "/FDT/DocumentVariables", "fdt:name"));
    EXPECT_EQ((Strings{Label(21, m_offline)}), Values(document, "/FDT/DocumentVariables/DocumentVariable", "fdt:name"));

    // Several: one list each in the order added; an unnamed section 0 is "General".
    m_service.SetDefaultSectionName(_bstr_t(u""), 7);
    // From the second section on, the layout of the document changes: the parameters move from the
    // root list into one nested list per section.
    EXPECT_TRUE(m_service.AddDocumentationSection(5, _bstr_t(u"Preambles"), 7));
    EXPECT_FALSE(m_service.AddDocumentationSection(5, _bstr_t(u"Again"), 7));
    // 102 is added twice on purpose. Duplicates are kept, so the section holds 102, 6 and 102 and
    // prints three variables.
    EXPECT_TRUE(m_service.AddSectionParameter(102, 7, 5));
    EXPECT_TRUE(m_service.AddSectionParameter(6, 7, 5));
    EXPECT_TRUE(m_service.AddSectionParameter(102, 7, 5));
    document = Document(7);
    EXPECT_EQ((Strings{"General", "Preambles"}), Values(document, "/FDT/DocumentVariables/DocumentVariables", "fdt:name"));
    EXPECT_EQ(3, Count(document, "//DocumentVariables[@fdt:name='Preambles']/DocumentVariable"));

    // One call removes both copies of 102. The count below falls from 3 to 1, and only parameter 6
    // remains.
    EXPECT_TRUE(m_service.RemoveSectionParameter(102, 7, 5));
    EXPECT_FALSE(m_service.RemoveSectionParameter(102, 7, 6));
    EXPECT_EQ(1, Count(Document(7), "//DocumentVariables[@fdt:name='Preambles']/DocumentVariable"));
    // The same document for the frame's function-call document naming 7.
    EXPECT_EQ(Utf8(Document(7)),
              Utf8(m_service.GetDocumentationForFunctionCall(
                  _bstr_t(u"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
                          u"<FDTFunctionCall func:functionId='7'/></FDT>"),
                  false)));
    EXPECT_TRUE(m_service.RemoveDocumentationSection(5, 7));
    EXPECT_FALSE(m_service.RemoveDocumentationSection(5, 7));
    // With section 5 gone a single section is left, so its parameters stand directly in the root
    // list again and no nested list remains.
    EXPECT_EQ(0, Count(Document(7), "/FDT/DocumentVariables/DocumentVariables"));
    EXPECT_TRUE(m_frame.errors.empty());
}

TEST_F(DocumentationOnTheTransmitter, RequestsThatCannotBeServedAreAnsweredWithoutAnException)
{
    // Printing goes to the frame only for a printable function.
    m_service.RequestPrinting(3);
    // The function list throws for 5. The service catches this and logs it, so the frame sees
    // neither a print request nor an error.
    m_service.RequestPrinting(5);
    EXPECT_EQ((Strings{"3 checked"}), m_frame.prints);
    EXPECT_EQ(1u, Logged(m_log, "Error requesting printing."));

    // A function-call document that cannot be read gives the empty text.
    EXPECT_EQ("", Utf8(m_service.GetDocumentationForFunctionCall(_bstr_t(u"<FDTFunctionCall"), false)));
    // This text is well formed but carries no function id, while the one before cannot be parsed
    // at all. Both give the empty text without a message to the frame.
    EXPECT_EQ("", Utf8(m_service.GetDocumentationForFunctionCall(_bstr_t(u"<FDTFunctionCall/>"), false)));
    EXPECT_TRUE(m_frame.errors.empty());

    // A layout-based function without a UI service: the constructing error.
    ASSERT_TRUE(m_service.AddSection(2, 1, _bstr_t(u"Offline UI"), _bstr_t(u"offline section")));
    // Function 2 already has its section, so the second call is refused even though it brings
    // another section id.
    EXPECT_FALSE(m_service.AddSection(2, 2, _bstr_t(u"Again"), _bstr_t(u"x")));
    // The section stays registered while the source of its layout is taken away. This time the
    // user is told, unlike for a function that is not registered.
    m_service.SetUIService(nullptr);
    EXPECT_EQ("", Utf8(Document(2)));
    EXPECT_EQ((Strings{Utf8(GetText(_bstr_t(u"DOCUMENTATION_SERVICE_CONSTRUCTING_ERROR")))}), m_frame.errors);
}

// Online printing against the simulated transmitter: what the device holds
// reaches the document only for values older than 10 s.
TEST(DocumentationOfTheDevice, OutdatedOnlineValuesAreReadFromTheDeviceBeforePrinting)
{
    // Runs the service with the real communication service on the simulated device instead of the
    // recording double, so a read really changes the online memory.
    TransmitterRoad road;
    ASSERT_TRUE(road.Upload());
    road.registry.SelectMemoryById(2);
    // Set after the upload, so the online memory still holds the earlier value. 7.25 can reach the
    // document only through a new read.
    ASSERT_TRUE(road.device->SetNumber("pressureDampingValue", 7.25));

    Notifications frame;
    testsupport::StubStatus status;
    status.state = DTMState_Online;
    CUserInfo user;
    DeviceType deviceType;
    Functions functions;
    LayoutService layouts;
    layouts.whole = "<UILayoutDescription><NavigationArea><Entry label='Damping' assignedApplicationViewId='1'/>"
                    "</NavigationArea></UILayoutDescription>";
    layouts.views[1] = ViewLayout(1, {"21"});
    CDocumentedParameters values(&road.common, road.service.get());
    PrintedDocuments documents(functions, deviceType, user);
    CDocumentationService service(&frame, &status, &documents, road.common.GetLogger(), &road.registry, &values);
    service.SetUIService(&layouts);
    ASSERT_TRUE(service.AddSection(3, 2, _bstr_t(u"Online UI"), _bstr_t(u"online section")));
    // Taken after the upload, which sets the time from which the test's clock counts. The test
    // moves the clock instead of waiting.
    const LONGLONG stamp = road.online.GetParameter(21)->GetTimeOfLastChange();
    const auto damping = [&] {
        // The request runs through the road's worker, because making the document may itself
        // communicate with the device. The values are picked from the finished document
        // afterwards.
        const _bstr_t document = road.worker.Run([&] { return service.GetDocumentation(3, true); });
        return Values(document, "//DocumentVariable", "fdt:display");
    };

    // Counted after the upload, so requests added later can come only from making the documents.
    const size_t before = road.Requests().size();
    values.SetClock([&] { return stamp + 3; });
    // At 3 s the value counts as current. The document shows the uploaded damping, and the
    // unchanged number of requests proves that the device was not asked.
    EXPECT_NE((Strings{"7.250"}), damping());
    EXPECT_EQ(before, road.Requests().size());

    values.SetClock([&] { return stamp + 30; });
    EXPECT_EQ((Strings{"7.250"}), damping());
    // Only growth is checked, not an exact number, so the test does not depend on how many
    // requests one read takes.
    EXPECT_GT(road.Requests().size(), before);
    EXPECT_TRUE(frame.errors.empty());
}

} // namespace
