// The entries of enumerations and bit enumerations: selection rules of the
// choice collection, equality, copies, the placeholder, and the lists read
// from layout elements.
#include "UI/Controls/ControlsTestDoubles.h"

#include "UI/Controls/Choice/BitEnumCheckBox.h"
#include "UI/Controls/Choice/BitEnumerator.h"
#include "UI/Controls/Choice/ChoiceCollection.h"

#include <gtest/gtest.h>

namespace
{
using uicontrols_test::Element;
using uicontrols_test::Utf8;

// Checks the entry lists behind the choice and bit enumeration controls through their getters. The
// hand-built choice tests start from ThreeChoices, whose second and third entries share tag 6, so
// every lookup by tag has a duplicate to decide on. The XML tests parse a snippet with Element and
// hand its root to the FromXml or ListFromXml reader. The last test alone needs real windows: it
// follows the ownership of a check box by asking whether its window still exists.
CChoiceCollection ThreeChoices()
{
    CChoiceCollection choices;
    choices.Add(CChoice(u"bar", u"7", 0));
    choices.Add(CChoice(u"psi", u"6", 0));
    choices.Add(CChoice(u"psi again", u"6", 0));
    return choices;
}

TEST(ChoiceCollection, OutOfRangeIndexesGiveTheInvalidPlaceholder)
{
    CChoiceCollection choices = ThreeChoices();
    // The entries sit at indexes 0 to 2, so -1 is just below the range, 3 is the first index past
    // it and 100 is far outside. Each must give a readable placeholder instead of failing.
    for (int index : {-1, 3, 100})
    {
        const CChoice& choice = choices.GetAt(index);
        EXPECT_TRUE(choice.IsInvalid()) << index;
        EXPECT_EQ(choice.GetCaption().length(), 0u);
        EXPECT_EQ(choice.GetTag().length(), 0u);
    }
    EXPECT_FALSE(choices.GetAt(2).IsInvalid());
    EXPECT_EQ(Utf8(choices.GetAt(2).GetCaption()), "psi again");
    EXPECT_TRUE(choices.GetSelected().IsInvalid()) << "nothing is selected after construction";
}

TEST(ChoiceCollection, ClearKeepsTheSelectedIndexButSelectsThePlaceholder)
{
    CChoiceCollection choices = ThreeChoices();
    choices.SelectIndex(1);
    choices.Clear();
    // The stored index 1 outlives the entries, so the selection has to read as the placeholder
    // while the count is 0.
    EXPECT_EQ(choices.GetCount(), 0);
    EXPECT_EQ(choices.GetSelectedIndex(), 1);
    EXPECT_TRUE(choices.GetSelected().IsInvalid());
    // Add returns the index of the new entry, and 0 shows that counting starts again after Clear.
    // The kept index 1 still points past this single entry.
    EXPECT_EQ(choices.Add(CChoice(u"only")), 0);
}

TEST(ChoiceCollection, SelectionByTagAndByIndex)
{
    CChoiceCollection choices = ThreeChoices();

    EXPECT_EQ(choices.SelectByTag(u"6"), 1) << "the first of two equal tags wins";
    // The return value and the stored selection are separate results: a miss returns -1 here while
    // the stored index stays 1.
    EXPECT_EQ(choices.SelectByTag(u"99"), -1);
    EXPECT_EQ(choices.GetSelectedIndex(), 1) << "a tag nobody has keeps the selection";
    EXPECT_EQ(choices.SelectByTagOrClear(u"6"), 1);
    // The stored index is still 1 at this point, so the -1 read next can only come from this miss.
    EXPECT_EQ(choices.SelectByTagOrClear(u"99"), -1);
    EXPECT_EQ(choices.GetSelectedIndex(), -1) << "the clearing form drops the selection";
    EXPECT_EQ(choices.SelectByTag(u"6 "), -1) << "tags compare over their full length";

    choices.SelectIndex(2);
    EXPECT_EQ(choices.GetSelectedIndex(), 2);
    choices.SelectIndex(3);
    EXPECT_EQ(choices.GetSelectedIndex(), 2) << "an index not below the count is ignored";
    // With a signed comparison -5 is below the count of 3 and passes the check. As an unsigned
    // number it would be huge and would be ignored like 3.
    choices.SelectIndex(-5);
    EXPECT_EQ(choices.GetSelectedIndex(), -5) << "a negative index is stored (signed comparison)";
    // This setter has no range check: 42 is stored although there are only three entries.
    choices.SetSelectedIndex(42);
    EXPECT_EQ(choices.GetSelectedIndex(), 42);
}

TEST(ChoiceCollection, EqualityLooksAtTagAndCaptionOnly)
{
    EXPECT_EQ(CChoice(u"a", u"1", 0), CChoice(u"a", u"1", 5)) << "the value is not compared";
    EXPECT_NE(CChoice(u"a", u"1", 0), CChoice(u"A", u"1", 0)) << "case-sensitive";
    EXPECT_NE(CChoice(u"a", u"1", 0), CChoice(u"a", u"2", 0));
    // A default _bstr_t holds no string at all, while u"" is a string of length 0. Equality must
    // not tell them apart.
    EXPECT_EQ(CChoice(_bstr_t(), _bstr_t(), 0), CChoice(u"", u"", 0)) << "absent equals empty";

    CChoiceCollection first = ThreeChoices();
    CChoiceCollection second = ThreeChoices();
    first.SelectIndex(0);
    second.SelectIndex(2);
    EXPECT_EQ(first, second) << "the selection is not compared";
    second.Add(CChoice(u"more"));
    EXPECT_NE(first, second);
}

TEST(ChoiceCollection, CopiesAreIndependentAndKeepTheSelection)
{
    CChoiceCollection original = ThreeChoices();
    original.SelectIndex(1);
    CChoiceCollection copy(original);
    CChoiceCollection assigned;
    // The target already holds an entry, so the assignment has to replace the list. If it
    // appended, four entries would be compared with three.
    assigned.Add(CChoice(u"old"));
    assigned = original;
    for (const CChoiceCollection* c : {&copy, &assigned})
    {
        EXPECT_EQ(*c, original);
        EXPECT_EQ(c->GetSelectedIndex(), 1);
    }
    // Emptying the source last shows whether storage is shared: a shared list would drop the
    // copy's count from 3 to 0.
    original.Clear();
    EXPECT_EQ(copy.GetCount(), 3) << "the copy owns its own choices";
    EXPECT_EQ(Utf8(copy.GetAt(0).GetCaption()), "bar");
}

TEST(ChoiceCollection, ReadFromEveryChoiceBelowTheElementInOrder)
{
    // The second Choice sits inside a Group, so a search of direct children alone would find two
    // entries instead of three.
    const CChoiceCollection choices = CChoiceCollection::FromXml(Element(
        u"<FdtComboBoxControl><Choice caption='bar' tag='7'/><Group><Choice caption='psi'/></Group>"
        u"<Choice tag='9'/></FdtComboBoxControl>"));
    ASSERT_EQ(choices.GetCount(), 3);
    EXPECT_EQ(Utf8(choices.GetAt(0).GetCaption()), "bar");
    EXPECT_EQ(Utf8(choices.GetAt(0).GetTag()), "7");
    EXPECT_EQ(Utf8(choices.GetAt(1).GetCaption()), "psi") << "nested choices count";
    // An attribute that is not there reads as an empty text, and reading a list selects nothing.
    EXPECT_EQ(choices.GetAt(1).GetTag().length(), 0u);
    EXPECT_EQ(Utf8(choices.GetAt(2).GetTag()), "9");
    EXPECT_EQ(choices.GetAt(2).GetValue(), 0);
    EXPECT_EQ(choices.GetSelectedIndex(), -1);
}

TEST(ChoiceCollection, OnlyTheUnprefixedCaptionAndTagAttributesCountWhereverTheyStand)
{
    // The prefixed caption stands before the plain one and the prefixed tag after it. A reader
    // that ignored prefixes would give 'no' for one of them, whether it took the first or the last
    // match.
    const CChoiceCollection choices = CChoiceCollection::FromXml(Element(
        u"<FdtComboBoxControl xmlns:x='urn:x'><Choice x:caption='no' other='1' tag='t' caption='yes' x:tag='no'/>"
        u"<Choice x:tag='no' caption=''/></FdtComboBoxControl>"));
    ASSERT_EQ(choices.GetCount(), 2);
    EXPECT_EQ(Utf8(choices.GetAt(0).GetCaption()), "yes");
    EXPECT_EQ(Utf8(choices.GetAt(0).GetTag()), "t");
    EXPECT_EQ(choices.GetAt(1).GetCaption().length(), 0u);
    EXPECT_EQ(choices.GetAt(1).GetTag().length(), 0u);
}

TEST(BitEnumerator, ReadFromTheLayoutElementWithLeadingDigitValues)
{
    const std::vector<CBitEnumerator> entries = CBitEnumerator::ListFromXml(Element(
        u"<FdtBitEnumeratedControl><BitEnumerator value='1' label='Fault' tooltip='Device fault'/>"
        u"<BitEnumerator value=' 128x' label='Config'/><BitEnumerator value='abc'/>"
        u"<BitEnumerator value='4294967295'/><BitEnumerator value='-1'/></FdtBitEnumeratedControl>"));
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].GetValue(), 1);
    EXPECT_EQ(Utf8(entries[0].GetLabel()), "Fault");
    EXPECT_EQ(Utf8(entries[0].GetTooltip()), "Device fault");
    EXPECT_EQ(entries[1].GetValue(), 128) << "white space first, the rest ignored";
    EXPECT_EQ(entries[1].GetTooltip().length(), 0u);
    EXPECT_EQ(entries[2].GetValue(), 0) << "no digits";
    // 4294967295 has all 32 bits set, which is the same pattern as -1. The cast to ULONG compares
    // the mask without its sign.
    EXPECT_EQ(static_cast<ULONG>(entries[3].GetValue()), 0xFFFFFFFFu) << "the mask is unsigned";
    EXPECT_EQ(static_cast<ULONG>(entries[4].GetValue()), 0xFFFFFFFFu) << "a sign is accepted";
}

