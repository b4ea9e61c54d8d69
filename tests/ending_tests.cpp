// Every way the editing can end gives the terminal back: the program's own
// bytes show its cursor again after they last hid it (a terminal emulator
// may show it by itself when the alternate screen is left), its modes are
// the shell's, and the shell sees the status that says how it ended. A
// signal noted while a key is read ends the wait, whenever it comes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "editor_fixture.h"
#include "shell_command.h"
#include "terminal.h"

namespace {

// strace, where the system has it, to hold up or fail the editor's calls.
std::string straceProgram()
{
#if defined(GLISK_STRACE_PATH)
    return GLISK_STRACE_PATH;
#else
    return {};
#endif
}

testing::AssertionResult cursorShownAtTheEnd(const ProgramRun& run,
                                             const std::string& term)
{
    std::string hide = tputString(term, "civis");
    std::string show = tputString(term, "cnorm");
    // A terminal with no way to hide its cursor never hides it.
    if (hide.empty())
        return testing::AssertionSuccess();
    if (show.empty())
        return testing::AssertionFailure() << "no cursor strings for " << term;
    // Where the strings use the private mode that shows and hides the
    // cursor, that mode alone decides: the rest may be dropped (the Linux
    // console's cursor shapes, which other terminals answer).
    if (hide.find("\033[?25l") != std::string::npos &&
        show.find("\033[?25h") != std::string::npos) {
        hide = "\033[?25l";
        show = "\033[?25h";
    }
    const auto hidden = run.output.rfind(hide);
    const auto shown = run.output.rfind(show);
    if (hidden != std::string::npos && shown != std::string::npos &&
        shown > hidden)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "the program's last cursor string hides it on " << term;
}

enum class Ending {
    escape, ctrlC, quit, terminate, hangUp, ctrlZ, segmentationFault, abort,
    otherSignal  // the one the case's status names
};

struct EndingCase {
    const char* name;
    Ending ending;
    const char* term;
    int status;  // as the shell reports it
};

void PrintTo(const EndingCase& ending, std::ostream* out) { *out << ending.name; }

// Ends the editing, or for Ctrl-Z gives the terminal back for a while:
// without job control the stop is dropped, and the editor takes the
// terminal back at once.
testing::AssertionResult endTheEditing(ProgramRun& run,
                                       const std::string& directory,
                                       Ending ending)
{
    constexpr int signals[] = {0, 0, SIGQUIT, SIGTERM, SIGHUP, 0, SIGSEGV,
                               SIGABRT};
    if (ending == Ending::escape) {
        typeKeys(run, keyEscape);
        if (!waitForText(run, 0, 0, pauseText))
            return testing::AssertionFailure() << "no pause" << screenDump(run);
        typeKeys(run, "x");
    } else if (ending == Ending::ctrlC) {
        typeKeys(run, "\003");
    } else if (ending == Ending::ctrlZ) {
        // Run from sh -c, the editor's process group is orphaned, and the
        // system does not stop it: it gives the terminal back and takes it
        // again at once, drawing its whole screen anew.
        const std::size_t before = run.output.size();
        typeKeys(run, "\032");
        if (!waitFor(run, [&] {
                return run.output.find(credit, before) != std::string::npos;
            }))
            return testing::AssertionFailure() << "not back" << screenDump(run);
    } else {
        kill(editorProcess(directory), signals[static_cast<int>(ending)]);
    }
    return testing::AssertionSuccess();
}

class EndingTheEditing : public Editor,
                         public testing::WithParamInterface<EndingCase> {};

TEST_P(EndingTheEditing, GivesTheTerminalBackWithTheCursorShown)
{
    const EndingCase& test = GetParam();
    ProgramRun run;
    RunOptions options = inShellNotingItsProcess(
        "trap : INT TERM QUIT HUP; stty -g > before; ", "; stty -g > after");
    options.environment = {std::string("TERM=") + test.term, "LANG=C.UTF-8"};
    startEditing(run, "5 4", options);
    ASSERT_TRUE(moveTo(run, keyRight + " ", 1, 0));
    if (test.ending == Ending::otherSignal)
        kill(editorProcess(directory), test.status - 128);
    else
        ASSERT_TRUE(endTheEditing(run, directory, test.ending));
    const std::string status = "|status " + std::to_string(test.status);
    ASSERT_TRUE(waitFor(run, [&] {
        return screenDump(run).find(status) != std::string::npos;
    })) << screenDump(run);
    EXPECT_EQ(waitForExit(run), 0);
    // The shell's text starts a line of its own: its word of the crash too.
    for (int row = 0; row < 25; ++row)
        for (const char* said : {"Segmentation fault", "Aborted"}) {
            const auto at = rowText(run, row).find(said);
            EXPECT_TRUE(at == std::string::npos || at == 0)
                << said << " in the middle of a line" << screenDump(run);
        }
    // Without an alternate screen to leave, the shell's text comes below
    // the editing screen, whatever ended it: the screen scrolled up, the
    // cursor on the bottom row.
    if (tputString(test.term, "smcup").empty()) {
        EXPECT_EQ(cursorAt(run).second, 24) << screenDump(run);
        EXPECT_TRUE(rowText(run, 23).starts_with(status.substr(1)))
            << screenDump(run);
    }
    EXPECT_TRUE(cursorShownAtTheEnd(run, test.term));
    EXPECT_TRUE(run.cursorVisible);
    EXPECT_FALSE(run.altScreen);
    EXPECT_TRUE(terminalModesKept());
    EXPECT_FALSE(levelFileExists());
}

INSTANTIATE_TEST_SUITE_P(
    Endings, EndingTheEditing,
    testing::Values(
        EndingCase{"Escape", Ending::escape, "xterm-256color", 0},
        EndingCase{"CtrlC", Ending::ctrlC, "xterm-256color", 130},
        EndingCase{"SIGQUIT", Ending::quit, "xterm-256color", 131},
        EndingCase{"SIGTERM", Ending::terminate, "xterm-256color", 143},
        EndingCase{"SIGHUP", Ending::hangUp, "xterm-256color", 129},
        // A crash gives the terminal back too, and ends by its own signal.
        EndingCase{"SIGSEGV", Ending::segmentationFault, "xterm-256color", 139},
        EndingCase{"SIGABRT", Ending::abort, "xterm-256color", 134},
        EndingCase{"SIGSEGVOnLinux", Ending::segmentationFault, "linux", 139},
        // Its own cursor on the level, no alternate screen to leave.
        EndingCase{"SIGSEGVOnVt100", Ending::segmentationFault, "vt100", 139},
        // The Linux console has no alternate screen to leave.
        EndingCase{"EscapeOnLinux", Ending::escape, "linux", 0},
        EndingCase{"CtrlCOnLinux", Ending::ctrlC, "linux", 130},
        EndingCase{"SIGQUITOnLinux", Ending::quit, "linux", 131},
        EndingCase{"SIGTERMOnLinux", Ending::terminate, "linux", 143},
        EndingCase{"SIGHUPOnLinux", Ending::hangUp, "linux", 129},
        // Every other signal that ends a process, crashes among them.
        EndingCase{"SIGBUS", Ending::otherSignal, "xterm-256color", 128 + SIGBUS},
        EndingCase{"SIGFPE", Ending::otherSignal, "xterm-256color", 128 + SIGFPE},
        EndingCase{"SIGILL", Ending::otherSignal, "xterm-256color", 128 + SIGILL},
        EndingCase{"SIGTRAP", Ending::otherSignal, "xterm-256color", 128 + SIGTRAP},
        EndingCase{"SIGSYS", Ending::otherSignal, "xterm-256color", 128 + SIGSYS},
        EndingCase{"SIGBUSOnLinux", Ending::otherSignal, "linux", 128 + SIGBUS},
        EndingCase{"SIGFPEOnScreen", Ending::otherSignal, "screen", 128 + SIGFPE},
        EndingCase{"SIGUSR1", Ending::otherSignal, "xterm-256color", 128 + SIGUSR1},
        EndingCase{"SIGUSR2", Ending::otherSignal, "xterm-256color", 128 + SIGUSR2},
        EndingCase{"SIGALRM", Ending::otherSignal, "xterm-256color", 128 + SIGALRM},
        EndingCase{"SIGPIPE", Ending::otherSignal, "xterm-256color", 128 + SIGPIPE},
        EndingCase{"SIGXCPU", Ending::otherSignal, "xterm-256color", 128 + SIGXCPU},
        EndingCase{"SIGVTALRM", Ending::otherSignal, "xterm-256color",
                   128 + SIGVTALRM},
        EndingCase{"SIGPROF", Ending::otherSignal, "xterm-256color", 128 + SIGPROF}),
    [](const auto& test) { return std::string(test.param.name); });

// A crash after the terminal grew, without an alternate screen: the shell's
// text comes on the new bottom row, below the editing screen, not from the
// old one, in the middle of the new screen.
TEST_F(Editor, ACrashAfterAResizeLeavesTheShellTheNewBottomRow)
{
    ProgramRun run;
    RunOptions options = inShellNotingItsProcess("");
    options.environment = {"TERM=vt100", "LANG=C.UTF-8"};
    startEditing(run, "5 4", options);
    resizeTerminal(run, 30, 80);
    // The resize is acted on before the key that follows it.
    ASSERT_TRUE(moveTo(run, keyRight, 1, 0));
    ASSERT_TRUE(endTheEditing(run, directory, Ending::segmentationFault));
    ASSERT_TRUE(waitFor(run, [&] {
        return screenDump(run).find("status 139") != std::string::npos;
    })) << screenDump(run);
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_EQ(cursorAt(run).second, 29) << screenDump(run);
    EXPECT_EQ(rowText(run, 28), "status 139") << screenDump(run);
}

// A real fault in the editor, not a signal sent to it: gdb writes an
// instruction that faults into a page of its own in the editor (x86-64),
// and sends the editor there, away from any code the crash handler itself
// runs. A crash handler must end the editor, giving the terminal back; one
// that only noted the signal would run the faulting instruction again and
// again.
struct FaultCase {
    const char* name;
    const char* instruction;  // gdb's eight bytes for it
    bool mapsAnEmptyFile;     // at 0x10000000, for a read past its end
    int signalNumber;
};

void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

class RealFault : public Editor, public testing::WithParamInterface<FaultCase> {};

TEST_P(RealFault, EndsTheEditorAndGivesTheTerminalBack)
{
#if !defined(__x86_64__) || !defined(GLISK_GDB_PATH) || defined(GLISK_SANITIZED)
    GTEST_SKIP() << "needs gdb on x86-64, without the sanitizers' handlers";
#else
    const FaultCase& fault = GetParam();
    ProgramRun run;
    RunOptions options = inShellNotingItsProcess("stty -g > before; ",
                                                 "; stty -g > after");
    startEditing(run, "5 4", options);
    std::vector<std::string> command{
        GLISK_GDB_PATH, "-p", std::to_string(editorProcess(directory)),
        "-batch", "-nx", "-ex",
        "set $page = (long) mmap(0, 4096, 7, 0x22, -1, 0)", "-ex",
        std::string("set {unsigned char[8]}$page = ") + fault.instruction};
    if (fault.mapsAnEmptyFile) {
        const std::string empty = directory + "/empty.dat";
        std::ofstream{empty};
        command.insert(command.end(),
                       {"-ex", "set $file = (int) open(\"" + empty + "\", 0)",
                        "-ex",
                        "call (long) mmap((void*) 0x10000000, 4096, 1, 0x11, "
                        "$file, 0)"});
    }
    // The interrupted key wait is not to be restarted, which would step
    // back from the page.
    command.insert(command.end(), {"-ex", "set $pc = $page", "-ex",
                                   "set $orig_rax = -1", "-ex", "detach"});
    std::string line;
    for (const std::string& word : command)
        line += shellQuoted(word) + " ";
    // Where tracing is not allowed (a container's rules), there is no test.
    if (!shell(line + "> /dev/null 2>&1"))
        GTEST_SKIP() << "gdb could not change the editor here";
    const std::string status =
        "status " + std::to_string(128 + fault.signalNumber);
    ASSERT_TRUE(waitFor(run, [&] {
        return screenDump(run).find(status) != std::string::npos;
    })) << "no " << status << screenDump(run);
    EXPECT_TRUE(run.cursorVisible);
    EXPECT_FALSE(run.altScreen);
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_TRUE(terminalModesKept());
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Crashes, RealFault,
    testing::Values(
        // mov eax, [0]
        FaultCase{"SIGSEGV", "{0x8b, 4, 0x25, 0, 0, 0, 0, 0x90}", false, SIGSEGV},
        // mov eax, [0x10000000], in a mapping of an empty file
        FaultCase{"SIGBUS", "{0x8b, 4, 0x25, 0, 0, 0, 0x10, 0x90}", true,
                  SIGBUS},
        // xor ecx, ecx; div ecx
        FaultCase{"SIGFPE", "{0x31, 0xc9, 0xf7, 0xf1, 0x90, 0x90, 0x90, 0x90}",
                  false, SIGFPE},
        // ud2
        FaultCase{"SIGILL", "{0x0f, 0x0b, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90}",
                  false, SIGILL},
        // int3
        FaultCase{"SIGTRAP", "{0xcc, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90}",
                  false, SIGTRAP}),
    [](const auto& test) { return std::string(test.param.name); });

// Every mode the editor enters, as the terminal's entry names its strings:
// each one entered must be left at every way out, the last entered first.
struct ModeStrings {
    const char* enter;
    const char* leave;
};
constexpr ModeStrings modesLeftAtTheEnd[] = {
    {"smcup", "rmcup"}, {"smkx", "rmkx"}, {"civis", "cnorm"}, {"BE", "BD"}};

using ModesCase = std::tuple<std::string, Ending>;

std::string modesCaseName(const testing::TestParamInfo<ModesCase>& test)
{
    constexpr const char* ways[] = {"Escape", "CtrlC", "SIGQUIT", "SIGTERM",
                                    "SIGHUP", "CtrlZ", "Crash",   "SIGABRT",
                                    "Signal"};
    return testNameOf(std::get<0>(test.param)) + "_" +
           ways[static_cast<int>(std::get<1>(test.param))];
}

class LeavingTheModes : public Editor,
                        public testing::WithParamInterface<ModesCase> {};

TEST_P(LeavingTheModes, LeavesEveryModeItEnteredInReverseOrder)
{
    const auto [term, wayOut] = GetParam();
    ProgramRun run;
    RunOptions options = inShellNotingItsProcess("trap : INT TERM QUIT HUP; ");
    options.environment = {std::string("TERM=") + term, "LANG=C.UTF-8"};
    startEditing(run, "5 4", options);
    ASSERT_TRUE(moveTo(run, keyRight, 1, 0));
    const std::size_t mark = run.output.size();
    ASSERT_TRUE(endTheEditing(run, directory, wayOut));
    if (wayOut != Ending::ctrlZ) {
        ASSERT_TRUE(waitFor(run, [&] {
            return screenDump(run).find("status") != std::string::npos;
        })) << screenDump(run);
    }
    const std::string before = run.output.substr(0, mark);
    const std::string after = run.output.substr(mark);
    std::size_t lastLeft = 0;
    for (const auto& mode : modesLeftAtTheEnd) {
        const std::string enter = tputString(term, mode.enter);
        const std::string leave = tputString(term, mode.leave);
        if (enter.empty() || leave.empty() ||
            before.find(enter) == std::string::npos)
            continue;
        const std::size_t left = after.find(leave);
        ASSERT_NE(left, std::string::npos)
            << mode.leave << " not sent on " << term;
        // Entered later, left earlier.
        if (lastLeft != 0) {
            EXPECT_LT(left, lastLeft) << mode.leave << " on " << term;
        }
        lastLeft = left;
    }
    // Whatever the entry says, the bytes leave nothing on.
    if (wayOut != Ending::ctrlZ) {
        EXPECT_EQ(stateLeft(run), "") << "left on " << term;
    }
    if (wayOut == Ending::ctrlZ) {
        typeKeys(run, keyEscape);
        ASSERT_TRUE(waitForText(run, 0, 0, pauseText)) << screenDump(run);
        typeKeys(run, "x");
    }
    EXPECT_EQ(waitForExit(run), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LeavingTheModes,
    testing::Combine(
        testing::ValuesIn(namedTerminals),
        testing::Values(Ending::escape, Ending::ctrlC, Ending::quit,
                        Ending::terminate,
                        Ending::hangUp, Ending::ctrlZ,
                        Ending::segmentationFault)),
    modesCaseName);

// Killed, or stopped from outside, the editor cannot clean up: what every
// frame leaves must be what the shell's text needs. In the C locale the
// level's blocks are drawn in the line-drawing set; the frame that drew one
// last still leaves the shell writing in letters.
using UncaughtCase = std::tuple<std::string, int>;

class UncaughtEnd : public Editor,
                    public testing::WithParamInterface<UncaughtCase> {};

TEST_P(UncaughtEnd, LeavesTheShellWritingInLetters)
{
    const auto [term, signalNumber] = GetParam();
    ProgramRun run;
    RunOptions options = inShellNotingItsProcess("");
    options.environment = {"TERM=" + term, "LANG=C", "LC_ALL=C"};
    startEditing(run, "5 4", options);
    // Along the border: each frame's last cell drawn is a block.
    ASSERT_TRUE(moveTo(run, keyRight, 1, 0));
    ASSERT_TRUE(moveTo(run, keyRight, 2, 0));
    const pid_t editor = editorProcess(directory);
    kill(editor, signalNumber);
    if (signalNumber == SIGSTOP) {
        ASSERT_TRUE(waitFor(run, [&] { return processStopped(editor); }));
    } else {
        ASSERT_TRUE(waitFor(run, [&] {
            return screenDump(run).find("status") != std::string::npos;
        })) << screenDump(run);
    }
    EXPECT_EQ(stateLeft(run, true), "") << term;
    if (signalNumber == SIGSTOP)
        kill(editor, SIGKILL);
    EXPECT_EQ(waitForExit(run), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, UncaughtEnd,
    testing::Combine(testing::Values("xterm-256color", "vt100", "linux",
                                     "screen", "rxvt-unicode-256color"),
                     testing::Values(SIGKILL, SIGSTOP)),
    [](const auto& test) {
        return testNameOf(std::get<0>(test.param)) +
               (std::get<1>(test.param) == SIGKILL ? "_SIGKILL" : "_SIGSTOP");
    });

// Where the shell goes on after the end: on the line below the questions
// where the terminal has an alternate screen to leave (however the answers
// came), below the editing screen where it has none.
struct PromptCase {
    const char* name;
    const char* term;
    const char* typed;   // the answers as typed; "" when piped in
    int row;             // where the shell's next text starts
};

void PrintTo(const PromptCase& prompt, std::ostream* out) { *out << prompt.name; }

class PromptAfterTheEnd : public Editor,
                          public testing::WithParamInterface<PromptCase> {};

TEST_P(PromptAfterTheEnd, StartsOnTheLineBelowTheQuestions)
{
    const PromptCase& test = GetParam();
    ProgramRun run;
    RunOptions options = editorOptions(directory);
    options.environment = {std::string("TERM=") + test.term, "LANG=C.UTF-8"};
    const bool piped = std::string(test.typed).empty();
    options.command = {"/bin/sh", "-c",
                       piped ? "printf '5\\n4\\n' | \"$0\"; printf PROMPT"
                             : "\"$0\"; printf PROMPT",
                       editorPath()};
    startProgram(run, options);
    // Each line typed once its question shows.
    std::string lines = test.typed;
    for (int row = 0; !lines.empty(); ++row) {
        const auto end = lines.find('\r') + 1;
        ASSERT_TRUE(waitForText(run, 0, row,
                                (row == 0 ? widthQuestion : shownHeightQuestion)))
            << screenDump(run);
        typeKeys(run, lines.substr(0, end));
        lines.erase(0, end);
    }
    ASSERT_TRUE(waitForText(run, 14, 24, credit)) << screenDump(run);
    ASSERT_TRUE(waitForKeyMode(run));
    typeKeys(run, keyEscape);
    ASSERT_TRUE(waitForText(run, 0, 0, pauseText)) << screenDump(run);
    typeKeys(run, "x");
    ASSERT_TRUE(waitForText(run, 0, test.row, "PROMPT")) << screenDump(run);
    EXPECT_EQ(waitForExit(run), 0);
    if (test.row == 24) {
        EXPECT_EQ(textAt(run, 14, 23, 52), credit) << screenDump(run);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, PromptAfterTheEnd,
    testing::Values(
        PromptCase{"AnswersOnTwoLines", "xterm-256color", "5\r4\r", 2},
        PromptCase{"AnswersOnOneLine", "xterm-256color", "5 4\r", 2},
        // The two questions, unechoed answers between them, fill a line
        // and one blank more.
        PromptCase{"AnswersPipedIn", "xterm-256color", "", 2},
        PromptCase{"NoAlternateScreen", "linux", "5 4\r", 24}),
    [](const auto& test) { return std::string(test.param.name); });

// Text pasted with the last key, or typed while the editor ends (a command,
// a line end), is dropped with the editor's end: the shell that reads on
// finds nothing typed ahead. strace holds up each of the editor's writes,
// so that the text comes while the editor gives the terminal back.
TEST_F(Editor, KeysTypedAheadAtTheEndReachNoShell)
{
    if (straceProgram().empty())
        GTEST_SKIP() << "needs strace";
    ProgramRun run;
    RunOptions options = editorOptions(directory);
    options.command = {"/bin/sh", "-c",
                       "\"$0\" -qq -o /dev/null -e trace=write "
                       "-e inject=write:delay_exit=200000 \"$1\"; "
                       "read -r line; echo \"shell read [$line]\"",
                       straceProgram(), editorPath()};
    startEditing(run, "5 4", options);
    typeKeys(run, "\r");
    ASSERT_TRUE(waitForText(run, 0, 0, pauseText)) << screenDump(run);
    settle(run, 400ms);  // the pause's write is over: the editor waits
    typeKeys(run, "x touch pasted\r");
    settle(run, 100ms);
    typeKeys(run, "touch typed while ending\r");
    // The editor has left its screen; its last writes, held up too, and
    // its end come well within this wait.
    ASSERT_TRUE(waitFor(run, [&] { return !run.altScreen; })) << screenDump(run);
    settle(run, 800ms);
    typeKeys(run, "typed after\r");
    ASSERT_TRUE(waitFor(run, [&] {
        return screenDump(run).find("shell read [") != std::string::npos;
    })) << screenDump(run);
    EXPECT_NE(screenDump(run).find("shell read [typed after]"),
              std::string::npos)
        << screenDump(run);
    EXPECT_EQ(waitForExit(run), 0);
}

// The terminal closed under the editor: it ends, by the hang-up, at once.
TEST_F(Editor, EndsWhenItsTerminalIsGone)
{
    ProgramRun run;
    startEditing(run, "5 4");
    close(run.master);
    run.master = -1;
    run.ended = true;
    const int status = waitForExit(run);
    ASSERT_NE(status, -1) << "still running without a terminal";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP)
        << "status " << status;
    EXPECT_FALSE(levelFileExists());
}

// Where the hang-up is ignored (nohup, a shell that ignores it), the
// keyboard that is gone ends the editing as Escape does, at once: nothing
// saved, status 0, no endless wait on a terminal that reads as empty.
TEST_F(Editor, EndsWhenItsTerminalIsGoneWithTheHangUpIgnored)
{
    ProgramRun run;
    RunOptions options = editorOptions(directory);
    options.command = {"/bin/sh", "-c", "trap '' HUP; exec \"$0\"",
                       editorPath()};
    startEditing(run, "5 4", options);
    ASSERT_TRUE(moveTo(run, keyRight, 1, 0));
    close(run.master);
    run.master = -1;
    run.ended = true;
    const int status = waitForExit(run);
    ASSERT_NE(status, -1) << "still running without a terminal";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status;
    EXPECT_FALSE(levelFileExists());
}

TEST_F(Editor, EscapeAnswersAtOnce)
{
    std::vector<double> waits;
    for (int attempt = 0; attempt < 5; ++attempt) {
        ProgramRun run;
        startEditing(run, "5 4");
        const auto typed = std::chrono::steady_clock::now();
        typeKeys(run, keyEscape);
        ASSERT_TRUE(waitForText(run, 0, 0, pauseText)) << screenDump(run);
        waits.push_back(std::chrono::duration<double, std::milli>(
                            std::chrono::steady_clock::now() - typed)
                            .count());
        typeKeys(run, "x");
        waitForExit(run);
    }
    std::sort(waits.begin(), waits.end());
    EXPECT_LT(waits[waits.size() / 2], 250.0) << "ms from Escape to the pause";
}

// Ctrl-C (or Ctrl-\, or SIGTERM) just after a key: the terminal drops the
// key it had not handed over yet. strace widens the gap between the key
// wait seeing the key and the read, by holding up every return from the
// wait (select, which the C library may make pselect6).
class SignalAfterAKey : public Editor,
                        public testing::WithParamInterface<int> {};

TEST_P(SignalAfterAKey, EndsTheKeyWaitEvenWhenTheKeyIsDropped)
{
    if (straceProgram().empty())
        GTEST_SKIP() << "needs strace";
    const int signalNumber = GetParam();
    ProgramRun run;
    RunOptions options = editorOptions(directory);
    options.command = {straceProgram(), "-qq", "-o", "/dev/null",
                       "-e", "trace=select,pselect6",
                       "-e", "inject=select,pselect6:delay_exit=200000",
                       editorPath()};
    startEditing(run, "5 4", options);
    settle(run, 300ms);  // the editor waits for a key
    typeKeys(run, "x");
    std::this_thread::sleep_for(50ms);
    if (signalNumber == SIGINT)
        typeKeys(run, "\003");
    else
        kill(-run.pid, signalNumber);  // strace blocks it; the editor ends
    const int status = waitForExit(run, 5s);
    ASSERT_NE(status, -1) << "the editor is still waiting";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber)
        << "status " << status;
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAfterAKey,
                         testing::Values(SIGINT, SIGQUIT, SIGTERM),
                         [](const auto& test) {
                             return test.param == SIGINT    ? "CtrlC"
                                    : test.param == SIGQUIT ? "SIGQUIT"
                                                            : "SIGTERM";
                         });

// Ctrl-\ is a key like any other the editor does not use: it ends
// nothing, and the editing goes on.
TEST_F(Editor, CtrlBackslashIsIgnored)
{
    ProgramRun run;
    startEditing(run, "5 4");
    typeKeys(run, "\034");
    ASSERT_TRUE(moveTo(run, keyRight, 1, 0));
    EXPECT_EQ(run.exitStatus, -1);
    typeKeys(run, keyEscape);
    ASSERT_TRUE(waitForText(run, 0, 0, pauseText)) << screenDump(run);
    typeKeys(run, "x");
    EXPECT_EQ(waitForExit(run), 0);
}

TEST_F(Editor, CtrlCRightAfterAKeyEndsTheEditorEveryTime)
{
    constexpr int tries = 150;
    for (int attempt = 0; attempt < tries; ++attempt) {
        ProgramRun run;
        startEditing(run, "3 3");
        typeKeys(run, "x");
        typeKeys(run, "\003");
        const int status = waitForExit(run, 3s);
        ASSERT_NE(status, -1) << "still running after try " << attempt;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT)
            << "try " << attempt << ": status " << status;
    }
}

}  // namespace
