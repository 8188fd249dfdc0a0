/*
 * Turns the test frame's arguments into a TestFrameOptions, or into a request for help or a
 * refusal with its reason. A table maps each option to a small function that stores its value; the
 * parser walks the arguments once, fetches each value, applies it, and then checks whether the
 * options fit together. Problems travel as strings, where an empty one means that all is well, and
 * the first problem ends the parse. The vector form of ParseCommandLine neither prints nor exits;
 * the argc/argv form wraps it and does both.
 */
#include "CommandLine.h"

#include "Console.h"
#include "DataSetStore.h"
#include "MethodRunner.h"
#include "TerminalText.h"

#include <cctype>
#include <climits>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>

#ifndef KR70_TESTFRAME_DEFAULT_DTM
// The build can define this and the five macros below; each fallback takes effect where the build
// gave no value.
#define KR70_TESTFRAME_DEFAULT_DTM ""
#endif
#ifndef KR70_TESTFRAME_DEFAULT_SATELLITE
#define KR70_TESTFRAME_DEFAULT_SATELLITE ""
#endif
#ifndef KR70_TESTFRAME_DEFAULT_ONLINE_UI
#define KR70_TESTFRAME_DEFAULT_ONLINE_UI ""
#endif
#ifndef KR70_TESTFRAME_DEFAULT_OFFLINE_UI
#define KR70_TESTFRAME_DEFAULT_OFFLINE_UI ""
#endif
#ifndef KR70_TESTFRAME_SCHEMA_ROOT
// The root alone is not handed to the DTM: ParseCommandLine appends the folder of the chosen FDT
// version, and the usage text names the same two folders.
#define KR70_TESTFRAME_SCHEMA_ROOT "schemas"
#endif
#ifndef KR70_TESTFRAME_DEFAULT_WORK
#define KR70_TESTFRAME_DEFAULT_WORK "kr70-testframe-work"
#endif

