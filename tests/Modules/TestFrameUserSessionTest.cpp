// The test frame's user session (--ui) as a user runs it: the real program
// opens the online or the offline control library in its frame window after
// the upload and works with it through the input driver against the
// simulated transmitter; each step's heading, the window tree, the pictures
// of --snapshot and what the device and the data set hold afterwards.
#include "TestFrameProgramRun.h"

#include "support/TempFolder.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace
{
using testframeprogram::InOrder;
using testframeprogram::Outcome;
using testframeprogram::RunTestFrame;

// The rows of a view in the window tree: the label, its state icon, then the
// field with its text and value (any window class).
std::string FieldRow(const std::string& label, const std::string& value)
{
    return "Static #0 \"" + label + "\"[^\n]*\n[^\n]*\n *[^ ]+ #[0-9]+ \"" + value + "\"[^\n]* value=\"" + value + "\"";
}

int Count(const std::string& text, const std::regex& pattern)
{
    return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()));
}

std::string Read(const std::filesystem::path& file) { return testsupport::ReadFile(file.string()); }

class TestFrameUserSession : public ::testing::Test
{
protected:
    Outcome Run(std::vector<std::string> more) const
    {
        std::vector<std::string> arguments = {"--dtm", KR70_DTM_LIBRARY_PATH, "--work", (m_folder.Path() / "work").string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return RunTestFrame(arguments, m_folder.Path());
    }

    testsupport::TempFolder m_folder{"kr70-testframe-session"};
};

// Online: the device check, a view read from the device, a damping value
// typed and written with Enter (command 34 on the wire), the zero trim by its
// button with its pages answered OK (command 37), Close through the DTM and
// the frame; one picture per step.
TEST_F(TestFrameUserSession, TheOnlineSessionRunsTheZeroTrimAndClosesWithOnePicturePerStep)
{
    const Outcome outcome = Run({"--ui", "online", "--snapshot", "step-%d.svg"});
    ASSERT_EQ(0, outcome.exitCode) << outcome.out << outcome.err;
    EXPECT_TRUE(InOrder(
        outcome.out,
        {"DllRegisterServer of KR70OnlineUI.so +S_OK", "<- IDtmEvents::OnUploadFinished\\(\"upload-1\", TRUE\\)",
         "== DTM object 1: the user session with the online control",
         "== step 1: opened the online control: its device check ended with \"[^\"]+\" ==",
         "Kr70TestFrameWindow #0 \"KR70 test frame\"",
         "== step 2: selected \"Process variables\" in the navigation tree: Damping shows \"2.500\" \\(read from the "
         "device\\) ==",
         FieldRow("Damping", "2\\.500"), "channel: command 34: response code 0",
         "== step 3: typed 3.75 into Damping and pressed Enter: the DTM wrote it to the device, which holds 3.750; "
         "the field shows \"3.750\" ==",
         FieldRow("Damping", "3\\.750"),
         "== step 4: selected \"Zero and span\" in the navigation tree: the \"Set zero\" button is enabled ==",
         "== step 5: clicked \"Set zero\": the zero trim shows its first page ==",
         "== step 6: method page 1: clicked OK ==", "channel: command 37: response code 0",
         "== step [0-9]+: the zero trim has ended after [0-9]+ pages: the view and the navigation are back ==",
         "IFdtActiveX::CloseActiveXControlRequest\\(\"testframe-online\"\\) answered TRUE",
         "== step [0-9]+: clicked \"Close\": the DTM asked the frame to close the control, and the frame closed it ==",
         "user session +[0-9]+ steps, each did what it should",
         "device +the simulated KR70 holds damping 3.750",
         "-> DllCanUnloadNow +S_OK", "result +success"}));
    // Every step is pictured in a file of its own, and no other.
    const int steps = Count(outcome.out, std::regex("\n== step [0-9]+: "));
    EXPECT_GE(steps, 10);
    for (int step = 1; step <= steps; ++step)
    {
        const std::filesystem::path picture = m_folder.Path() / ("step-" + std::to_string(step) + ".svg");
        const std::string svg = Read(picture);
        EXPECT_NE(std::string::npos, svg.find("<svg")) << picture;
        EXPECT_NE(std::string::npos, svg.find("</svg>")) << picture;
    }
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / ("step-" + std::to_string(steps + 1) + ".svg")));
    // The pictures show what the steps did: the zero trim's first page with
    // its Cancel button (the online control has none of its own), and at the
    // end the control's last state, as Close was clicked (the frame window
    // the step leaves is empty).
    EXPECT_EQ(std::string::npos, Read(m_folder.Path() / "step-4.svg").find(">Cancel<"));
    EXPECT_NE(std::string::npos, Read(m_folder.Path() / "step-5.svg").find(">Cancel<"));
    const std::string last = Read(m_folder.Path() / ("step-" + std::to_string(steps) + ".svg"));
    EXPECT_NE(std::string::npos, last.find(">Set zero<")) << last.substr(0, 2000);
    EXPECT_NE(std::string::npos, last.find(">Close<"));
    EXPECT_TRUE(InOrder(outcome.out, {"== step " + std::to_string(steps) + ": clicked \"Close\"",
                                      "Kr70TestFrameWindow #0 \"KR70 test frame\" 0,0 800x600[^\n]*\n +snapshot step-" +
                                          std::to_string(steps) +
                                          "\\.svg \\(the control's last state, as the step's button was clicked\\)"}));

    // The printed tree names each control by the kind it is built on and marks the fields
    // that take no input; the frame window is as large as the control.
    const std::string step2 = outcome.out.substr(outcome.out.find("== step 2:"));
    EXPECT_TRUE(std::regex_search(step2, std::regex("\n  #32770 #0 \"\" 0,0 800x600\n")));
    EXPECT_TRUE(InOrder(step2, {"Kr70TestFrameWindow #0 \"KR70 test frame\" 0,0 800x600\n",
                                "\n      SysTreeView32 #0 \"\" 0,0 200x[0-9]+ focus sel=1\n",
                                "Static #0 \"Damping\"[^\n]*\n[^\n]*\n *Edit #0 \"2\\.500\" [^\n]* value=\"2\\.500\"\n",
                                "Static #0 \"Pressure\"[^\n]*\n[^\n]*\n *Edit #0 \"[^\"]*\" [^\n]* readonly value=",
                                "ToolbarWindow32 #0 "}))
        << step2.substr(0, 4000);
    EXPECT_TRUE(std::regex_search(step2.substr(0, step2.find("== step 3:")),
                                  std::regex("ComboBox #0 \"kPa\" [^\n]* sel=")));
    EXPECT_EQ(std::string::npos, outcome.out.find("Kr70Wnd:"));
    // The pictures show the shipped images: the branding bitmaps, the state and status
    // icons of the icon library, embedded as PNG; no placeholder.
    const std::string picture = Read(m_folder.Path() / "step-2.svg");
    EXPECT_NE(std::string::npos, picture.find("<image id=\"p1\" ")) << picture.substr(0, 2000);
    EXPECT_NE(std::string::npos, picture.find("xlink:href=\"data:image/png;base64,iVBORw0KGgo"));
    EXPECT_EQ(2, Count(picture, std::regex("<title>bitmap [0-9]+x[0-9]+</title><use ")));
    EXPECT_GE(Count(picture, std::regex("<title>icon 34</title><use ")), 4);
    EXPECT_EQ(1, Count(picture, std::regex("<title>icon 5</title><use ")));
    EXPECT_EQ(1, Count(picture, std::regex("<title>icon 202</title><use "))); // the print button's, the library's own
    EXPECT_LT(picture.size(), 100000u);
}

