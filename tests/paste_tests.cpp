// Pastes as real terminals send them: marked once the program asked the
// terminal to mark them (libvterm marks them then, and only then). No paste,
// at a question or on the editing screen, whole or in pieces, toggles,
// saves or ends anything; keys typed after it act as usual.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "editor_fixture.h"
#include "terminal.h"

namespace {

// The terminals that mark pastes when a program asks, as users have them.
const std::vector<std::string> markingTerminals{
    "xterm-256color", "xterm", "screen", "screen-256color", "tmux-256color",
    "rxvt-unicode-256color", "st-256color", "putty",
    // GNU screen's name for itself inside an xterm, on Debian.
    "screen.xterm-256color"};

const std::string savedText = "Het bestand is gesaved,";

// Whether the level's cell shows a block, in any colours.
bool blockAt(ProgramRun& run, int column, int row)
{
    return textAt(run, column + 2, row + 4, 1) == diamond;
}

// Escape and a key at the pause end the editing, status 0, nothing saved.
testing::AssertionResult endsWithoutSaving(ProgramRun& run,
                                           const std::string& directory)
{
    typeKeys(run, keyEscape);
    if (!waitForText(run, 0, 0, pauseText))
        return testing::AssertionFailure() << "no pause" << screenDump(run);
    typeKeys(run, "x");
    if (const int status = waitForExit(run); status != 0)
        return testing::AssertionFailure() << "status " << status;
    if (std::filesystem::exists(directory + "/level.dat"))
        return testing::AssertionFailure() << "level.dat written";
    return testing::AssertionSuccess();
}

std::string fileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Where the paste comes, and what it holds: pieces reach the editor one by
// one.
struct PasteCase {
    const char* name;
    std::vector<std::string> atFirstQuestion;
    std::vector<std::string> atSecondQuestion;  // typed "4\r" where empty
    std::vector<std::string> onTheScreen;
};

void PrintTo(const PasteCase& test, std::ostream* out) { *out << test.name; }

std::vector<std::string> bytesOf(const std::string& text)
{
    std::vector<std::string> bytes;
    for (const char byte : text)
        bytes.emplace_back(1, byte);
    return bytes;
}

const std::vector<PasteCase> pasteCases{
    {"AnswersAndLineEnds", {"5 4\r\r\r"}, {}, {}},
    {"AnswersBlankLineEnds", {"5 4\r \r\r"}, {}, {}},
    {"AnswersThenKeysOfEveryKind", {"5 4\r \033[B\033\r\033[C \r"}, {}, {}},
    {"ByteByByte", bytesOf("5 4\r \r\r"), {}, {}},
    {"AtTheSecondQuestion", {"5\r"}, {"4\r \r\r"}, {}},
    {"OnTheEditingScreen", {}, {}, {"line one\rline two \033 and \033[A \033\r"}},
    {"OnTheEditingScreenByteByByte", {}, {},
     bytesOf("line one\rline two \033 and \033[A \033\r")},
};

class PasteOnTerminal
    : public Editor,
      public testing::WithParamInterface<std::tuple<std::string, PasteCase>> {};

TEST_P(PasteOnTerminal, ActsOnNothing)
{
    const auto& [term, paste] = GetParam();
    RunOptions options = editorOptions(directory);
    options.environment = {"TERM=" + term, "LANG=C.UTF-8"};
    ProgramRun run;
    startProgram(run, options);
    ASSERT_TRUE(waitForText(run, 0, 0, widthQuestion)) << screenDump(run);
    if (paste.atFirstQuestion.empty()) {
        typeKeys(run, "5 4\r");
    } else {
        pasteText(run, paste.atFirstQuestion);
        if (!paste.atSecondQuestion.empty()) {
            ASSERT_TRUE(waitFor(run, [&] {
                return screenDump(run).find("Hoe Hoog") != std::string::npos;
            })) << screenDump(run);
            pasteText(run, paste.atSecondQuestion);
        }
    }
    ASSERT_TRUE(waitForText(run, 14, 24, credit)) << screenDump(run);
    ASSERT_TRUE(waitFor(run, [&] {
        return highlightedCell(run) == std::pair{0, 0};
    })) << screenDump(run);
    if (!paste.onTheScreen.empty()) {
        ASSERT_TRUE(moveTo(run, keyRight, 1, 0));
        pasteText(run, paste.onTheScreen);
    }
    // The editor still edits as before the paste: an arrow moves, and the
    // one after it back; nothing was toggled, saved or ended.
    const int column = paste.onTheScreen.empty() ? 0 : 1;
    ASSERT_TRUE(moveTo(run, keyDown, column, 1));
    ASSERT_TRUE(moveTo(run, keyUp, column, 0));
    EXPECT_TRUE(blockAt(run, 0, 0) && blockAt(run, 1, 0) &&
                !blockAt(run, 1, 1))
        << screenDump(run);
    EXPECT_NE(textAt(run, 28, 12, 23), savedText) << screenDump(run);
    EXPECT_FALSE(levelFileExists());
    EXPECT_TRUE(endsWithoutSaving(run, directory));
    // The marks never show, on the question lines either, once the shell's
    // screen is back. (Escapes in the text of a paste at a question are
    // echoed by the terminal itself as they arrive, before the editor can
    // read them: a paste of control sequences may move the cursor there.)
    bool escapesInText = false;
    for (const auto* pieces :
         {&paste.atFirstQuestion, &paste.atSecondQuestion})
        for (const std::string& piece : *pieces)
            escapesInText |= piece.find('\033') != std::string::npos;
    if (!escapesInText) {
        for (const char* mark : {"200~", "201~", "^["})
            EXPECT_EQ(screenDump(run).find(mark), std::string::npos)
                << mark << screenDump(run);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pastes, PasteOnTerminal,
    testing::Combine(testing::ValuesIn(markingTerminals),
                     testing::ValuesIn(pasteCases)),
    [](const auto& test) {
        return testNameOf(std::get<0>(test.param)) + "_" +
               std::get<1>(test.param).name;
    });

// A paste's start mark spaced out by a slow link, cut after Escape and [
// at every byte, is still a paste; a lone Escape still ends at once.
class SlowPasteMark : public Editor,
                      public testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(SlowPasteMark, IsStillAPaste)
{
    const auto [cut, pause] = GetParam();
    const std::string paste = "\033[200~ \r\033\r\033[201~";
    ProgramRun run;
    startEditing(run, "5 4");
    typeKeys(run, paste.substr(0, static_cast<std::size_t>(cut)));
    // The link's pause, not a wait for the editor.
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    typeKeys(run, paste.substr(static_cast<std::size_t>(cut)));
    ASSERT_TRUE(moveTo(run, keyDown, 0, 1));
    ASSERT_TRUE(moveTo(run, keyUp, 0, 0));
    EXPECT_TRUE(blockAt(run, 0, 0)) << screenDump(run);
    EXPECT_FALSE(levelFileExists());
    EXPECT_TRUE(endsWithoutSaving(run, directory));
}

INSTANTIATE_TEST_SUITE_P(
    Pastes, SlowPasteMark,
    testing::Combine(testing::Values(2, 3, 4, 5), testing::Values(0, 30, 100)),
    [](const auto& test) {
        return "CutAfter" + std::to_string(std::get<0>(test.param)) + "Bytes_" +
               std::to_string(std::get<1>(test.param)) + "ms";
    });

// An Escape right before a marked paste, in the same read (a key pressed
// as the paste came): the paste's start mark is still seen, and its blank
// and line end act on nothing, whatever the Escape does.
TEST_F(Editor, AnEscapeRightBeforeAPasteLeavesItAPaste)
{
    ProgramRun run;
    startEditing(run, "5 4");
    ASSERT_TRUE(marksPastes(run));
    ASSERT_TRUE(moveTo(run, keyRight, 1, 0));
    typeKeys(run, "\033\033[200~ \r\033[201~");
    // A lone Escape: the editing ends, and the paste toggled and saved
    // nothing.
    ASSERT_TRUE(waitForText(run, 0, 0, pauseText)) << screenDump(run);
    EXPECT_TRUE(blockAt(run, 1, 0)) << screenDump(run);
    EXPECT_NE(textAt(run, 28, 12, 23), savedText) << screenDump(run);
    EXPECT_FALSE(levelFileExists());
}

// The rest of a paste begun at a question, arriving only once the editing
// screen shows, is still part of that paste.
TEST_F(Editor, APasteBegunAtAQuestionStaysOneOnTheEditingScreen)
{
    ProgramRun run;
    startProgram(run, editorOptions(directory));
    ASSERT_TRUE(waitForText(run, 0, 0, widthQuestion)) << screenDump(run);
    const bool marked = startPaste(run);
    typeKeys(run, "5 4\r");
    ASSERT_TRUE(waitForText(run, 14, 24, credit)) << screenDump(run);
    ASSERT_TRUE(waitForKeyMode(run));
    // Never told to stop marking in between: a paste sent then would be
    // taken for keys.
    EXPECT_EQ(run.output.find("\033[?2004l"), std::string::npos);
    typeKeys(run, " \r\033\r");
    endPaste(run, marked);
    ASSERT_TRUE(moveTo(run, keyDown, 0, 1));
    EXPECT_TRUE(blockAt(run, 0, 0)) << screenDump(run);
    EXPECT_FALSE(levelFileExists());
    typeKeys(run, " \r");
    ASSERT_TRUE(waitForText(run, 28, 12, savedText)) << screenDump(run);
    typeKeys(run, "x");
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_EQ(fileText(directory + "/level.dat"),
              "5 4\r\n\r\n1 1 1 1 1 \r\n0 0 0 0 1 \r\n1 0 0 0 1 \r\n1 1 1 1 1 \r\n");
}

}  // namespace

namespace {

// Keys typed with the answers, before the editing screen showed (a paste
// where the terminal marks none), act on nothing: the user has not seen the
// screen they would act on.
class TypedAhead : public Editor,
                   public testing::WithParamInterface<std::string> {};

TEST_P(TypedAhead, KeysBeforeTheEditingScreenActOnNothing)
{
    RunOptions options = editorOptions(directory);
    options.environment = {"TERM=" + GetParam(), "LANG=C.UTF-8"};
    ProgramRun run;
    startProgram(run, options);
    ASSERT_TRUE(waitForText(run, 0, 0, widthQuestion)) << screenDump(run);
    typeKeys(run, "5 4\r \033[B \r\r");
    ASSERT_TRUE(waitForText(run, 14, 24, credit)) << screenDump(run);
    ASSERT_TRUE(moveTo(run, keyRight, 1, 0));
    EXPECT_TRUE(blockAt(run, 0, 0) && !blockAt(run, 1, 1)) << screenDump(run);
    EXPECT_NE(textAt(run, 28, 12, 23), savedText) << screenDump(run);
    EXPECT_FALSE(levelFileExists());
    EXPECT_TRUE(endsWithoutSaving(run, directory));
}

INSTANTIATE_TEST_SUITE_P(Pastes, TypedAhead,
                         testing::Values("xterm-256color", "linux", "vt100",
                                         "screen", unknownTerminal),
                         [](const auto& test) { return testNameOf(test.param); });

}  // namespace

namespace {

// Every way out at a question leaves the terminal as it was: it no longer
// marks pastes (a shell that does not ask would get the marks), and its
// line settings are the shell's.
struct QuestionEnding {
    const char* name;
    std::string keys;
    int signal;  // sent to the editor alone, after the keys; 0 for none
    const char* status;
};

void PrintTo(const QuestionEnding& test, std::ostream* out) { *out << test.name; }

class EndedAtAQuestion : public Editor,
                         public testing::WithParamInterface<QuestionEnding> {};

TEST_P(EndedAtAQuestion, LeavesTheTerminalAsItWas)
{
    const QuestionEnding& ending = GetParam();
    ProgramRun run;
    startProgram(run, inShellNotingItsProcess(
                          "trap : INT TERM QUIT; stty -g > before; ",
                          "; stty -g > after"));
    ASSERT_TRUE(waitForText(run, 0, 0, widthQuestion)) << screenDump(run);
    EXPECT_TRUE(marksPastes(run)) << "pastes unmarked at the question";
    typeKeys(run, ending.keys);
    if (ending.signal != 0)
        kill(editorProcess(directory), ending.signal);
    ASSERT_TRUE(waitFor(run, [&] {
        return screenDump(run).find(ending.status) != std::string::npos;
    })) << screenDump(run);
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_FALSE(marksPastes(run));
    EXPECT_TRUE(terminalModesKept());
}

INSTANTIATE_TEST_SUITE_P(
    Pastes, EndedAtAQuestion,
    testing::Values(
        // An Escape, which may begin a paste's mark, and then the end.
        QuestionEnding{"EscapeThenEndOfInput", "\033\004\004", 0, "status 0"},
        QuestionEnding{"CtrlC", "\003", 0, "status 130"},
        QuestionEnding{"CtrlCAtTheSecond", "5\r\003", 0, "status 130"},
        QuestionEnding{"EndOfInput", "\004", 0, "status 0"},
        QuestionEnding{"CtrlBackslash", "\034", 0, "status 131"},
        QuestionEnding{"Terminated", "", SIGTERM, "status 143"},
        QuestionEnding{"HungUp", "", SIGHUP, "status 129"},
        QuestionEnding{"Crashed", "", SIGSEGV, "status 139"}),
    [](const auto& test) { return std::string(test.param.name); });

// Whether the editor asks for pastes to be marked is decided by what the
// terminal is, not its name: every terminal that speaks control sequences
// (its cursor addressing is one) ignores a private mode it does not know,
// and is asked, from the first question on; one that would show the
// request as text is not. The names beyond any list a program could keep,
// where this system has their entries.
struct MarkingCase {
    const char* term;
    bool asked;
};

class PasteMarking : public Editor,
                     public testing::WithParamInterface<MarkingCase> {};

TEST_P(PasteMarking, IsAskedForWhereverTheTerminalSpeaksControlSequences)
{
    const MarkingCase& test = GetParam();
    if (test.term != unknownTerminal && !terminfoEntryExists(test.term))
        GTEST_SKIP() << "no terminfo entry for " << test.term << " here";
    RunOptions options = editorOptions(directory);
    options.environment = {"TERM=" + std::string(test.term), "LANG=C.UTF-8"};
    ProgramRun run;
    startProgram(run, options);
    ASSERT_TRUE(waitForText(run, 0, 0, widthQuestion)) << screenDump(run);
    EXPECT_EQ(marksPastes(run), test.asked);
    // Not sent at all where it would show as text.
    EXPECT_EQ(run.output.find("2004") != std::string::npos, test.asked);
}

INSTANTIATE_TEST_SUITE_P(
    Pastes, PasteMarking,
    testing::Values(MarkingCase{"screen.xterm-256color", true},
                    MarkingCase{"tmux-direct", true},
                    MarkingCase{"xterm-kitty", true},
                    MarkingCase{"alacritty", true},
                    MarkingCase{"foot", true},
                    MarkingCase{"putty-256color", true},
                    MarkingCase{"linux", true},
                    MarkingCase{"vt100", true},
                    MarkingCase{"glisk-unknown-terminal", true},
                    // Cursor addressing of their own, not control sequences.
                    MarkingCase{"vt52", false},
                    MarkingCase{"adm3a", false}),
    [](const auto& test) { return testNameOf(test.param.term); });

// Ctrl-Z at a question gives the shell its terminal as it was; fg asks
// again for pastes to be marked, and asks the question again, on the line
// the shell left, the cursor after it. At either question.
TEST_F(Editor, SuspendedAtAQuestionGivesTheShellItsTerminal)
{
    // bash's own line editing marks pastes too: not here, so that what the
    // editor leaves shows.
    std::ofstream(directory + "/inputrc") << "set enable-bracketed-paste off\n";
    RunOptions options = editorOptions(directory);
    options.environment.push_back("INPUTRC=" + directory + "/inputrc");
    ProgramRun run;
    startInBash(run, options);
    const auto askedAt = [&](const std::string& question) {
        const auto [column, row] = cursorAt(run);
        return marksPastes(run) && column == static_cast<int>(question.size()) &&
               textAt(run, 0, row, column) == question;
    };
    for (const std::string& question : {widthQuestion, heightQuestion}) {
        ASSERT_TRUE(waitFor(run, [&] { return askedAt(question); }))
            << screenDump(run);
        std::remove((directory + "/during").c_str());
        const std::size_t stoppedBefore = run.output.size();
        typeKeys(run, "\032");
        ASSERT_TRUE(waitFor(run, [&] {
            return run.output.find("Stopped", stoppedBefore) != std::string::npos;
        })) << screenDump(run);
        EXPECT_FALSE(marksPastes(run));
        typeKeys(run, "stty -g > during\r");
        ASSERT_TRUE(waitFor(run, [&] {
            return !fileText(directory + "/during").empty();
        })) << screenDump(run);
        EXPECT_EQ(fileText(directory + "/during"), fileText(directory + "/before"));
        typeKeys(run, "fg\r");
        ASSERT_TRUE(waitFor(run, [&] { return askedAt(question); }))
            << "the question is not asked again" << screenDump(run);
        typeKeys(run, question == widthQuestion ? "5\r" : "4\r");
    }
    ASSERT_TRUE(waitForText(run, 14, 24, credit)) << screenDump(run);
    ASSERT_TRUE(endToThePrompt(run));
    EXPECT_FALSE(marksPastes(run));
    typeKeys(run, "stty -g > after; exit\r");
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_TRUE(terminalModesKept());
}

}  // namespace

namespace {

// A paste at a question on one long line, after blanks typed or before
// them: wherever the input is cut into reads, the paste's marks are found,
// its answers taken, and the keys after it act.
TEST_F(Editor, APasteOnALongLineAtAQuestionEnds)
{
    for (int blanks = 480; blanks <= 530; blanks += 3) {
        const std::string line(static_cast<std::size_t>(blanks), ' ');
        ProgramRun run;
        startProgram(run, editorOptions(directory));
        ASSERT_TRUE(waitForText(run, 0, 0, widthQuestion)) << screenDump(run);
        if (blanks % 2 == 0) {
            pasteText(run, {"5 4" + line});
        } else {
            typeKeys(run, line);
            pasteText(run, {"5 4"});
        }
        typeKeys(run, "\r");
        ASSERT_TRUE(waitForText(run, 14, 24, credit)) << blanks << screenDump(run);
        ASSERT_TRUE(moveTo(run, keyRight, 1, 0)) << blanks;
        typeKeys(run, keyEscape);
        ASSERT_TRUE(waitForText(run, 0, 0, pauseText)) << blanks << screenDump(run);
        typeKeys(run, "x");
        EXPECT_EQ(waitForExit(run), 0);
    }
}

}  // namespace
