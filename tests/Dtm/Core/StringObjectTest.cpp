/*
 * Checks how CStringObject takes its value from XML or plain text, gives it back unescaped, and
 * marks itself dirty.
 */
#include "Dtm/Core/StringObject.h"

#include <gtest/gtest.h>

namespace
{

TEST(StringObject, ReadTakesTheStringObjectElementOrElseTheTextItself)
{
    struct Case
    {
        const WCHAR* text;
        const WCHAR* value;
    };
    // Input without a complete StringObject element, such as the cut one, becomes the value whole;
    // an empty element gives an empty value.
    const Case cases[] = {
        {u"<StringObject>X</StringObject>", u"X"},
        {u"<?xml version='1.0'?><Data><StringObject>PT 4711</StringObject></Data>", u"PT 4711"},
        {u"<StringObject/>", u""},
        {u"PT-4711", u"PT-4711"},
        {u"", u""},
        {u"<Other>Y</Other>", u"<Other>Y</Other>"},
        {u"<StringObject>cut", u"<StringObject>cut"},
        {u"a < b & c", u"a < b & c"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
        CStringObject object;
        object.ReadFromXML(c.text);
        EXPECT_EQ(_bstr_t(c.value), object.GetValue());
        EXPECT_FALSE(object.IsDirty());
    }
}

TEST(StringObject, WritesTheValueWithoutMarkup)
{
    CStringObject object;
    EXPECT_EQ(_bstr_t(u""), object.WriteToXML());
    object.SetValue(u"<Tag & 'quotes'>");
    EXPECT_EQ(_bstr_t(u"<Tag & 'quotes'>"), object.WriteToXML());

    // The written text is no well-formed XML, so this round trip rests on the reader taking such
    // text as it stands.
    CStringObject copy;
    copy.ReadFromXML(object.WriteToXML());
    EXPECT_EQ(object.GetValue(), copy.GetValue());
}

TEST(StringObject, OnlyAChangedValueMakesItDirty)
{
    CStringObject object;
    // A new object starts dirty, so the flag is reset before the comparisons.
    EXPECT_TRUE(object.IsDirty());
    object.ResetDirty();
    object.SetValue(u"");
    EXPECT_FALSE(object.IsDirty());

    object.SetValue(u"PT-1");
    EXPECT_TRUE(object.IsDirty());
    // Reading clears the flag and makes PT-1 the value the next SetValue is compared with.
    object.ReadFromXML(u"PT-1");
    object.SetValue(u"PT-1");
    EXPECT_FALSE(object.IsDirty());
    object.SetValue(u"pt-1"); // case counts
    EXPECT_TRUE(object.IsDirty());
}

} // namespace
