// View data by view id and by list of controls on the transmitter's
// memories, with a stand-in method store.
#include "UITestSupport.h"

#include "DeviceModel/UI/IMethodLookup.h"
#include "support/MethodDoubles.h"
#include "DeviceModel/UI/ParameterDescriptionBuilder.h"
#include "DeviceModel/Parameters/ParameterFactory.h"
#include "DeviceModel/Parameters/PrimitiveParameter.h"
#include "DeviceModel/UI/ViewBuilder.h"
#include "DtmSpecific/TransmitterModelFixture.h"
#include "Framework/BaseException.h"
#include "Framework/LanguageSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace uitest;

namespace
{
using Strings = std::vector<std::string>;

class StandInMethod : public testsupport::MethodStub
{
public:
    StandInMethod(const char* label, const char* help) : m_label(Text(label)), m_help(Text(help)) {}
    _bstr_t GetLabel() override { return m_label; }
    _bstr_t GetHelp() override { return m_help; }
    bool GetCustomFlag() override { return true; }

private:
    _bstr_t m_label, m_help;
};

// Knows "menu_zero" (with help) and "menu_span" (without); "orphan" is a
// known name without a method; any other name is unknown.
class StandInMethods : public IMethodLookup
{
public:
    // The pointers refer to members of this object, so they are valid only while it lives. Null
    // and the exception are separate outcomes: the tests expect null to drop a single entry and
    // the exception to empty the whole answer.
    IMethod* GetMethodByName(const _bstr_t& name) override
    {
        const std::string key = Utf8(name);
        if (key == "menu_zero")
            return &m_zero;
        if (key == "menu_span")
            return &m_span;
        if (key == "orphan")
            return nullptr;
        throw CBaseException(_bstr_t(u"CLookupService::GetIDForName"), Text(("no id for name " + key + " found").c_str()),
                             _bstr_t(u""));
    }

private:
    StandInMethod m_zero{"menu_zero_Label", "menu_zero_Help"};
    StandInMethod m_span{"menu_span_Label", ""};
};

// The view builder receives plain pointers to the two members declared before it and to a memory
// of the base class. Being declared last, it is destroyed first, while everything it points to
// still exists.
class ViewData : public transmittertest::TransmitterMemories
{
protected:
    void SetUp() override
    {
        TransmitterMemories::SetUp();
        BuildBoth();
        m_builder = std::make_unique<CViewBuilder>(&m_descriptions, &m_methods, &m_offline);
    }
    // The caller's controls go into view 50007, while view 50008 always holds tag 21. A request
    // for 50007 that also picked up the neighbouring view would therefore show one extra entry for
    // 21.
    static _bstr_t Layout(const char* controls)
    {
        return Text((std::string("<UILayoutDescription><ApplicationArea><GenericView viewId='50007'>") + controls +
                     "</GenericView><GenericView viewId='50008'><FdtNumericControl tag='21'/></GenericView>"
                     "</ApplicationArea></UILayoutDescription>")
                        .c_str());
    }
    // A null pointer gives a Control without a tag attribute, an empty string gives tag=''. Tags
    // are inserted without escaping, so they must not contain quotes or markup characters.
    static _bstr_t List(const std::vector<const char*>& tags)
    {
        std::string list = "<ListOfControls>";
        for (const char* tag : tags)
            list += tag == nullptr ? std::string("<Control/>") : std::string("<Control tag='") + tag + "'/>";
        return Text((list + "</ListOfControls>").c_str());
    }

    CParameterDescriptionBuilder m_descriptions{&m_offline};
    StandInMethods m_methods;
    std::unique_ptr<CViewBuilder> m_builder;
};
} // namespace

