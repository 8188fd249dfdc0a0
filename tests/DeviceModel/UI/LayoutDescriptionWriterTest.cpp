// The layout description writer: where it writes, what each control
// operation writes, and the operations that refuse an unsuitable control.
#include "UITestSupport.h"

#include "DeviceModel/UI/LayoutDescriptionWriter.h"
#include "Framework/XMLLoaderImpl.h"

#include <gtest/gtest.h>

using namespace uitest;

namespace
{
IXMLDOMDocument2Ptr EmptyDocument()
{
    IXMLDOMDocument2Ptr document;
    document.CreateInstance(CLSID_DOMDocument30);
    return document;
}

using Strings = std::vector<std::string>;
} // namespace

TEST(LayoutDescriptionWriter, AnEmptyDocumentGetsTheRootAndOneViewWithItsAttributesInOrder)
{
    IXMLDOMDocument2Ptr document = EmptyDocument();
    LayoutDescriptionWriter writer(document);
    writer.AddGenericView(1, 0, false, 0);

    IXMLDOMElementPtr root = document->GetdocumentElement();
    ASSERT_TRUE(root);
    EXPECT_EQ("UILayoutDescription", Utf8(root->GetnodeName()));
    EXPECT_EQ(1, Count(writer.GetXML(), "/UILayoutDescription/ApplicationArea"));
    IXMLDOMNodePtr view = document->selectSingleNode(_bstr_t(u"/UILayoutDescription/ApplicationArea/GenericView"));
    ASSERT_TRUE(view);
    EXPECT_EQ((Strings{"layoutManager", "viewId"}), AttributeNames(view));
    EXPECT_EQ("SingleColumnLayout", Attribute(view, ".", "layoutManager"));
    EXPECT_EQ("1", Attribute(view, ".", "viewId"));
}

TEST(LayoutDescriptionWriter, AMethodPageKeepsItsOneLayoutDescription)
{
    IXMLDOMDocument2Ptr page = Parse(_bstr_t(u"<MethodPage>\t<UILayoutDescription>\t</UILayoutDescription>\t"
                                             u"<ControlData>\t</ControlData>\t<Response>\t</Response></MethodPage>"));
    LayoutDescriptionWriter writer(page);
    writer.AddGenericView(1, 0, false, 0);
    writer.AddCaptionControl(1, _bstr_t(u"Running"));
    const _bstr_t xml = writer.GetXML();
    EXPECT_EQ(1, Count(xml, "//UILayoutDescription"));
    EXPECT_EQ("Running", Attribute(xml, "/MethodPage/UILayoutDescription/ApplicationArea/GenericView[@viewId='1']/"
                                        "FdtCaptionControl",
                                   "label"));
    EXPECT_EQ("MethodPage", Utf8(page->GetdocumentElement()->GetnodeName()));
}

TEST(LayoutDescriptionWriter, ViewAttributesFollowLayoutKindAutoSizeAndHelpContext)
{
    struct Case
    {
        LONG layoutKind;
        bool autoSize;
        ULONG helpContext;
        Strings names;
        std::string layout, autoSizeValue, help;
    };
    const std::vector<Case> cases = {
        {0, false, 0, {"layoutManager", "viewId"}, "SingleColumnLayout", "<none>", "<none>"},
        {1, false, 0, {"layoutManager", "viewId"}, "DummyLayout", "<none>", "<none>"},
        {2, true, 0, {"layoutManager", "autoSizeLables", "viewId"}, "SingleColumnLayout", "1", "<none>"},
        {1, true, 4711, {"layoutManager", "autoSizeLables", "helpContextId", "viewId"}, "DummyLayout", "1", "4711"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.layoutKind);
        IXMLDOMDocument2Ptr document = EmptyDocument();
        LayoutDescriptionWriter writer(document);
        IXMLDOMElementPtr view = writer.AddGenericView(4000000000u, c.layoutKind, c.autoSize, c.helpContext);
        EXPECT_EQ(c.names, AttributeNames(view));
        EXPECT_EQ(c.layout, Attribute(view, ".", "layoutManager"));
        EXPECT_EQ(c.autoSizeValue, Attribute(view, ".", "autoSizeLables"));
        EXPECT_EQ(c.help, Attribute(view, ".", "helpContextId"));
        EXPECT_EQ("4000000000", Attribute(view, ".", "viewId"));
    }
}

