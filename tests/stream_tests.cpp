// Terminals and streams as they come, not only as a terminal emulator sets
// them up: hostile terminfo entries, a terminal left non-blocking, answers
// piped in, no controlling terminal, and signals nobody expects.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "editor_fixture.h"
#include "terminal.h"

namespace {

// A 5 by 4 level after Down, Right and Space.
const std::string editedLevel = "5 4\r\n\r\n1 1 1 1 1 \r\n1 1 0 0 1 \r\n"
                                "1 0 0 0 1 \r\n1 1 1 1 1 \r\n";

std::string fileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Toggles the first inner cell and saves.
void editAndSave(ProgramRun& run)
{
    typeKeys(run, keyDown);
    typeKeys(run, keyRight);
    typeKeys(run, " ");
    typeKeys(run, "\r");
}

struct HostileEntry {
    const char* name;
    const char* change;  // a sed command on xterm-256color's source
    bool refused;        // the entry cannot place text: refused at the start
};

void PrintTo(const HostileEntry& entry, std::ostream* out) { *out << entry.name; }

class HostileTerminfo : public Editor,
                        public testing::WithParamInterface<HostileEntry> {};

// A string parameter where the editor hands a number would be read as a
// pointer by the terminfo library; mandatory padding would make it sleep
// for every cursor motion it weighs. Neither crashes nor holds up the
// editor: the string is taken as absent, the padding is left out.
TEST_P(HostileTerminfo, IsDrawnAndEditedOrRefusedWithoutCrashOrWait)
{
    const HostileEntry& entry = GetParam();
    const std::string terminfo = directory + "/terminfo";
    const std::string source = directory + "/hostile.src";
    ASSERT_EQ(std::system(("infocmp -x xterm-256color | sed '" +
                           std::string(entry.change) + "' > " + source +
                           " && tic -x -o " + terminfo + " " + source +
                           " 2>/dev/null")
                              .c_str()),
              0);
    ProgramRun run;
    RunOptions options = inShellNotingTerminalModes();
    options.environment = {"TERM=xterm-256color", "TERMINFO=" + terminfo,
                           "LANG=C.UTF-8"};
    startProgram(run, options);
    if (entry.refused) {
        ASSERT_TRUE(waitFor(run, [&] {
            return screenDump(run).find("status 1") != std::string::npos;
        })) << screenDump(run);
        EXPECT_NE(screenDump(run).find("Deze terminal kan het scherm"),
                  std::string::npos)
            << screenDump(run);
        EXPECT_EQ(screenDump(run).find("Hoe breed"), std::string::npos);
        EXPECT_EQ(waitForExit(run), 0);
        return;
    }
    ASSERT_TRUE(waitForText(run, 0, 0, widthQuestion)) << screenDump(run);
    typeKeys(run, "5 4\r");
    ASSERT_TRUE(waitFor(run, [&] { return textAt(run, 2, 4, 5).size() > 0 &&
                                          cellAt(run, 2, 4).glyph == diamond; }))
        << screenDump(run);
    // Down, Up and Right use the motions an entry may have broken.
    typeKeys(run, keyDown + keyUp);
    editAndSave(run);
    ASSERT_TRUE(waitForText(run, 28, 12, "Het bestand is gesaved,"))
        << screenDump(run);
    typeKeys(run, "x");
    ASSERT_TRUE(waitFor(run, [&] {
        return screenDump(run).find("status 0") != std::string::npos;
    })) << screenDump(run);
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_TRUE(terminalModesKept());
    EXPECT_EQ(fileText(directory + "/level.dat"), editedLevel);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, HostileTerminfo,
    testing::Values(
        HostileEntry{"StringInCup", "s/cup=[^,]*,/cup=%p1%s%p2%s,/", true},
        HostileEntry{"StringInCuu", "s/cuu=[^,]*,/cuu=\\\\E[%p1%sA,/", false},
        HostileEntry{"StringInHpa", "s/hpa=[^,]*,/hpa=\\\\E[%:-5s,/", false},
        HostileEntry{"StringWithAFlagInCuf", "s/cuf=[^,]*,/cuf=\\\\E[%p1%#sC,/", false},
        HostileEntry{"StringLengthInSetaf",
                     "s/setaf=[^,]*,/setaf=\\\\E[3%p1%l%dm,/", false},
        HostileEntry{"StringInSetaf", "s/setaf=[^,]*,/setaf=%p1%s%p1%s,/", false},
        HostileEntry{"MandatoryPadding",
                     "s/cup=\\([^,]*\\),/cup=\\1$<3000\\/>,/;s/cuu=\\([^,]*\\),/cuu=\\1$<3000\\/>,/;s/bce,/bce, npc,/",
                     false}),
    [](const auto& test) { return std::string(test.param.name); });

// An entry that gives a key a lone Escape (Home here) would have every
// Escape taken for that key: such a string is left out, and Escape stops.
TEST_F(Editor, AKeyStringOfALoneEscapeLeavesEscapeItsOwn)
{
    const std::string terminfo = directory + "/terminfo";
    const std::string source = directory + "/escape.src";
    ASSERT_EQ(std::system(("infocmp -x xterm-256color | "
                           "sed 's/khome=[^,]*,/khome=\\\\E,/' > " + source +
                           " && tic -x -o " + terminfo + " " + source +
                           " 2>/dev/null")
                              .c_str()),
              0);
    ASSERT_NE(fileText(source).find("khome=\\E,"), std::string::npos);
    RunOptions options = editorOptions(directory);
    options.environment = {"TERM=xterm-256color", "TERMINFO=" + terminfo,
                           "LANG=C.UTF-8"};
    ProgramRun run;
    startEditing(run, "5 4", options);
    typeKeys(run, keyEscape);
    ASSERT_TRUE(waitForText(run, 0, 0, pauseText)) << screenDump(run);
    typeKeys(run, "x");
    EXPECT_EQ(waitForExit(run), 0);
}

// Signals that end a program by default, the editor does not use, and a
// user or another program may send: each gives the terminal back first.
class UnexpectedSignal : public Editor,
                         public testing::WithParamInterface<int> {};

TEST_P(UnexpectedSignal, GivesTheTerminalBackAndEndsByIt)
{
    const int signalNumber = GetParam();
    ProgramRun run;
    const RunOptions options =
        inShellNotingItsProcess("stty -g > before; ", "; stty -g > after");
    startEditing(run, "5 4", options);
    ASSERT_TRUE(moveTo(run, keyRight, 1, 0));
    const pid_t editor = editorProcess(directory);
    ASSERT_GT(editor, 0);
    kill(editor, signalNumber);
    const std::string status = "status " + std::to_string(128 + signalNumber);
    ASSERT_TRUE(waitFor(run, [&] {
        return screenDump(run).find(status) != std::string::npos;
    })) << screenDump(run);
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_TRUE(run.cursorVisible);
    EXPECT_FALSE(run.altScreen);
    EXPECT_TRUE(terminalModesKept());
}

INSTANTIATE_TEST_SUITE_P(Signals, UnexpectedSignal,
                         testing::Values(SIGPIPE, SIGUSR1, SIGALRM, SIGXCPU,
                                         SIGRTMIN + 3),
                         [](const auto& test) {
                             return "Signal" + std::to_string(test.param);
                         });

// A signal the shell set to be ignored (as nohup does) stays ignored.
TEST_F(Editor, KeepsASignalTheShellIgnores)
{
    ProgramRun run;
    const RunOptions options = inShellNotingItsProcess("trap '' USR1; ");
    startEditing(run, "5 4", options);
    kill(editorProcess(directory), SIGUSR1);
    settle(run, 100ms);
    ASSERT_TRUE(moveTo(run, keyRight, 1, 0));
    typeKeys(run, keyEscape);
    ASSERT_TRUE(waitForText(run, 0, 0, pauseText)) << screenDump(run);
    typeKeys(run, "x");
    ASSERT_TRUE(waitFor(run, [&] {
        return screenDump(run).find("status 0") != std::string::npos;
    })) << screenDump(run);
}

// With the answers piped in, a crash gives the keyboard, the terminal
// itself, its modes back.
TEST_F(Editor, GivesTheKeyboardItsModesBackAtACrashWithAnswersPipedIn)
{
    ProgramRun run;
    const RunOptions options = inShellNotingItsProcess(
        "stty -g > before; printf '5 4\\n' | ", "; stty -g > after");
    startProgram(run, options);
    ASSERT_TRUE(waitForText(run, 14, 24, credit)) << screenDump(run);
    ASSERT_TRUE(waitForKeyMode(run));
    kill(editorProcess(directory), SIGSEGV);
    ASSERT_TRUE(waitFor(run, [&] {
        return screenDump(run).find("status 139") != std::string::npos;
    })) << screenDump(run);
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_TRUE(terminalModesKept());
}

// Answers read from a pipe, keys typed at the terminal.
TEST_F(Editor, TakesAnswersPipedInAndKeysFromTheTerminal)
{
    ProgramRun run;
    RunOptions options = editorOptions(directory);
    options.command = {"/bin/sh", "-c", "printf '5 4\\n' | \"$0\"",
                       editorPath()};
    startProgram(run, options);
    ASSERT_TRUE(waitForText(run, 14, 24, credit)) << screenDump(run);
    ASSERT_TRUE(waitFor(run, [&] {
        return highlightedCell(run) == std::pair{0, 0};
    })) << screenDump(run);
    ASSERT_TRUE(waitForKeyMode(run));
    editAndSave(run);
    ASSERT_TRUE(waitForText(run, 0, 0, pauseText)) << screenDump(run);
    typeKeys(run, "x");
    ASSERT_EQ(waitForExit(run), 0) << screenDump(run);
    EXPECT_FALSE(run.altScreen);
    EXPECT_TRUE(run.cursorVisible);
    EXPECT_EQ(fileText(directory + "/level.dat"), editedLevel);
}

// Without a controlling terminal there is no keyboard of the editor's own:
// said in a line, nothing asked or drawn. With the answers piped in, and
// with the terminal on standard input and output all the same, which is
// then the shell's too (it would read the same keys, and Ctrl-C would not
// reach the editor).
class WithoutAControllingTerminal
    : public Editor,
      public testing::WithParamInterface<const char*> {};

TEST_P(WithoutAControllingTerminal, SaysSoAndDrawsNothing)
{
    ProgramRun run;
    RunOptions options = editorOptions(directory);
    options.command = {"/bin/sh", "-c",
                       std::string(GetParam()) + "; echo \"status $?\"",
                       editorPath()};
    startProgram(run, options);
    ASSERT_TRUE(waitFor(run, [&] {
        return screenDump(run).find("status 1") != std::string::npos;
    })) << screenDump(run);
    EXPECT_EQ(rowText(run, 0), "Er is geen terminal om de toetsen van te lezen.")
        << screenDump(run);
    EXPECT_EQ(run.output.find("Hoe breed"), std::string::npos);
    EXPECT_FALSE(run.altScreen);
    EXPECT_EQ(waitForExit(run), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, WithoutAControllingTerminal,
    testing::Values("printf '5 4\\n' | setsid -w \"$0\"", "setsid -w \"$0\""),
    [](const auto& test) {
        return std::string(test.index == 0 ? "AnswersPiped" : "TerminalOnItsStreams");
    });

// The shell's next line starts a line of its own after every ending,
// whatever was typed and when: the answers typed before the editor started
// (echoed by the terminal above the questions, which then get no line end
// of the user's), or the end of the input (Ctrl-D) at a question, with or
// without an answer typed on its line first.
struct LineEndCase {
    const char* name;
    const char* typedBefore;  // while the shell waits, before the editor
    const char* typedAtQuestion;
    bool edits;               // the editing screen follows, ended by Escape
};

void PrintTo(const LineEndCase& test, std::ostream* out) { *out << test.name; }

class ShellLineAfterTheEnd : public Editor,
                             public testing::WithParamInterface<LineEndCase> {};

TEST_P(ShellLineAfterTheEnd, StartsALineOfItsOwn)
{
    const LineEndCase& test = GetParam();
    ProgramRun run;
    RunOptions options = editorOptions(directory);
    options.command = {"/bin/sh", "-c",
                       "while [ ! -e go ]; do sleep 0.01; done; \"$0\"; "
                       "echo \"status $?\"",
                       editorPath()};
    startProgram(run, options);
    if (*test.typedBefore != '\0') {
        typeKeys(run, test.typedBefore);
        ASSERT_TRUE(waitFor(run, [&] {
            return rowText(run, 0).rfind("5", 0) == 0;
        })) << screenDump(run);
    }
    std::ofstream(directory + "/go");
    ASSERT_TRUE(waitFor(run, [&] {
        return run.output.find(widthQuestion) != std::string::npos;
    })) << screenDump(run);
    typeKeys(run, test.typedAtQuestion);
    if (test.edits) {
        ASSERT_TRUE(waitForText(run, 14, 24, credit)) << screenDump(run);
        typeKeys(run, keyEscape);
        ASSERT_TRUE(waitForText(run, 0, 0, pauseText)) << screenDump(run);
        typeKeys(run, "x");
    }
    // The shell ended: everything it wrote is on the screen, not the first
    // of its pieces alone.
    ASSERT_EQ(waitForExit(run), 0) << screenDump(run);
    const auto [column, row] = cursorAt(run);
    EXPECT_EQ(rowText(run, row - 1), "status 0") << screenDump(run);
    EXPECT_EQ(column, 0) << screenDump(run);
    // Each question on a line of its own.
    for (int line = 0; line < 25; ++line)
        EXPECT_FALSE(rowText(run, line).find("breed") != std::string::npos &&
                     rowText(run, line).find("Hoog") != std::string::npos)
            << screenDump(run);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ShellLineAfterTheEnd,
    testing::Values(
        LineEndCase{"AnswersTypedBeforeTheStart", "5 4\r", "", true},
        LineEndCase{"EachAnswerTypedBeforeTheStart", "5\r4\r", "", true},
        LineEndCase{"WidthTypedBeforeTheStart", "5\r", "4\r", true},
        LineEndCase{"AnswersTypedAtTheQuestion", "", "5 4\r", true},
        LineEndCase{"EndOfInputAtTheFirstQuestion", "", "\004", false},
        LineEndCase{"EndOfInputAfterAnAnswerOnItsLine", "", "5\004\004", false},
        LineEndCase{"EndOfInputAfterTheWidthTypedBefore", "5\r", "\004", false},
        // A line begun before the start is the answer's start, shown again
        // after the question and finished there.
        LineEndCase{"AnswerBegunBeforeTheStart", "5", " 4\r", true},
        LineEndCase{"EndOfInputAfterAnAnswerBegunBefore", "5", "\004\004", false},
        // Ctrl-D taken by the terminal in lines, before the editor started.
        LineEndCase{"EndOfInputTypedBeforeTheStart", "5\004\004", "", false}),
    [](const auto& test) { return std::string(test.param.name); });

// Standard output sent to a file: the questions go there, the editing
// screen to the terminal, where the keys are: with the answers typed, with
// them piped in, and with standard input the terminal opened for reading
// alone (which the screen cannot be written through).
struct RedirectCase {
    const char* name;
    const char* command;  // $0 is the editor
    bool typed;           // the answers typed, not piped in
};

void PrintTo(const RedirectCase& test, std::ostream* out) { *out << test.name; }

class OutputInAFile : public Editor,
                      public testing::WithParamInterface<RedirectCase> {};

TEST_P(OutputInAFile, DrawsOnTheTerminal)
{
    ProgramRun run;
    RunOptions options = editorOptions(directory);
    options.command = {"/bin/sh", "-c",
                       std::string(GetParam().command) + "; echo \"status $?\"",
                       editorPath()};
    startProgram(run, options);
    if (GetParam().typed)
        typeKeys(run, "5 4\r");
    ASSERT_TRUE(waitForText(run, 14, 24, credit)) << screenDump(run);
    ASSERT_TRUE(waitFor(run, [&] {
        return highlightedCell(run) == std::pair{0, 0};
    })) << screenDump(run);
    ASSERT_TRUE(waitForKeyMode(run));
    editAndSave(run);
    ASSERT_TRUE(waitForText(run, 0, 0, pauseText)) << screenDump(run);
    typeKeys(run, "x");
    ASSERT_TRUE(waitFor(run, [&] {
        return screenDump(run).find("status 0") != std::string::npos;
    })) << screenDump(run);
    EXPECT_FALSE(run.altScreen);
    EXPECT_EQ(fileText(directory + "/level.dat"), editedLevel);
    EXPECT_EQ(fileText(directory + "/questions.txt"),
              widthQuestion + heightQuestion + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Streams, OutputInAFile,
    testing::Values(
        RedirectCase{"AnswersTyped", "\"$0\" > questions.txt", true},
        RedirectCase{"AnswersPipedIn",
                     "printf '5 4\\n' | \"$0\" > questions.txt", false},
        RedirectCase{"InputTheTerminalForReading",
                     "\"$0\" > questions.txt < /dev/tty", true}),
    [](const auto& test) { return std::string(test.param.name); });

// Refused for want of file descriptors before anything is asked: the cause
// on standard error, status 1.
TEST_F(Editor, OutOfFileDescriptorsSaysSoWithStatusOne)
{
#if defined(GLISK_SANITIZED)
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
#endif
    ProgramRun run;
    RunOptions options = editorOptions(directory);
    options.command = {"/bin/sh", "-c",
                       "ulimit -n 4; \"$0\"; echo \"status $?\"",
                       editorPath()};
    startProgram(run, options);
    ASSERT_TRUE(waitFor(run, [&] {
        return screenDump(run).find("status ") != std::string::npos;
    })) << screenDump(run);
    // In the system's words: glibc's, or musl's.
    const std::string cause = rowText(run, 0);
    EXPECT_TRUE(cause == "glisk-editor: Too many open files" ||
                cause == "glisk-editor: No file descriptors available")
        << screenDump(run);
    EXPECT_EQ(rowText(run, 1), "status 1") << screenDump(run);
    EXPECT_EQ(run.output.find("Hoe breed"), std::string::npos);
}

// A terminal left non-blocking by an earlier program is waited on.
TEST_F(Editor, WaitsOnATerminalLeftNonBlocking)
{
    ProgramRun run;
    RunOptions options = editorOptions(directory);
    options.command = {"/usr/bin/python3", "-c",
                       "import os, sys; os.set_blocking(0, False); "
                       "os.execv(sys.argv[1], sys.argv[1:])",
                       editorPath()};
    startProgram(run, options);
    ASSERT_TRUE(waitForText(run, 0, 0, widthQuestion)) << screenDump(run);
    settle(run, 200ms);
    ASSERT_EQ(run.exitStatus, -1) << "ended at the first question";
    typeKeys(run, "5 4\r");
    ASSERT_TRUE(waitForText(run, 14, 24, credit)) << screenDump(run);
    ASSERT_TRUE(waitForKeyMode(run));
    settle(run, 200ms);
    editAndSave(run);
    ASSERT_TRUE(waitForText(run, 0, 0, pauseText)) << screenDump(run);
    typeKeys(run, "x");
    ASSERT_EQ(waitForExit(run), 0) << screenDump(run);
    EXPECT_EQ(fileText(directory + "/level.dat"), editedLevel);
}

// A failed save's cause, told on standard error once the terminal is the
// shell's again, when the editing ends without a save that worked.
struct CauseCase {
    const char* name;
    const char* setUp;   // run in the editor's directory, before it starts
    bool needsRoot;
    const char* ending;  // the keys that end the editing
    const char* cause;
};

void PrintTo(const CauseCase& test, std::ostream* out) { *out << test.name; }

class FailedSaveCause : public Editor,
                        public testing::WithParamInterface<CauseCase> {
protected:
    void TearDown() override
    {
        umount2((directory + "/full").c_str(), MNT_DETACH);
        Editor::TearDown();
    }
};

TEST_P(FailedSaveCause, IsToldAfterTheEnd)
{
    const CauseCase& test = GetParam();
    if (test.needsRoot && geteuid() != 0)
        GTEST_SKIP() << "needs root";
    ASSERT_EQ(std::system(("cd '" + directory + "' && " + test.setUp).c_str()), 0)
        << test.setUp;
    ProgramRun run;
    RunOptions options = editorOptions(directory);
    options.command = {"/bin/sh", "-c",
                       "trap : INT; cd \"${GLISK_PLACE:-.}\" && "
                       "(ulimit -f \"${GLISK_FILE_LIMIT:-unlimited}\" && "
                       "exec \"$0\"); echo \"status $?\"",
                       editorPath()};
    if (std::filesystem::exists(directory + "/full"))
        options.environment.push_back("GLISK_PLACE=" + directory + "/full");
    else if (std::filesystem::exists(directory + "/shared"))
        options.environment.push_back("GLISK_PLACE=" + directory + "/shared");
    if (std::string(test.cause) == "File too large")
        options.environment.push_back("GLISK_FILE_LIMIT=0");
    startEditing(run, "5 4", options);
    typeKeys(run, "\r");
    ASSERT_TRUE(waitForText(run, 26, 3, "Het bestand is niet gesaved!"))
        << screenDump(run);
    typeKeys(run, test.ending);
    if (std::string(test.ending) == keyEscape) {
        ASSERT_TRUE(waitForText(run, 0, 0, pauseText)) << screenDump(run);
        typeKeys(run, "x");
    }
    const std::string line = std::string("glisk-editor: level.dat: ") + test.cause;
    ASSERT_TRUE(waitFor(run, [&] {
        return screenDump(run).find("status") != std::string::npos;
    })) << screenDump(run);
    // The whole line, wrapped where it is longer than the terminal.
    std::string shown;
    for (int row = 0; row < 25; ++row)
        shown += textAt(run, 0, row, 80);
    EXPECT_NE(shown.find(line), std::string::npos) << line << screenDump(run);
    EXPECT_FALSE(run.altScreen);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FailedSaveCause,
    testing::Values(
        CauseCase{"ReadOnlyFile", "touch level.dat && chmod 444 level.dat",
                  false, "\033", "read-only for everyone"},
        CauseCase{"ADirectory", "mkdir level.dat", false, "\003",
                  "not a regular file"},
        CauseCase{"AStrangersLink",
                  "mkdir shared && chmod 1777 shared && "
                  "ln -s /etc/hostname shared/level.dat && "
                  "chown -h 65534 shared/level.dat",
                  true, "\033",
                  "a link in a directory others may write is not followed"},
        // Past the file size limit the system signals SIGXFSZ, which would
        // end the editor: it is a save that failed.
        CauseCase{"PastTheFileSizeLimit", "true", false, "\003",
                  "File too large"},
        CauseCase{"AFullDisk",
                  "mkdir full && mount -t tmpfs -o size=8k tmpfs full && "
                  "(dd if=/dev/zero of=full/filler bs=1k count=64 2>/dev/null; true)",
                  true, "\033", "No space left on device"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
