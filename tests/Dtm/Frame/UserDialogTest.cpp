// User messages through the frame: the document the frame is given (built
// from the template, validated), the button read from the frame's answer,
// and every way the answer or the frame can let the dialog down.
#include "Dtm/Frame/UserDialog.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"
#include "FrameTestSupport.h"
#include "RecordingFrame.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace frametest;

namespace
{
// The attributes of a user-message document as the frame receives it.
struct Message
{
    // Title and text default to empty so that a case table can name just the three choice
    // attributes; ReadMessage fills all five.
    std::string type, buttons, defaultButton, title = {}, text = {};
};

// Parses a document the frame was sent and picks out the attributes the tests compare. The
// namespace is checked with EXPECT, so a mismatch is reported and the attributes are still read.
Message ReadMessage(const std::string& document)
{
    IXMLDOMDocument2Ptr dom = GetXMLLoader()->LoadFromString(_bstr_t(document.c_str()), false);
    EXPECT_EQ(Utf8(dom->GetdocumentElement()->GetnamespaceURI()), "x-schema:FDTUserMessageSchema.xml");
    auto attribute = [&](const WCHAR* xpath) { return Utf8(CXMLUtilities::GetNodeValue(dom, xpath, true)); };
    return {attribute(u"/FDT/FDTUserMessage/@messageType"), attribute(u"/FDT/FDTUserMessage/@messageButtons"),
            attribute(u"/FDT/FDTUserMessage/@messageDefault"), attribute(u"/FDT/FDTUserMessage/@title"),
            attribute(u"/FDT/FDTUserMessage/TextLine/@fdt:string")};
}

// Builds the frame's reply around one button name. The name is pasted into a single-quoted
// attribute, so it must not contain an apostrophe, an ampersand or a less-than sign.
_bstr_t Answer(const std::string& button)
{
    const std::string text = "<?xml version='1.0'?><FDT xmlns='x-schema:FDTUserMessageSchema.xml'>"
                             "<FDTUserMessageResult resultMessage='" +
                             button + "'/></FDT>";
    return _bstr_t(text.c_str());
}

class UserDialogTest : public ::testing::Test
{
protected:
    // Declared ahead of the services, so the schemas are in place before them and are given up
    // after them. The dialog validates its document before asking the frame, and Validate in the
    // tests needs the same schemas.
    SchemaCacheScope schemas{"FDT1.2.1"};
    FakeContainerServices services;
};
} // namespace

TEST_F(UserDialogTest, FullFormWritesTheChoicesAndReturnsThePressedButton)
{
    struct Case
    {
        // Plain numbers instead of the enumerations, so that values such as 9, -1 and -4 can stand
        // in the table; they are cast at the call.
        LONG type, buttons, defaultButton;
        Message expected;
        const char* answer;
        EMessageResult result;
    };
    // In the third row from the top, type 3, buttons 1 and default 3 become messageStop, buttonsOk
    // and buttonOk. The first two rows differ in the answer alone, and the row {1, 3, 1} offers
    // Retry as default but is answered with Cancel: the result has to come from the answer, not
    // from the default button.
    const std::vector<Case> cases = {
        {2, 2, 4, {"messageQuestion", "buttonsOkCancel", "buttonCancel"}, "buttonOk", MessageResult_buttonOk},
        {2, 2, 4, {"messageQuestion", "buttonsOkCancel", "buttonCancel"}, "buttonCancel", MessageResult_buttonCancel},
        {3, 1, 3, {"messageStop", "buttonsOk", "buttonOk"}, "buttonOk", MessageResult_buttonOk},
        {0, 0, 0, {"messageExclamation", "buttonsAbortRetryIgnore", "buttonAbort"}, "buttonAbort",
         MessageResult_buttonAbort},
        {0, 0, 1, {"messageExclamation", "buttonsAbortRetryIgnore", "buttonRetry"}, "buttonRetry",
         MessageResult_buttonRetry},
        {0, 0, 2, {"messageExclamation", "buttonsAbortRetryIgnore", "buttonIgnore"}, "buttonIgnore",
         MessageResult_buttonIgnore},
        {1, 3, 1, {"messageInformation", "buttonsRetryCancel", "buttonRetry"}, "buttonCancel",
         MessageResult_buttonCancel},
        {2, 4, 5, {"messageQuestion", "buttonsYesNo", "buttonYes"}, "buttonYes", MessageResult_buttonYes},
        {2, 5, 6, {"messageQuestion", "buttonsYesNoCancel", "buttonNo"}, "buttonNo", MessageResult_buttonNo},
        // Numbers outside the lists fall back to the information type and the OK button.
        {9, -1, 3, {"messageInformation", "buttonsOk", "buttonOk"}, "nobutton", MessageResult_nobutton},
        {-4, 6, 3, {"messageInformation", "buttonsOk", "buttonOk"}, "buttonOk", MessageResult_buttonOk},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.buttons) + "/" + std::to_string(c.defaultButton) +
                     " answered " + c.answer);
        // The fake services live through all rows, so the record is emptied for the size check
        // below to count this row's message alone.
        services.userMessages.clear();
        services.dialog = [&](const _bstr_t&) { return Answer(c.answer); };
        CUserDialog dialog(&services);
        const EMessageResult result =
            dialog.ShowDialog(static_cast<EMessageType>(c.type), _bstr_t(u"Download"), _bstr_t(u"Apply changes?"),
                              static_cast<EMessageButtons>(c.buttons), static_cast<EMessageDefault>(c.defaultButton));
        EXPECT_EQ(result, c.result);
        // ASSERT because the next line indexes the first message; a failure here ends the test,
        // remaining rows included.
        ASSERT_EQ(services.userMessages.size(), 1u);
        const Message sent = ReadMessage(services.userMessages[0]);
        EXPECT_EQ(sent.type, c.expected.type);
        EXPECT_EQ(sent.buttons, c.expected.buttons);
        EXPECT_EQ(sent.defaultButton, c.expected.defaultButton);
        EXPECT_EQ(sent.title, "Download");
        EXPECT_EQ(sent.text, "Apply changes?");
        // ReadMessage looks at single attributes and would accept a document with other mistakes
        // in it; this checks the whole text against the schema.
        EXPECT_NO_THROW(GetXMLLoader()->Validate(_bstr_t(u"test"), _bstr_t(services.userMessages[0].c_str()), true));
    }
}