TEST(LayoutDescriptionWriter, ControlOperationsWriteTheirElementsAndAttributes)
{
    IXMLDOMDocument2Ptr document = EmptyDocument();
    LayoutDescriptionWriter writer(document);
    writer.AddGenericView(1, 0, false, 0);
    struct Case
    {
        IXMLDOMElementPtr element;
        std::string name;
        Strings attributes;
        std::string tag, length;
    };
    const std::vector<Case> cases = {
        {writer.AddCaptionControl(1, _bstr_t(u"Caption")), "FdtCaptionControl", {"controlId", "label"}, "<none>",
         "<none>"},
        {writer.AddStaticTextControl(2, _bstr_t(u""), _bstr_t(u"Text")), "FdtStaticTextControl",
         {"controlId", "label"}, "<none>", "<none>"},
        {writer.AddStaticTextControl(3, _bstr_t(u"static_control"), _bstr_t(u"")), "FdtStaticTextControl",
         {"controlId", "label", "tag"}, "static_control", "<none>"},
        {writer.AddTextControl(4, _bstr_t(u"21"), _bstr_t(u"L"), -1), "FdtTextControl", {"controlId", "label", "tag"},
         "21", "<none>"},
        {writer.AddTextControl(5, _bstr_t(u"21"), _bstr_t(u"L"), 0), "FdtTextControl", {"controlId", "label", "tag"},
         "21", "<none>"},
        {writer.AddTextControl(6, _bstr_t(u"21"), _bstr_t(u"L"), 32), "FdtTextControl",
         {"controlId", "label", "tag", "stringLength"}, "21", "32"},
        {writer.AddPackedAsciiControl(7, _bstr_t(u"2"), _bstr_t(u"Tag"), 8), "FdtPackedAsciiControl",
         {"controlId", "label", "tag", "stringLength"}, "2", "8"},
        {writer.AddButtonControl(8, _bstr_t(u""), _bstr_t(u"OK")), "FdtButtonControl", {"controlId", "label", "tag"},
         "", "<none>"},
        {writer.AddComboBoxControl(9, _bstr_t(u"user_selection"), _bstr_t(u"Pick")), "FdtComboBoxControl",
         {"controlId", "label", "tag"}, "user_selection", "<none>"},
        {writer.AddBitEnumeratedControl(10, _bstr_t(u"0"), _bstr_t(u"Bits")), "FdtBitEnumeratedControl",
         {"controlId", "label", "tag"}, "0", "<none>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.name, Utf8(c.element->GetnodeName()));
        EXPECT_EQ(c.attributes, AttributeNames(c.element));
        EXPECT_EQ(c.tag, Attribute(c.element, ".", "tag"));
        EXPECT_EQ(c.length, Attribute(c.element, ".", "stringLength"));
    }
    const _bstr_t xml = writer.GetXML();
    EXPECT_EQ(10, Count(xml, "//GenericView/*"));
    EXPECT_EQ(1, Count(xml, "//FdtComboBoxControl/ChoiceCollection"));
    EXPECT_EQ(0, Count(xml, "//FdtComboBoxControl/ChoiceCollection/*"));
    EXPECT_EQ(1, Count(xml, "//FdtBitEnumeratedControl/BitEnumeratorList"));
}

TEST(LayoutDescriptionWriter, ChoicesBitsAndGroupTypeGoOnlyToASuitableCurrentControl)
{
    IXMLDOMDocument2Ptr document = EmptyDocument();
    LayoutDescriptionWriter writer(document);
    EXPECT_FALSE(writer.SetGroupType(1));
    EXPECT_FALSE(writer.AddChoice(_bstr_t(u"a"), _bstr_t(u"0")));
    writer.AddOverwriteSize(400, 0); // no current control: nothing
    writer.AddGenericView(1, 0, false, 0);

    IXMLDOMElementPtr combo = writer.AddComboBoxControl(1, _bstr_t(u"user_selection"), _bstr_t(u""));
    EXPECT_TRUE(writer.AddChoice(_bstr_t(u"first"), _bstr_t(u"0")));
    EXPECT_TRUE(writer.AddChoice(_bstr_t(u"second"), _bstr_t(u"1")));
    EXPECT_FALSE(writer.AddBitEnumerator(_bstr_t(u"b"), 1, _bstr_t(u"")));
    const _bstr_t before = writer.GetXML();

    writer.AddButtonControl(2, _bstr_t(u"ok"), _bstr_t(u"OK"));
    EXPECT_FALSE(writer.AddChoice(_bstr_t(u"third"), _bstr_t(u"2")));
    EXPECT_TRUE(writer.SetGroupType(1));
    writer.AddOverwriteSize(400, 0);
    writer.AddOverwriteSize(0, -3);
    writer.AddOverwriteLabelLines(0);
    writer.AddOverwriteLabelLines(3);
    const _bstr_t xml = writer.GetXML();
    EXPECT_EQ(Values(before, "//Choice", "caption"), Values(xml, "//Choice", "caption"));
    EXPECT_EQ((Strings{"first", "second"}), Values(xml, "//FdtComboBoxControl/ChoiceCollection/Choice", "caption"));
    EXPECT_EQ((Strings{"caption", "tag"}), AttributeNames(Parse(xml)->selectSingleNode(_bstr_t(u"//Choice"))));
    EXPECT_EQ("1", Attribute(xml, "//FdtButtonControl", "groupType"));
    EXPECT_EQ((Strings{"400", "<none>"}), Values(xml, "//FdtButtonControl/OverwriteSize", "controlWidth"));
    EXPECT_EQ((Strings{"<none>", "<none>"}), Values(xml, "//FdtButtonControl/OverwriteSize", "controlHeight"));
    EXPECT_EQ((Strings{"<none>", "3"}), Values(xml, "//FdtButtonControl/OverwriteLabelLines", "labelLines"));

    writer.AddBitEnumeratedControl(3, _bstr_t(u"0"), _bstr_t(u""));
    EXPECT_TRUE(writer.AddBitEnumerator(_bstr_t(u"Bit 0"), 1, _bstr_t(u"help")));
    EXPECT_EQ("ok", Attribute(writer.GetXML(), "//BitEnumerator", "status"));

    // select_from_list returns to its combo box
    writer.SetCurrentControl(combo);
    EXPECT_TRUE(writer.AddChoice(_bstr_t(u"third"), _bstr_t(u"2")));
    EXPECT_EQ(3, Count(writer.GetXML(), "//FdtComboBoxControl/ChoiceCollection/Choice"));
}

TEST(LayoutDescriptionWriter, AControlWithoutViewIsAnInvalidPointerAndAppendsNothing)
{
    IXMLDOMDocument2Ptr document = EmptyDocument();
    LayoutDescriptionWriter writer(document);
    try
    {
        writer.AddCaptionControl(1, _bstr_t(u"x"));
        FAIL() << "no error";
    }
    catch (const _com_error& error)
    {
        EXPECT_EQ(E_POINTER, error.Error());
    }
    EXPECT_EQ(0, Count(writer.GetXML(), "//FdtCaptionControl"));
}

TEST(LayoutDescriptionWriter, ElementWritersKeepOneValidatorAndOrderedChildren)
{
    IXMLDOMDocument2Ptr document = Parse(_bstr_t(u"<ControlData tag='21'/>"));
    IXMLDOMElementPtr element = document->GetdocumentElement();
    LayoutDescriptionWriter::AddValidator(element, 0, _bstr_t(u"0"), _bstr_t(u"255"));
    LayoutDescriptionWriter::AddValidator(element, 1, _bstr_t(u"-1.5"), _bstr_t(u"2.5"));
    LayoutDescriptionWriter::AddChoiceElement(element, _bstr_t(u"bar"), _bstr_t(u"7"), _bstr_t(u"Bar unit"));
    LayoutDescriptionWriter::AddChoiceElement(element, _bstr_t(u"psi"), _bstr_t(u"6"));
    LayoutDescriptionWriter::AddBitEnumeratorElement(element, _bstr_t(u"Fault"), 128, _bstr_t(u""), _bstr_t(u"error"));
    const _bstr_t xml = document->Getxml();
    EXPECT_EQ(1, Count(xml, "/ControlData/Validator"));
    EXPECT_EQ("numericRange_double", Attribute(xml, "/ControlData/Validator", "type"));
    EXPECT_EQ("-1.5", Attribute(xml, "/ControlData/Validator", "min"));
    EXPECT_EQ("2.5", Attribute(xml, "/ControlData/Validator", "max"));
    EXPECT_EQ((Strings{"7", "6"}), Values(xml, "/ControlData/ChoiceCollection/Choice", "tag"));
    EXPECT_EQ((Strings{"Bar unit", "<none>"}), Values(xml, "/ControlData/ChoiceCollection/Choice", "tooltip"));
    IXMLDOMNodePtr bit = document->selectSingleNode(_bstr_t(u"/ControlData/BitEnumeratorList/BitEnumerator"));
    ASSERT_TRUE(bit);
    EXPECT_EQ((Strings{"label", "value", "tooltip", "status"}), AttributeNames(bit));
    EXPECT_EQ("128", Attribute(bit, ".", "value"));

    LayoutDescriptionWriter::AddValidator(element, 2, _bstr_t(u"0"), _bstr_t(u"9"));
    EXPECT_EQ("numericRange", Attribute(document->Getxml(), "/ControlData/Validator", "type"));
}