// Offline: the uploaded value in the view, a typed value enables Apply, Apply
// hands it to the data set, the frame's download writes it to the device, OK
// closes; the saved data set brings it back. A snapshot without "%d" is one
// file, the last step's.
TEST_F(TestFrameUserSession, TheOfflineSessionAppliesATypedDampingValueThatTheDownloadWrites)
{
    const Outcome outcome = Run({"--ui=offline", "--snapshot", "last.svg"});
    ASSERT_EQ(0, outcome.exitCode) << outcome.out << outcome.err;
    EXPECT_TRUE(InOrder(
        outcome.out,
        {"DllRegisterServer of KR70OfflineUI.so +S_OK", "== step 1: opened the offline control on the uploaded data set ==",
         "== step 2: selected \"Signal conditioning\" in the navigation tree: Damping shows \"2.500\" \\(from the data "
         "set\\) ==",
         FieldRow("Damping", "2\\.500"),
         "== step 3: typed 3.75 into Damping and left it: the field shows \"3.750\", Apply is enabled ==",
         FieldRow("Damping", "3\\.750"), "Button #0 \"Apply\" [^\n]*\n",
         "== step 4: clicked Apply: the DTM took the value into the data set and asked the frame to save it ==",
         "Button #0 \"Apply\" [^\n]* disabled",
         "-> IDtmOnlineParameter::DownloadRequest\\(download-ui\\) +TRUE", "command 34: response code 0",
         "== step 5: the frame downloaded the data set: the device holds 3.750 ==",
         "IFdtActiveX::CloseActiveXControlRequest\\(\"testframe-offline\"\\) answered TRUE",
         "== step 6: clicked \"OK\": the DTM asked the frame to close the control, and the frame closed it ==",
         "user session +6 steps", "device +the simulated KR70 holds damping 3.750", "data set +damping \"3.750\" s",
         "loaded values +tag \"KR70 PT1\", damping \"3.750\" s \\(from the data set, as the user session left it\\)",
         "result +success"}));
    // The one picture shows the last step: the control as OK was clicked.
    const std::string svg = Read(m_folder.Path() / "last.svg");
    EXPECT_NE(std::string::npos, svg.find("</svg>"));
    EXPECT_NE(std::string::npos, svg.find("<title>Signal conditioning</title>")) << svg.substr(0, 2000);
    // The offline tree's deepest labels ("Last output trim points") are wider
    // than the tree: it shows its horizontal scroll bar, in the window tree
    // and in the picture.
    EXPECT_TRUE(std::regex_search(outcome.out, std::regex("SysTreeView32 #0 \"\" 0,0 200x[0-9]+ [^\n]*hscroll=0/[0-9]+")))
        << outcome.out.substr(0, 6000);
    EXPECT_NE(std::string::npos, svg.find("<title>horizontal scroll bar 0/")) << svg.substr(0, 2000);
    EXPECT_NE(std::string::npos, svg.find("<title>Last output trim points</title>"));
    EXPECT_EQ(std::vector<std::filesystem::path>{m_folder.Path() / "last.svg"}, [&] {
        std::vector<std::filesystem::path> pictures;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path()))
            if (entry.path().extension() == ".svg")
                pictures.push_back(entry.path());
        return pictures;
    }());
}