TEST_F(ViewData, AViewsControlsAreDescribedInOrderWithTheirEnabledFlag)
{
    const _bstr_t xml = m_builder->GetViewData(
        Layout("<FdtCaptionControl label='x'/><FdtNumericControl tag='27' enabled='0'/>"
               "<FdtNumericControl tag='21'/><FdtNumericControl tag='34' enabled='0'/>"
               "<FdtNumericControl tag='35' enabled=''/><FdtButtonControl tag='menu_zero'/>"
               "<FdtNumericControl tag='21' enabled='false'/>"),
        50007);
    // The caption has no tag and gets no entry, while the repeated 21 gets two: duplicates are
    // kept in layout order.
    EXPECT_EQ((Strings{"27", "21", "34", "35", "menu_zero", "21"}), Values(xml, "/ViewData/ControlData", "tag"));
    // A missing or empty enabled attribute counts as enabled, '0' and 'false' as disabled. Tag 21
    // shows this best: the same parameter gives "1" without the attribute and "0" with 'false'.
    // The method entry carries no enabled attribute at all.
    EXPECT_EQ((Strings{"0", "1", "0", "1", "<none>", "0"}), Values(xml, "/ViewData/ControlData", "enabled"));
    // The root of the view id form has no attributes, whereas the list form sets preEditActionFlag
    // there.
    EXPECT_EQ(0u, AttributeNames(Parse(xml)->GetdocumentElement()).size());
}

TEST_F(ViewData, AViewTheLayoutLacksHasNoEntries)
{
    // 4711 is neither of the ids that Layout writes. The answer is a bare root element and not an
    // error.
    const _bstr_t xml = m_builder->GetViewData(Layout("<FdtNumericControl tag='21'/>"), 4711);
    EXPECT_EQ("ViewData", Utf8(Parse(xml)->GetdocumentElement()->GetnodeName()));
    EXPECT_EQ(0, Count(xml, "/ViewData/*"));
}

TEST_F(ViewData, MethodControlsGetATranslatedShortEntryMarkedOnline)
{
    const _bstr_t xml = m_builder->GetViewData(
        Layout("<FdtButtonControl tag='menu_zero'/><FdtButtonControl tag='menu_span'/>"
               "<FdtButtonControl tag='orphan'/>"),
        50007);
    // "orphan" has no method behind its name, so it is left out while its neighbours stay.
    EXPECT_EQ((Strings{"menu_zero", "menu_span"}), Values(xml, "/ViewData/ControlData", "tag"));
    EXPECT_EQ((Strings{"1", "1"}), Values(xml, "/ViewData/ControlData", "onlineMethod"));
    EXPECT_EQ((Strings{"", ""}), Values(xml, "/ViewData/ControlData", "name"));
    // The expected texts go through GetText as well, so the check does not depend on the language
    // in use.
    EXPECT_EQ(Utf8(GetText(Text("menu_zero_Label"))), Values(xml, "/ViewData/ControlData", "label")[0]);
    EXPECT_EQ(Utf8(GetText(Text("menu_zero_Help"))), Values(xml, "/ViewData/ControlData", "tooltip")[0]);
    EXPECT_EQ("", Values(xml, "/ViewData/ControlData", "tooltip")[1]);
    // The full list in its order also proves that a method entry has no value, unit or enabled
    // attribute.
    EXPECT_EQ((Strings{"tag", "label", "name", "tooltip", "onlineMethod"}),
              AttributeNames(Parse(xml)->selectSingleNode(_bstr_t(u"/ViewData/ControlData"))));

    // Without a method store a method control gets no entry.
    CViewBuilder withoutMethods(&m_descriptions, nullptr, &m_offline);
    EXPECT_EQ(0, Count(withoutMethods.GetViewData(Layout("<FdtButtonControl tag='menu_zero'/>"), 50007),
                       "/ViewData/*"));
}

