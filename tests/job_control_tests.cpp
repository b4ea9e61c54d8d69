// The editor stopped and brought back in a real job-control shell, as often
// as a user likes: each time the shell is back after Ctrl-Z, the terminal
// is the shell's, as a user would notice it (its line settings, the normal
// screen, a visible cursor, the keypad and cursor keys in their normal
// mode, ASCII in G0, so that the shell's "Stopped" is not drawn in line
// glyphs); after a stop from outside, which no program can catch, at least
// the line settings and ASCII; each time the editor is back, so is its
// picture.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>

#include "editor_fixture.h"
#include "shell_command.h"
#include "terminal.h"

namespace {

// Modes a program may leave on, as the entry names their strings.
struct Mode {
    const char* what;
    const char* enter;
    const char* leave;
};
constexpr Mode modes[] = {{"the alternate screen", "smcup", "rmcup"},
                          {"the keypad's application mode", "smkx", "rmkx"},
                          {"the hidden cursor", "civis", "cnorm"},
                          {"line drawing in G0", "smacs", "rmacs"}};

// Whether every mode the output entered was left after it, by the end of
// the output so far; or only line drawing, which every frame the editor
// writes leaves, so that a stop it cannot catch (SIGSTOP) never leaves
// the shell writing in line glyphs.
testing::AssertionResult modesLeft(const std::string& output,
                                   const std::string& term,
                                   bool lineDrawingAlone = false)
{
    for (const Mode& mode : modes) {
        if (lineDrawingAlone && std::string(mode.enter) != "smacs")
            continue;
        const std::string enter = tputString(term, mode.enter);
        const std::string leave = tputString(term, mode.leave);
        if (enter.empty() || leave.empty())
            continue;
        const auto entered = output.rfind(enter);
        const auto left = output.rfind(leave);
        if (entered != std::string::npos &&
            (left == std::string::npos || left < entered))
            return testing::AssertionFailure()
                   << mode.what << " is left on, on " << term;
    }
    return testing::AssertionSuccess();
}

enum class Stop { ctrlZ, fromOutside };

using StopCase = std::tuple<std::string, Stop>;

std::string stopCaseName(const testing::TestParamInfo<StopCase>& test)
{
    return testNameOf(std::get<0>(test.param)) +
           (std::get<1>(test.param) == Stop::ctrlZ ? "_CtrlZ" : "_StopAndCont");
}

class StoppedAgainAndAgain : public Editor,
                             public testing::WithParamInterface<StopCase> {
protected:
    std::string fileText(const std::string& name) const
    {
        std::ifstream file(directory + "/" + name);
        return {std::istreambuf_iterator<char>(file), {}};
    }
};

TEST_P(StoppedAgainAndAgain, GivesTheShellItsTerminalEachTime)
{
    const auto [term, stop] = GetParam();
    RunOptions options = editorOptions(directory);
    // The C locale: the level's border is drawn in the line-drawing set.
    options.environment = {"TERM=" + term, "LANG=C", "LC_ALL=C"};
    ProgramRun run;
    startInBash(run, options);
    typeKeys(run, "5 4\r");
    ASSERT_TRUE(waitFor(run, [&] {
        return screenDump(run).find("SPATIE") != std::string::npos;
    })) << screenDump(run);
    const pid_t editor = editorProcess(directory);
    ASSERT_GT(editor, 0);

    for (int round = 1; round <= 3; ++round) {
        const std::string where = term + ", stop " + std::to_string(round);
        const std::size_t stoppedBefore = run.output.rfind("Stopped");
        if (stop == Stop::ctrlZ)
            typeKeys(run, "\032");
        else
            kill(editor, SIGSTOP);
        ASSERT_TRUE(waitFor(run, [&] {
            const auto stopped = run.output.rfind("Stopped");
            return stopped != std::string::npos &&
                   (stoppedBefore == std::string::npos ||
                    stopped > stoppedBefore) &&
                   screenDump(run).find("Stopped") != std::string::npos;
        })) << where << ": no \"Stopped\" in letters" << screenDump(run);
        // A stop from outside cannot be caught: only what every frame
        // leaves is left; the shell sets its own line settings.
        const bool caught = stop == Stop::ctrlZ;
        if (caught) {
            EXPECT_FALSE(run.altScreen) << where;
            EXPECT_TRUE(run.cursorVisible) << where;
        }
        EXPECT_TRUE(modesLeft(run.output, term, !caught)) << where;
        std::remove((directory + "/during").c_str());
        typeKeys(run, "stty -g > during\r");
        ASSERT_TRUE(waitFor(run, [&] { return !fileText("during").empty(); }))
            << where << screenDump(run);
        EXPECT_EQ(fileText("during"), fileText("before")) << where;

        // Back once the shell's lines are gone: where the editing screen
        // stays under them (vt100), what is left of it is no sign.
        typeKeys(run, "fg\r");
        ASSERT_TRUE(waitFor(run, [&] {
            const std::string shown = screenDump(run);
            return shown.find("SPATIE") != std::string::npos &&
                   shown.find("Stopped") == std::string::npos &&
                   highlightedCell(run) == std::pair{0, 0};
        })) << where << ": the editor did not come back" << screenDump(run);
    }

    ASSERT_TRUE(endToThePrompt(run));
    EXPECT_TRUE(modesLeft(run.output, term)) << "at the end";
    typeKeys(run, "stty -g > after; exit\r");
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_TRUE(terminalModesKept());
}

// Ctrl-Z and then a line for the shell in one piece, as a fast typist or a
// paste gives them: nothing typed after the suspend key acts on the level
// (its blank would toggle a cell, its line end save). They are the shell's,
// or dropped.
class TypedAfterCtrlZ : public Editor,
                        public testing::WithParamInterface<std::string> {};

TEST_P(TypedAfterCtrlZ, ActsOnNothing)
{
    RunOptions options = editorOptions(directory);
    options.environment = {"TERM=" + GetParam(), "LANG=C.UTF-8"};
    ProgramRun run;
    startInBash(run, options);
    typeKeys(run, "5 4\r");
    ASSERT_TRUE(waitFor(run, [&] {
        return highlightedCell(run) == std::pair{0, 0};
    })) << screenDump(run);
    const std::size_t stoppedBefore = run.output.size();
    typeKeys(run, "\032 echo typed-after\r");
    ASSERT_TRUE(waitFor(run, [&] {
        return run.output.find("Stopped", stoppedBefore) != std::string::npos;
    })) << screenDump(run);
    typeKeys(run, "fg\r");
    ASSERT_TRUE(waitFor(run, [&] {
        return screenDump(run).find("SPATIE") != std::string::npos &&
               highlightedCell(run) == std::pair{0, 0};
    })) << screenDump(run);
    EXPECT_NE(textAt(run, 2, 4, 1), " ")
        << "the corner was toggled" << screenDump(run);
    EXPECT_EQ(screenDump(run).find("Het bestand is gesaved"), std::string::npos)
        << screenDump(run);
    EXPECT_FALSE(std::filesystem::exists(directory + "/level.dat"));
    ASSERT_TRUE(endToThePrompt(run));
}

INSTANTIATE_TEST_SUITE_P(
    JobControl, TypedAfterCtrlZ,
    testing::Values("xterm-256color", "vt100"),
    [](const auto& test) { return testNameOf(test.param); });

INSTANTIATE_TEST_SUITE_P(
    JobControl, StoppedAgainAndAgain,
    testing::Combine(testing::Values("xterm-256color", "linux", "vt100",
                                     "screen"),
                     testing::Values(Stop::ctrlZ, Stop::fromOutside)),
    stopCaseName);

}  // namespace