namespace testframe
{
namespace
{
// This is a printf format, filled in by UsageText. Its six %s stand for the DTM, the satellite
// library, the work folder, the schema root, the online and the offline control library, in that
// order; adding or moving one means changing the argument list there as well. A percent sign meant
// as text has to be doubled, as in \"%%d\".
constexpr char kUsage[] =
                 "usage: kr70-testframe [options]\n"
                 "  --dtm FILE        the DTM library (default: %s)\n"
                 "  --satellite FILE  the framework's satellite library with the channel dictionary,\n"
                 "                    registered before the DTM (default: %s)\n"
                 "  --work FOLDER     the frame's work folder: its registry, the saved data set and\n"
                 "                    the DTM's log in appdata/ (unless KR70_APPDATA names another\n"
                 "                    application-data folder)\n"
                 "                    (default: %s)\n"
                 "  --schemas FOLDER  the FDT schema folder handed to the DTM; it must hold the schemas\n"
                 "                    (.xml files) (default: %s/FDT1.2.1, or FDT1.2 with --fdt 1.2)\n"
                 "  --fdt VERSION     the frame's FDT version: 1.2.1 (default) or 1.2\n"
                 "  --tag TAG         the system tag of the device instance (default: PT-101); it names\n"
                 "                    the data set's file TAG.kr70data in the work folder\n"
                 "  --trace FILE      write every HART frame on the wire to FILE, one a line:\n"
                 "                    \"> \" a request, \"< \" a reply, then the bytes in hex; FILE is\n"
                 "                    opened once every check has passed, and must be none of the\n"
                 "                    files the run reads or writes: the data set, the registry, the\n"
                 "                    DTM's log, the libraries and the files beside them that they\n"
                 "                    read, a library the program maps, a schema, this program, a\n"
                 "                    picture of --snapshot, the standard output or error; FILE is a\n"
                 "                    regular file, a terminal or /dev/null; a failed write of it\n"
                 "                    ends the run (exit code 1)\n"
                 "  --calls           print the call trace on the standard output before the summary:\n"
                 "                    each COM and FDT call with its answer and the DTM's state, the\n"
                 "                    documents in short form, the DTM's events and the HART channel's\n"
                 "                    requests and replies (without it the standard output holds the\n"
                 "                    plan of the run, a method's pages, the user session's steps\n"
                 "                    and the summary)\n"
                 "  --method NAME     after the download, run the device method NAME (for example\n"
                 "                    menu_zero) as the online control does, each page shown as text;\n"
                 "                    Ctrl-C cancels it at the page shown and waits for its abort\n"
                 "                    methods, cancelling their count-downs\n"
                 "  --answer ANSWER   the answer to the method's next page (repeat for each page):\n"
                 "                    a button (ok or cancel), optionally followed by ':' and\n"
                 "                    tag=value pairs separated by ','; when the answers have run\n"
                 "                    out, a new page gets ok and a page shown before gets cancel\n"
                 "  --list-methods    set up a DTM object, list the device methods a user can start\n"
                 "                    (the names for --method) with their labels, and end the run\n"
                 "                    without talking to the device (the data set in the work folder\n"
                 "                    is not written: what the DTM asks to save stays in memory)\n"
                 "  --ui KIND         after the upload, open the online or the offline control (KIND\n"
                 "                    online or offline) in the frame's window and run a user session\n"
                 "                    through the input driver: select a view, show its values, type a\n"
                 "                    new damping value and write it (online: Enter; offline: Apply,\n"
                 "                    then the frame's download), online also the method \"Set zero\"\n"
                 "                    (menu_zero) by its button with its pages answered OK, then close\n"
                 "                    the control by its button; after each step \"== step N: ... ==\"\n"
                 "                    and the window tree; the control library must register the\n"
                 "                    control's class\n"
                 "  --snapshot FILE   with --ui: after each step, the frame window as an SVG picture\n"
                 "                    (FILE ends in .svg and names none of the files the run reads\n"
                 "                    or writes); \"%%d\" in FILE is replaced by the step number\n"
                 "                    (every picture the session may write is checked first), otherwise FILE\n"
                 "                    shows the last step; the last step's picture shows the control\n"
                 "                    as its Close or OK button was clicked\n"
                 "  --online-ui FILE  the online control library, registered for --ui online\n"
                 "                    (default: %s)\n"
                 "  --offline-ui FILE the offline control library, registered for --ui offline\n"
                 "                    (default: %s)\n"
                 "  --help, -h        this text\n"
                 "An option's value follows it as the next argument or after '=' (--work=FOLDER);\n"
                 "it must not be empty. Each option but --answer is given at most once.\n"
                 "The data set's file is replaced only by a data set that holds this run's upload\n"
                 "(and what was applied since); until then (and after a failed upload) a save the\n"
                 "DTM asks for stays in memory and the file as it was. A replaced file keeps its mode; a symbolic link stays one\n"
                 "and the file it leads to is replaced. A data set path of another kind (a folder, a\n"
                 "FIFO, a device, a link that leads nowhere, one of the run's own files: its registry,\n"
                 "log or a lock file) is refused. One run at a time owns a work\n"
                 "folder, a data set (by whatever path or link it is reached) and an application-data\n"
                 "folder (the DTM's log): a second one is refused, naming the running one. An output\n"
                 "is followed through its links, also to a file the run would create, and refused\n"
                 "when it leads to one of the run's files; every check, path lengths included, comes\n"
                 "before the first folder is made.\n"
                 "Ctrl-C, SIGTERM and SIGHUP (the terminal closed) end the run in order: a running method\n"
                 "is cancelled at its page and its abort methods run (their count-downs cancelled), any\n"
                 "other step ends (the user session then takes no step that writes to the device or\n"
                 "edits the data set and closes its control; a save the DTM asks for then saves what\n"
                 "was committed), then the DTM is released in the FDT order and the summary says\n"
                 "\"interrupted\". One before the run began ends it with nothing done; one during the\n"
                 "last release finds nothing left to stop, and the summary says so. A further one only\n"
                 "says on stderr what the run waits for; one after the summary changes nothing. A\n"
                 "closed standard stream gets /dev/null as the program starts, so that no file of the\n"
                 "run takes its place. A closed output (SIGPIPE) does not end the run: the lines that matter go to\n"
                 "stderr; nor does a file past its size limit (SIGXFSZ): the write fails.\n"
                 "SIGQUIT (Ctrl-\\) ends it at once with a core dump and leaves the device as it is (a\n"
                 "fixed output stays fixed); SIGTSTP (Ctrl-Z) pauses it with the output as it is, and\n"
                 "fg goes on where it stopped: the frame's own time limits count only the time it ran,\n"
                 "but the DTM's waits for the device count the stop, so a long stop during an upload or\n"
                 "download may end it as failed; the run then fails and keeps the data set as it was.\n"
                 "A run that fails after the DTM was created releases it in the FDT order first.\n"
                 "Exit code: 0 when every step answered as a frame expects, 1 when one did not (the\n"
                 "reason is printed; a file or folder an option names that cannot serve is found\n"
                 "before the device is touched) or when the run was interrupted,\n"
                 "2 for a wrong command line or a refusal: an output file that is one of the files the run reads\n"
                 "or writes or no file it can write, a system tag too long for a file name, a path\n"
                 "longer than the system allows, or what another run holds.\n";

// Gives the usage text something readable to show where a default path is empty.
const char* BuiltIn(const char* path)
{
    return *path != '\0' ? path : "(none built in)";
}


// The options with what each does with its value (a problem with the
// value: why it cannot serve). A single-valued option given twice is refused
// (the last would win silently); --answer is given once per page.
struct Option
{
    const char* name;
    // TakeValue reads this to decide whether to fetch a value, and the parser reads it to decide
    // whether a second use is refused.
    enum class Takes
    {
        Nothing,      // a flag
        Value,        // once
        ValuePerUse,  // once per use, in order
    } takes;
    // Returns an empty string when the value was accepted, otherwise the reason for the refusal.
    // The schema folder goes into a string of its own, because its default depends on --fdt, which
    // may come later on the command line. A plain function pointer is enough as long as the
    // lambdas in the table capture nothing.
    std::string (*apply)(TestFrameOptions& options, std::string& schemas, const std::string& value);
};
using O = TestFrameOptions;
using S = std::string;
// Most entries use the comma operator: the assignment runs first, then the empty S() is returned
// as \"no problem\". A new option needs an entry here and its lines in kUsage; the parser itself
// handles it without change. --help is missing from the table because the parser answers it before
// the lookup.
const Option kOptions[] = {
    {"--dtm", Option::Takes::Value, [](O& o, S&, const S& v) { return o.dtmLibrary = v, S(); }},
    {"--satellite", Option::Takes::Value, [](O& o, S&, const S& v) { return o.satelliteLibrary = v, S(); }},
    {"--work", Option::Takes::Value, [](O& o, S&, const S& v) { return o.workFolder = v, S(); }},
    {"--schemas", Option::Takes::Value, [](O&, S& schemas, const S& v) { return schemas = v, S(); }},
    {"--fdt", Option::Takes::Value,
     [](O& o, S&, const S& v) {
         // The flag is set before the value is judged. That does no harm, since a value other than
         // the two versions is refused on the next line and the options are then not used for a
         // run.
         o.fdt12 = v == "1.2";
         return v == "1.2" || v == "1.2.1" ? S() : "--fdt takes 1.2 or 1.2.1, not " + v;
     }},
    {"--tag", Option::Takes::Value, [](O& o, S&, const S& v) {
         // The tag is kept in two forms: the text as typed, which the later length check and the
         // messages use, and its UTF-16 form. Control characters are refused right here, while the
         // file-name check waits for CheckCombination.
         o.systemTagText = v;
         return o.systemTag = Utf16(v), CheckTagText(v);
     }},
    {"--trace", Option::Takes::Value, [](O& o, S&, const S& v) { return o.traceFile = v, S(); }},
    {"--calls", Option::Takes::Nothing, [](O& o, S&, const S&) { return o.calls = true, S(); }},
    {"--method", Option::Takes::Value, [](O& o, S&, const S& v) { return o.method = v, S(); }},
    {"--answer", Option::Takes::ValuePerUse, [](O& o, S&, const S& v) { return o.answers.push_back(v), S(); }},
    {"--list-methods", Option::Takes::Nothing, [](O& o, S&, const S&) { return o.listMethods = true, S(); }},
    {"--ui", Option::Takes::Value,
     [](O& o, S&, const S& v) {
         // Any word but online sets Offline for the moment; the next line refuses whatever is
         // neither of the two.
         o.ui = v == "online" ? UserInterface::Online : UserInterface::Offline;
         return v == "online" || v == "offline" ? S() : "--ui takes online or offline, not " + v;
     }},
    {"--snapshot", Option::Takes::Value, [](O& o, S&, const S& v) { return o.snapshot = v, S(); }},
    {"--online-ui", Option::Takes::Value, [](O& o, S&, const S& v) { return o.onlineUiLibrary = v, S(); }},
    {"--offline-ui", Option::Takes::Value, [](O& o, S&, const S& v) { return o.offlineUiLibrary = v, S(); }},
};

// Compares whole names, so a shortened option such as --sat is unknown. The result points into the
// static table and stays valid; nullptr means that no such option exists.
const Option* FindOption(const std::string& name)
{
    for (const Option& candidate : kOptions)
        if (name == candidate.name)
            return &candidate;
    return nullptr;
}

// The value of the option at arguments[i] ("--name=value" or the next
// argument, which `i` then passes); a problem as the refusal.
std::string TakeValue(const Option& option, const std::string& name, const std::optional<std::string>& inlineValue,
                      const std::vector<std::string>& arguments, std::size_t& i, std::string& value)
{
    // A flag leaves i and value as they are; \"--calls=1\" is refused instead of having its value
    // ignored.
    if (option.takes == Option::Takes::Nothing)
        return inlineValue ? name + " takes no value" : std::string();
    // A value after '=' is taken as it stands, even when it begins with \"--\". That is the way to
    // pass such a value, and the refusal further down suggests it.
    if (inlineValue)
    {
        value = *inlineValue;
        return value.empty() ? name + " needs a value after '='" : std::string();
    }
    // The option was the last argument, so there is no next one to read; this test must come
    // before the access below.
    if (i + 1 >= arguments.size())
        return name + " needs a value";
    // Two leading dashes mark an option, one does not: after --tag, \"-x\" is accepted as the
    // value, \"--calls\" is refused.
    const std::string& next = arguments[i + 1];
    // A forgotten value would swallow the next option.
    if (next.rfind("--", 0) == 0)
        return name + " needs a value, not the option " + next + " (write " + name + "=" + next +
               " if that is the value)";
    // No option means anything by an empty value ("" from an unset variable).
    if (next.empty())
        return name + " needs a value, not an empty one";
    // Moves the caller's index onto the value, so that the loop in ParseCommandLine goes on after
    // it and does not read it as an option.
    value = arguments[++i];
    return {};
}

// The options that do not go together or lack what they need; empty when the
// whole command line can serve.
std::string CheckCombination(const TestFrameOptions& options)
{
    // These checks wait until all arguments are read, so --answer may stand before --method and
    // --snapshot before --ui. The first one that fails gives the message.
    if (!options.answers.empty() && options.method.empty())
        return "--answer answers the pages of a method: give the method with --method NAME";
    if (!options.snapshot.empty() && options.ui == UserInterface::None)
        return "--snapshot pictures the steps of a user session: give it with --ui online or --ui offline";
    if (!options.snapshot.empty())
    {
        // The pictures are SVG documents: a name that says another format
        // would hold what it does not say.
        std::string extension = std::filesystem::path(options.snapshot).extension().string();
        // Lower case on both sides lets PICTURE.SVG pass. The cast to unsigned char matters for
        // bytes above 0x7F, which would be negative in a signed char and are not allowed as an
        // argument of tolower.
        for (char& ch : extension)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // For std::filesystem a leading dot does not start an extension, so a file called just
        // \".svg\" has none and is refused here too.
        if (extension != ".svg")
            return "--snapshot " + options.snapshot + ": the pictures are SVG; give a FILE whose name ends in .svg";
    }
    // Listing the methods excludes both --ui and --method. When both were given, the message
    // speaks of --method.
    if (options.listMethods && (options.ui != UserInterface::None || !options.method.empty()))
        return std::string("--list-methods ends the run before the work with the device; ") +
               (options.method.empty() ? "--ui needs that work" : "--method runs a method after the download");
    // A control library is demanded just for the kind of session asked for; a run without --ui
    // passes with neither.
    if (options.ui == UserInterface::Online && options.onlineUiLibrary.empty())
        return "no online control library given (--online-ui FILE)";
    if (options.ui == UserInterface::Offline && options.offlineUiLibrary.empty())
        return "no offline control library given (--offline-ui FILE)";
    // All answers are checked before the run starts, so a mistake in the third one does not come
    // to light after two pages have been answered. The message quotes the answer in question.
    for (const std::string& answer : options.answers)
        if (const std::string problem = CheckAnswerForm(answer); !problem.empty())
            return "--answer " + answer + ": " + problem;
    if (options.dtmLibrary.empty())
        return "no DTM library given (--dtm FILE)";
    // The tag becomes part of the data set's file name, hence the limit NAME_MAX, the longest
    // single name in a folder. The check also covers the preset tag when --tag was not given.
    if (const std::string problem = CheckSystemTag(options.systemTagText, NAME_MAX); !problem.empty())
        return "--tag: " + problem;
    return {};
}

// The values that hold until an option replaces them. The schema folder is left out on purpose: it
// can be settled once it is known whether --fdt chose 1.2.
TestFrameOptions Defaults()
{
    TestFrameOptions options;
    options.dtmLibrary = KR70_TESTFRAME_DEFAULT_DTM;
    options.satelliteLibrary = KR70_TESTFRAME_DEFAULT_SATELLITE;
    options.workFolder = KR70_TESTFRAME_DEFAULT_WORK;
    options.onlineUiLibrary = KR70_TESTFRAME_DEFAULT_ONLINE_UI;
    options.offlineUiLibrary = KR70_TESTFRAME_DEFAULT_OFFLINE_UI;
    return options;
}
} // namespace

// Refuses bytes below 0x20 and 0x7f and returns an empty string for any other text, the empty tag
// included. Reading the bytes as unsigned lets UTF-8 letters through, whose bytes are 0x80 and
// above; as signed characters they would count as less than 0x20.
std::string CheckTagText(const std::string& tag)
{
    for (const unsigned char c : tag)
        if (c < 0x20 || c == 0x7f)
        {
            // The code is printed as four characters, such as \\x09 for a tab, which fits the
            // buffer with its terminator.
            char code[8];
            std::snprintf(code, sizeof(code), "\\x%02x", c);
            // The tag is rebuilt with each control character as a question mark, so the message
            // can be printed without sending them to the terminal. A tag of PT, a tab and 1 is
            // shown as PT?1, and the code named is that of the first one found.
            std::string shown;
            for (const unsigned char d : tag)
                shown += d < 0x20 || d == 0x7f ? "?" : std::string(1, static_cast<char>(d));
            return "--tag " + shown + " holds the control character " + code +
                   " (shown as ?): a system tag is text a user reads; give one without control characters";
        }
    return {};
}

// Formats twice: a first pass without a buffer yields the length, the second writes the text. The
// lambda makes both passes use the same arguments, without which the measured length might not
// fit.
std::string UsageText()
{
    const auto format = [](char* out, std::size_t size) {
        return std::snprintf(out, size, kUsage, BuiltIn(KR70_TESTFRAME_DEFAULT_DTM),
                             BuiltIn(KR70_TESTFRAME_DEFAULT_SATELLITE), KR70_TESTFRAME_DEFAULT_WORK,
                             KR70_TESTFRAME_SCHEMA_ROOT, BuiltIn(KR70_TESTFRAME_DEFAULT_ONLINE_UI),
                             BuiltIn(KR70_TESTFRAME_DEFAULT_OFFLINE_UI));
    };
    // One byte more than the length, since snprintf also writes a terminating zero.
    std::string text(static_cast<std::size_t>(format(nullptr, 0)) + 1, '\0');
    // Cuts off that terminating zero, which would otherwise count as part of the string.
    text.resize(static_cast<std::size_t>(format(text.data(), text.size())));
    return text;
}

// Works on the arguments alone, without the program's name, and reports through the returned
// value, so it can be called without ending the process.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine result{CommandLine::Action::Run, Defaults(), {}};
    // Sets the outcome and returns a copy of the result, so that each failing check can leave the
    // function in one statement. The options read so far stay in it but are not meant to be used
    // after a refusal.
    auto refuse = [&result](std::string reason) {
        result.action = CommandLine::Action::Refuse;
        result.refusal = std::move(reason);
        return result;
    };
    std::string schemas;
    // Holds names with any \"=value\" already cut off, so \"--tag=A --tag B\" is recognised as the
    // same option given twice.
    std::set<std::string> given; // the single-valued options given so far
    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        // A copy, because the part from '=' on is cut off below while the caller's list stays
        // unchanged.
        std::string argument = arguments[i];
        // "--name=value" carries its value; "--name value" takes the next argument.
        std::optional<std::string> inlineValue;
        // The first '=' separates, and later ones belong to the value: \"--answer=ok:tag=5\" gives
        // the option --answer and the value \"ok:tag=5\". An argument without two leading dashes
        // is not split, so \"-h=1\" ends as an unknown argument.
        if (const std::size_t equals = argument.find('='); argument.rfind("--", 0) == 0 && equals != std::string::npos)
        {
            inlineValue = argument.substr(equals + 1);
            argument.erase(equals);
        }
        // Help ends the parse at once: what follows it is not examined, but a problem in an
        // argument before it has already led to a refusal.
        if (argument == "--help" || argument == "-h")
            return inlineValue ? refuse(argument + " takes no value") : CommandLine{CommandLine::Action::Help, {}, {}};
        const Option* option = FindOption(argument);
        if (option == nullptr)
            return refuse("unknown argument " + argument);
        std::string value;
        // For a value given as the next argument this call also advances i, so the loop's own
        // increment then steps past the value.
        if (std::string problem = TakeValue(*option, argument, inlineValue, arguments, i, value); !problem.empty())
            return refuse(std::move(problem));
        // Names go into the set for single-valued options alone, since the first condition stops
        // the insert for the others. The test stands before apply, so a second value does not
        // overwrite the first.
        if (option->takes == Option::Takes::Value && !given.insert(argument).second)
            return refuse(argument + " is given twice: it takes one value, and the run would not say which one it "
                                     "took");
        // The function may accept the value or refuse it; the value was fetched and found not
        // empty before, except for flags, which ignore it.
        if (std::string problem = option->apply(result.options, schemas, value); !problem.empty())
            return refuse(std::move(problem));
    }
    if (std::string problem = CheckCombination(result.options); !problem.empty())
        return refuse(std::move(problem));
    // Chosen after the loop, so --fdt counts wherever it stood: with 1.2 the default is the schema
    // root plus /FDT1.2. A folder given with --schemas is used as written, whatever the version.
    result.options.schemaFolder = schemas.empty() ? std::string(KR70_TESTFRAME_SCHEMA_ROOT) +
                                                        (result.options.fdt12 ? "/FDT1.2" : "/FDT1.2.1")
                                                  : schemas;
    return result;
}

// Returns when there is a run to do; for help and for a refusal it ends the process itself, so
// callers need not look at the action. This has to happen before anything is set up that needs
// cleaning up, as std::exit does not destroy the local objects of the calling functions.
TestFrameOptions ParseCommandLine(int argc, char** argv)
{
    // Skips the program's name. With argc 0 there is none to skip, and the range is empty instead
    // of starting beyond its end.
    const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    if (line.action == CommandLine::Action::Help)
    {
        // Help that was asked for is regular output and goes to stdout with exit code 0; after a
        // refusal the same text goes to stderr.
        std::fputs(UsageText().c_str(), stdout);
        std::exit(0);
    }
    if (line.action == CommandLine::Action::Refuse)
    {
        // The reason can quote what the user typed, so it passes through TerminalText before
        // printing. The usage text is passed as an argument and not as the format, so a percent
        // sign in it is printed as it is.
        std::fprintf(stderr, "kr70-testframe: %s\n%s", TerminalText(line.refusal).c_str(), UsageText().c_str());
        std::exit(2);
    }
    return line.options;
}

} // namespace testframe