TEST_F(ViewData, TheListFormFlagsPreEditActionsAndSkipsEmptyTags)
{
    // The action is set in the offline memory because that is the one the view builder was created
    // with. The flag must then be "1" wherever 96 stands in the list, first or last, and "0" when
    // it is absent.
    m_offline.GetPrimitiveParameter(96)->SetPreEditAction(20030, nullptr);
    struct Case
    {
        std::vector<const char*> tags;
        const char* flag;
        Strings entries;
    };
    const std::vector<Case> cases = {
        {{"96", "21", "34"}, "1", {"96", "21", "34"}},
        {{"21", "34", "96"}, "1", {"21", "34", "96"}},
        {{"21", "34"}, "0", {"21", "34"}},
        {{"21", "", nullptr, "menu_span", "27"}, "0", {"21", "menu_span", "27"}},
    };
    for (const Case& c : cases)
    {
        const _bstr_t xml = m_builder->GetViewData(List(c.tags));
        SCOPED_TRACE(Utf8(xml));
        EXPECT_EQ(c.flag, Attribute(xml, "/ViewData", "preEditActionFlag"));
        EXPECT_EQ(c.entries, Values(xml, "/ViewData/ControlData", "tag"));
    }
    // The list form never disables on its own: the parameter's rule decides.
    const _bstr_t xml = m_builder->GetViewData(List({"27", "21", "menu_span"}));
    // Parameters and methods exclude each other here: 27 and 21 carry enabled but no onlineMethod,
    // and menu_span the reverse.
    EXPECT_EQ((Strings{"0", "1", "<none>"}), Values(xml, "/ViewData/ControlData", "enabled"));
    EXPECT_EQ((Strings{"<none>", "<none>", "1"}), Values(xml, "/ViewData/ControlData", "onlineMethod"));
}

TEST_F(ViewData, KeysInBracesAreTranslatedAnywhereInTheAnswer)
{
    class Fixed : public IParameterDescriptionBuilder
    {
    public:
        _bstr_t GetParameterDescription(ULONG, bool) override
        {
            // The label and the name are complete keys in braces and get translated. The lone "{"
            // and the empty braces of "{}x" hold no key and must come through unchanged.
            return _bstr_t(u"<ControlData tag='21' label='{sec}' unit='{' tooltip='{}x' name='{mA}'/>");
        }
        void SetMemory(IVirtualMemory*) override {}
        void SetCyclicInterval(LONG) override {}
    } fixed;
    CViewBuilder builder(&fixed, nullptr, &m_offline);
    // The list form and the view id form must translate alike, so both answers go through the same
    // checks.
    for (const _bstr_t& xml : {builder.GetViewData(List({"21"})),
                               builder.GetViewData(Layout("<FdtNumericControl tag='21'/>"), 50007)})
    {
        EXPECT_EQ(Utf8(GetText(Text("sec"))), Attribute(xml, "//ControlData", "label"));
        EXPECT_EQ(Utf8(GetText(Text("mA"))), Attribute(xml, "//ControlData", "name"));
        EXPECT_EQ("{", Attribute(xml, "//ControlData", "unit"));
        EXPECT_EQ("{}x", Attribute(xml, "//ControlData", "tooltip"));
    }
}