TEST(BitEnumerator, ACopyHasNoCheckBoxAndReplacingOneDestroysTheOld)
{
    // Declared first and therefore destroyed last, so the parent window outlives the entries that
    // own check boxes.
    uicontrols_test::FakeView view;
    CBitEnumerator entry(u"Fault", u"tip", 4);
    auto* first = new CBitEnumCheckBox;
    const HWND firstWindow = first->Create(view.GetWindow(), RECT{0, 0, 10, 10}, u"first", WS_CHILD);
    ASSERT_NE(firstWindow, nullptr);
    // The entry owns the check box from here on. Deleting it in the test as well would free it
    // twice.
    entry.SetCheckBox(first);
    EXPECT_EQ(entry.GetCheckBox(), first);

    // Two entries holding the same pointer would both delete it, so a copy takes the texts and the
    // value but no check box.
    const CBitEnumerator copy(entry);
    CBitEnumerator assigned(0);
    assigned = entry;
    EXPECT_EQ(copy.GetCheckBox(), nullptr);
    EXPECT_EQ(assigned.GetCheckBox(), nullptr);
    EXPECT_EQ(Utf8(assigned.GetLabel()), "Fault");
    EXPECT_EQ(Utf8(assigned.GetTooltip()), "tip");
    EXPECT_EQ(assigned.GetValue(), 4);

    auto* second = new CBitEnumCheckBox;
    const HWND secondWindow = second->Create(view.GetWindow(), RECT{0, 0, 10, 10}, u"second", WS_CHILD);
    entry.SetCheckBox(second);
    EXPECT_FALSE(IsWindow(firstWindow)) << "the replaced check box's window is destroyed";
    EXPECT_EQ(entry.GetCheckBox(), second);
    // The handle is kept outside the block so that it can still be queried after the entry's
    // destructor has run.
    HWND thirdWindow = nullptr;
    {
        CBitEnumerator scoped(u"Other", 8);
        auto* third = new CBitEnumCheckBox;
        thirdWindow = third->Create(view.GetWindow(), RECT{0, 20, 10, 30}, u"third", WS_CHILD);
        scoped.SetCheckBox(third);
    }
    EXPECT_FALSE(IsWindow(thirdWindow)) << "an entry going away takes its check box along";
    entry.SetCheckBox(nullptr);
    EXPECT_FALSE(IsWindow(secondWindow)) << "taking the check box away destroys it too";
    // Every check box object is freed on the way (LeakSanitizer checks).
}
} // namespace