// The short overload takes neither buttons nor a default button, so both must come out as OK
// without the caller naming them.
TEST_F(UserDialogTest, ShortFormAlwaysOffersOkAndIgnoresTheAnswer)
{
    // The full form parses the answer and logs text like this as invalid XML. Here nothing may be
    // thrown, which holds as long as the answer is not interpreted.
    services.dialog = [](const _bstr_t&) { return _bstr_t(u"not even XML"); };
    CUserDialog dialog(&services);
    EXPECT_NO_THROW(dialog.ShowDialog(MessageType_messageStop, _bstr_t(u"Upload"), _bstr_t(u"Device is busy")));
    ASSERT_EQ(services.userMessages.size(), 1u);
    const Message sent = ReadMessage(services.userMessages[0]);
    EXPECT_EQ(sent.type, "messageStop");
    EXPECT_EQ(sent.buttons, "buttonsOk");
    EXPECT_EQ(sent.defaultButton, "buttonOk");
    EXPECT_EQ(sent.title, "Upload");
    EXPECT_EQ(sent.text, "Device is busy");
}

// The full form turns each failure into MessageResult_nobutton. A frame may also answer "nobutton"
// itself, so the result alone does not tell the two apart; the log entry is what shows a failure.
TEST_F(UserDialogTest, FullFormAnswersNoButtonForEveryBadAnswerOrFailure)
{
    struct Case
    {
        const char* name;
        std::function<_bstr_t(const _bstr_t&)> frame;
        const char* logged; // what the level-1 entry shows; null: no entry
    };
    // Answers that cannot be read and exceptions from the frame leave a level-1 entry. A readable
    // answer with an unknown name is mapped to no button quietly: "ButtonOk" differs from
    // "buttonOk" in one letter's case and is already unknown.
    const std::vector<Case> cases = {
        {"answer without resultMessage",
         [](const _bstr_t&) {
             // Well-formed and in the right namespace, so parsing succeeds and it is the lookup of
             // the attribute that fails; the log then names the query.
             return _bstr_t(u"<FDT xmlns='x-schema:FDTUserMessageSchema.xml'><FDTUserMessageResult/></FDT>");
         },
         "//@resultMessage"},
        {"frame refused (empty answer)", [](const _bstr_t&) { return _bstr_t(u""); }, "Invalid XML format"},
        {"answer is not XML", [](const _bstr_t&) { return _bstr_t(u"buttonOk"); }, "Invalid XML format"},
        {"unknown button", [](const _bstr_t&) { return Answer("buttonMaybe"); }, nullptr},
        {"button in other letter case", [](const _bstr_t&) { return Answer("ButtonOk"); }, nullptr},
        {"frame throws a framework error",
         [](const _bstr_t&) -> _bstr_t { throw CBaseException(_bstr_t(u"frame"), 583, _bstr_t(u"")); }, "frame\n"},
        {"frame throws a COM error", [](const _bstr_t&) -> _bstr_t { throw _com_error(E_FAIL); }, "COM exception"},
        {"frame throws something else", [](const _bstr_t&) -> _bstr_t { throw std::runtime_error("gone"); },
         "C++ Exception"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        services.dialog = c.frame;
        CUserDialog dialog(&services);
        // A new tail for each row: the rows that expect no level-1 entry would fail if entries of
        // earlier rows were still in the text.
        LogTail log;
        EXPECT_EQ(dialog.ShowDialog(MessageType_messageQuestion, _bstr_t(u"t"), _bstr_t(u"x"),
                                    MessageButtons_buttonsOkCancel, MessageDefault_buttonOk),
                  MessageResult_nobutton);
        const std::string text = log.Text();
        // The null check also guards the search, since std::string::find must not be given a null
        // pointer.
        if (c.logged)
        {
            EXPECT_NE(text.find("Level: 1"), std::string::npos) << text;
            EXPECT_NE(text.find(c.logged), std::string::npos) << text;
        }
        else
        {
            EXPECT_EQ(text.find("Level: 1"), std::string::npos) << text;
        }
    }
}

// The short form has no result in which to report a failure, so exceptions pass through it. The
// code 583 is the one thrown by the frame's lambda; the full form turns the same exception into no
// button.
TEST_F(UserDialogTest, FailuresOfTheShortFormReachTheCaller)
{
    services.dialog = [](const _bstr_t&) -> _bstr_t { throw CBaseException(_bstr_t(u"frame"), 583, _bstr_t(u"")); };
    CUserDialog dialog(&services);
    EXPECT_EQ(CatchBaseException([&] {
                  dialog.ShowDialog(MessageType_messageInformation, _bstr_t(u"t"), _bstr_t(u"x"));
              }).GetErrorCode(),
              583);

    // A dialog without services can be constructed; the missing pointer shows when a message is to
    // be shown. The short form throws 528, the full form answers no button.
    CUserDialog unwired(nullptr);
    EXPECT_EQ(CatchBaseException([&] {
                  unwired.ShowDialog(MessageType_messageInformation, _bstr_t(u"t"), _bstr_t(u"x"));
              }).GetErrorCode(),
              528);
    EXPECT_EQ(unwired.ShowDialog(MessageType_messageInformation, _bstr_t(u"t"), _bstr_t(u"x"), MessageButtons_buttonsOk,
                                 MessageDefault_buttonOk),
              MessageResult_nobutton);
}

// Unlike the type and the button set, the default button has no fallback: 7 has no name, the
// attribute stays empty and validation stops the message.
TEST_F(UserDialogTest, DefaultButtonOutsideTheListFailsValidationAndTheFrameIsNotAsked)
{
    // An empty messageDefault is no value of the schema's enumeration.
    services.dialog = [](const _bstr_t&) { return Answer("buttonOk"); };
    CUserDialog dialog(&services);
    LogTail log;
    EXPECT_EQ(dialog.ShowDialog(MessageType_messageQuestion, _bstr_t(u"t"), _bstr_t(u"x"), MessageButtons_buttonsOk,
                                static_cast<EMessageDefault>(7)),
              MessageResult_nobutton);
    // The frame would have answered buttonOk, so the result above and this empty record together
    // show that the dialog gave up before the call.
    EXPECT_TRUE(services.userMessages.empty());
    EXPECT_NE(log.Text().find("CUserDialog::ShowDialog ("), std::string::npos);
}

TEST_F(UserDialogTest, TextsAreStoredAsAttributeValuesNeverSplicedIntoTheDocument)
{
    // Each text would damage a document put together by pasting. The third closes a single-quoted
    // attribute and brings its own messageButtons, the sixth brings a second FDTUserMessage
    // element, and the text in braces has to arrive unreplaced. The empty text must come back as
    // an empty attribute.
    const std::vector<std::string> texts = {
        "it's", "a < b", "x' messageButtons='buttonsYesNo", "{DTMCOREIMPL_SHUTDOWN_THREAD}", "\"quoted\" & more",
        "]]><FDTUserMessage/>", "",
    };
    services.dialog = [](const _bstr_t&) { return Answer("buttonOk"); };
    for (const std::string& text : texts)
    {
        SCOPED_TRACE(text);
        services.userMessages.clear();
        CUserDialog dialog(&services);
        EXPECT_EQ(dialog.ShowDialog(MessageType_messageInformation, _bstr_t(text.c_str()), _bstr_t(text.c_str()),
                                    MessageButtons_buttonsOkCancel, MessageDefault_buttonCancel),
                  MessageResult_buttonOk);
        ASSERT_EQ(services.userMessages.size(), 1u);
        const Message sent = ReadMessage(services.userMessages[0]);
        EXPECT_EQ(sent.title, text);
        EXPECT_EQ(sent.text, text);
        // Would read buttonsYesNo, or the document would not load, if the third text had broken
        // out of its attribute.
        EXPECT_EQ(sent.buttons, "buttonsOkCancel");
        IXMLDOMDocument2Ptr dom = GetXMLLoader()->LoadFromString(_bstr_t(services.userMessages[0].c_str()), false);
        EXPECT_EQ(dom->selectNodes(u"//FDTUserMessage")->Getlength(), 1);
        // The four are messageType, messageButtons, messageDefault and title; the message text
        // sits on the TextLine child and is not counted here.
        EXPECT_EQ(dom->selectNodes(u"//FDTUserMessage/@*")->Getlength(), 4);
    }
}