// A step that cannot be done ends the run with exit code 1 and the reason:
// a control library that is not there, a picture that cannot be written.
TEST_F(TestFrameUserSession, AStepThatCannotBeDoneFailsTheRunWithItsReason)
{
    const Outcome missing = Run({"--ui", "offline", "--offline-ui", (m_folder.Path() / "none.so").string()});
    EXPECT_EQ(1, missing.exitCode) << missing.out << missing.err;
    EXPECT_TRUE(InOrder(missing.out, {"!! FAILED: the control library .*none\\.so does not exist \\(build the target "
                                      "KR70OfflineUI\\)",
                                      "result +FAILED"}));
    EXPECT_EQ(std::string::npos, missing.out.find("UploadRequest")) << "the run started";

    // A picture folder that cannot be written (none there; a file in its
    // place) is found before the device is touched.
    std::ofstream(m_folder.Path() / "a-file") << "not a folder";
    for (const char* snapshot : {"no-such-folder/step-%d.svg", "a-file/last.svg"})
    {
        SCOPED_TRACE(snapshot);
        const Outcome unwritable = Run({"--ui", "offline", "--snapshot", snapshot});
        EXPECT_EQ(1, unwritable.exitCode) << unwritable.out << unwritable.err;
        const std::string folder = std::filesystem::path(snapshot).parent_path().string();
        EXPECT_TRUE(InOrder(unwritable.out, {"!! FAILED: the snapshot folder " + folder + " cannot be written: ",
                                             "result +FAILED"}));
        EXPECT_EQ(std::string::npos, unwritable.out.find("UploadRequest")) << "the run started";
        EXPECT_EQ(std::string::npos, unwritable.out.find("== step")) << "the session started";
    }

    const Outcome help = RunTestFrame({"--help"}, m_folder.Path());
    EXPECT_EQ(0, help.exitCode);
    EXPECT_TRUE(InOrder(help.out, {"--ui KIND", "--snapshot FILE", "--online-ui FILE", "KR70OnlineUI.so",
                                   "--offline-ui FILE", "KR70OfflineUI.so"}));
}

} // namespace