TEST_F(ViewData, AFailedRequestAnswersEmptyNotAnEarlierView)
{
    // A successful request comes first, so that a leftover of it would show up in the failed
    // answers below.
    const _bstr_t good = m_builder->GetViewData(List({"21"}));
    ASSERT_EQ(1, Count(good, "/ViewData/ControlData"));
    struct Case
    {
        const char* what;
        _bstr_t request;
    };
    const std::vector<Case> cases = {
        {"not XML", _bstr_t(u"<ListOfControls><Control tag='21'>")},
        {"unknown method name", List({"21", "no_such_method"})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ("<ViewData />", Utf8(m_builder->GetViewData(c.request)));
    }
    EXPECT_EQ("<ViewData />", Utf8(m_builder->GetViewData(_bstr_t(u"<UILayoutDescription"), 50007)));
    // The failed requests leave the stored view alone: it still has the single entry of the first
    // request.
    EXPECT_EQ(1, Count(m_builder->GetLastTranslatedViewData(), "/ViewData/ControlData"));
}

TEST_F(ViewData, TheMemoryOfTheRequestDecides)
{
    _bstr_t error;
    // The same parameter gets a different value in each memory, so the number in the answer tells
    // which memory was read.
    ASSERT_TRUE(m_online.GetParameter(21)->SetFromEngineeringValue(_bstr_t(u"7.5"), error));
    ASSERT_TRUE(m_offline.GetParameter(21)->SetFromEngineeringValue(_bstr_t(u"2.5"), error));
    // Only the view builder is told of the change. The descriptions were built on the offline
    // memory and have to follow through it for 7.5 to appear.
    m_builder->SetMemory(&m_online);
    const std::string online = Attribute(m_builder->GetViewData(List({"21"})), "//ControlData", "value");
    m_builder->SetMemory(&m_offline);
    const std::string offline = Attribute(m_builder->GetViewData(List({"21"})), "//ControlData", "value");
    EXPECT_EQ(7.5, std::stod(online));
    EXPECT_EQ(2.5, std::stod(offline));
}

TEST_F(ViewData, TheListFormAnswersTheSameWhetherTheDescriptionsComeAsElementsOrAsText)
{
    // The same descriptions from a builder that answers text only: the view
    // builder reads them back through a DOM.
    class TextOnly : public IParameterDescriptionBuilder
    {
    public:
        // Keeps a reference to the fixture's own description builder, so both view builders draw
        // on the same source and differ only in the way the descriptions reach them.
        explicit TextOnly(IParameterDescriptionBuilder& inner) : m_inner(inner) {}
        _bstr_t GetParameterDescription(ULONG id, bool enabled) override
        {
            return m_inner.GetParameterDescription(id, enabled);
        }
        void SetMemory(IVirtualMemory*) override {}
        void SetCyclicInterval(LONG) override {}

    private:
        IParameterDescriptionBuilder& m_inner;
    } textOnly(m_descriptions);
    CViewBuilder fromText(&textOnly, &m_methods, &m_offline);
    // A name that is a key in braces, a pre-edit action, and a string never
    // written (null characters).
    CParameterFactory(&m_offline, nullptr).CreateNumericParameter(900, _bstr_t(u"{sec}"), 21);
    m_offline.GetPrimitiveParameter(96)->SetPreEditAction(20030, nullptr);
    // The first list mixes parameters, methods and an empty tag; the others are one parameter
    // alone, one method alone and no control at all.
    const std::vector<std::vector<const char*>> lists = {
        {"menu_zero", "21", "14", "12", "96", "900", "9999", "menu_span", "", "32", "31"},
        {"21"},
        {"menu_span"},
        {},
    };
    for (const auto& list : lists)
    {
        const _bstr_t elements = m_builder->GetViewData(List(list));
        SCOPED_TRACE(Utf8(elements));
        // This line also makes the request on the text-only builder. It has to run before the next
        // one, which compares what the latest request left in each builder.
        EXPECT_EQ(Utf8(fromText.GetViewData(List(list))), Utf8(elements));
        EXPECT_EQ(Utf8(fromText.GetLastAssembledViewData()), Utf8(m_builder->GetLastAssembledViewData()));
    }
    // Requested again because the last round of the loop was the empty list, and the assembled
    // text read below belongs to the latest request.
    const _bstr_t xml = m_builder->GetViewData(List(lists[0]));
    EXPECT_EQ(Utf8(GetText(Text("sec"))), Values(xml, "/ViewData/ControlData[@tag='900']", "name").at(0));
    // The assembled text still has the key in braces, which shows that translation is a later
    // step. The at(0) call throws if the entry is missing instead of reading past the end.
    EXPECT_EQ("{sec}", Values(m_builder->GetLastAssembledViewData(), "/ViewData/ControlData[@tag='900']", "name").at(0));
    EXPECT_EQ("1", Attribute(xml, "/ViewData", "preEditActionFlag"));
}
