// The Windows build, run under Wine in a pseudo-terminal: the console
// layer's own tests, and one whole run of the editor.
//
// Wine shows a few things as Windows does not: a cleared cell (code 0) as
// "?", black as the terminal's default background, and its own English
// text for "Pause". The checks here keep to what both show alike; the
// console buffer itself is checked by the Windows unit tests.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "terminal.h"
#include "scratch_directory.h"
#include "shell_command.h"

namespace {

constexpr auto wineTimeout = 60s;

RunOptions wineOptions(const std::string& directory,
                       const std::vector<std::string>& command)
{
    RunOptions options;
    options.command = {"/usr/bin/wine"};
    options.command.insert(options.command.end(), command.begin(),
                           command.end());
    options.directory = directory;
    options.environment = {"TERM=xterm-256color",
                           "LANG=C.UTF-8",
                           "WINEPREFIX=" GLISK_WINEPREFIX,
                           "WINEDEBUG=-all",
                           "WINEDLLOVERRIDES=mscoree,mshtml="};
    return options;
}

class Wine : public testing::Test {
protected:
    void SetUp() override
    {
        directory = makeScratchDirectory("wine");
    }

    void TearDown() override { removeScratchDirectory(directory); }

    std::string directory;
};

// The Windows build's unit tests, run in the test terminal: their exit
// status, and their report.
std::pair<int, std::string> runWindowsUnitTests(const std::string& directory)
{
    const std::string report = directory + "/report.xml";
    ProgramRun run;
    startProgram(run, wineOptions(directory, {GLISK_WINDOWS_UNIT_TESTS,
                                              "--gtest_output=xml:Z:" + report}));
    const int status = waitForExit(run, wineTimeout);
    std::ifstream file(report);
    return {status, {std::istreambuf_iterator<char>(file), {}}};
}

TEST_F(Wine, ConsoleLayerPassesItsTests)
{
    const auto [status, xml] = runWindowsUnitTests(directory);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << xml;
    EXPECT_NE(xml.find("WindowsConsole"), std::string::npos) << xml;
}

// A Windows test that cannot run under Wine (another user's owner, which
// Wine cannot give) skips itself there: it is listed here as not run, not
// passed over as if it had run.
TEST_F(Wine, WindowsTestsThatCannotRunHereAreListedAsNotRun)
{
    const auto [status, xml] = runWindowsUnitTests(directory);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    std::string notRun;
    const std::string opening = "<testcase name=\"";
    for (auto at = xml.find(opening); at != std::string::npos;
         at = xml.find(opening, at + 1)) {
        const auto end = xml.find('>', at);
        const std::string entry = xml.substr(at, end - at);
        if (entry.find("result=\"skipped\"") == std::string::npos)
            continue;
        const auto nameStart = at + opening.size();
        notRun += "\n  " + xml.substr(nameStart, xml.find('"', nameStart) - nameStart);
    }
    ASSERT_NE(xml.find("<testcase"), std::string::npos) << "no report";
    if (!notRun.empty())
        GTEST_SKIP() << "not run under Wine:" << notRun;
}

// What the Windows step does with the save's plan, read from Wine's own
// trace of its file calls: a file of the user's own (asNew, for another
// user's level in a folder others may write) is moved in, keeping its own
// owner and rights, never put in the old one's place by ReplaceFileW, which
// would give it the old one's. Wine cannot give a file to another user, so
// the owner that follows is seen on Windows alone.
TEST_F(Wine, ANewFileOfTheUsersOwnIsMovedInNotPutInTheOldOnesPlace)
{
    for (const std::string plan : {"AsNew", "AsReplacement"}) {
        const std::string trace = directory + "/" + plan + ".trace";
        const std::string command =
            "cd " + shellQuoted(directory) +
            " && WINEPREFIX=" GLISK_WINEPREFIX " WINEDEBUG=trace+file"
            " WINEDLLOVERRIDES=mscoree,mshtml= timeout 120 /usr/bin/wine " +
            shellQuoted(GLISK_WINDOWS_UNIT_TESTS) +
            " --gtest_filter=Plans/WindowsPutInPlace.*/" + plan +
            " > /dev/null 2> " + shellQuoted(trace);
        ASSERT_EQ(std::system(command.c_str()), 0) << plan;
        std::ifstream file(trace);
        const std::string calls{std::istreambuf_iterator<char>(file), {}};
        const bool replaced =
            calls.find("trace:file:ReplaceFileW") != std::string::npos;
        const bool moved =
            calls.find("trace:file:MoveFileWithProgressW") != std::string::npos &&
            calls.find("new.dat\",L\"") != std::string::npos;
        if (plan == "AsNew") {
            EXPECT_TRUE(moved && !replaced) << calls.substr(0, 2000);
        } else {
            EXPECT_TRUE(replaced) << calls.substr(0, 2000);
        }
    }
}

// The command interpreter that Wine starts for "Pause" may drop a key that
// comes before it is ready, so keys are pressed until the editor has ended.
int pressKeysUntilTheEnd(ProgramRun& run)
{
    for (int attempt = 0; attempt < 30; ++attempt) {
        typeKeys(run, "x");
        if (const int status = waitForExit(run, 2s); status != -1)
            return status;
    }
    return -1;
}

bool isDiamond(ProgramRun& run, int column, int row, int foreground)
{
    const Cell cell = cellAt(run, column, row);
    return cell.glyph == "\u2666" && cell.foreground == foreground;
}

TEST_F(Wine, EditorDrawsMovesTogglesAndSaves)
{
    ProgramRun run;
    startProgram(run, wineOptions(directory, {GLISK_WINDOWS_EDITOR}));
    ASSERT_TRUE(waitForText(run, 0, 0, "Hoe breed moet het level zijn? (max. 75)",
                            wineTimeout))
        << screenDump(run);
    ASSERT_TRUE(waitForKeyMode(run, wineTimeout));
    typeKeys(run, "4 3\r");
    ASSERT_TRUE(waitForText(run, 25, 0, "Glisk Level editor versie: " GLISK_VERSION,
                            wineTimeout))
        << screenDump(run);
    // Wine's console may pass the screen on in pieces, in any order: the
    // whole screen, the highlighted cell too, is waited for.
    ASSERT_TRUE(waitFor(run, [&] {
        return textAt(run, 14, 24, 52) ==
                   "Ontwerp je eigen level en speel het daarna in Glisk!" &&
               isDiamond(run, 5, 6, 11) && isDiamond(run, 2, 4, 15) &&
               cellAt(run, 2, 4).background == 8;
    }, wineTimeout)) << screenDump(run);
    EXPECT_EQ(textAt(run, 10, 2, 59),
              "SPATIE is blokje of niet, ESCAPE is stoppen, ENTER is saven");
    EXPECT_TRUE(isDiamond(run, 2, 4, 15));
    EXPECT_EQ(cellAt(run, 2, 4).background, 8);
    EXPECT_TRUE(isDiamond(run, 3, 4, 11));
    EXPECT_EQ(textAt(run, 3, 5, 2), "  ");

    typeKeys(run, "\033[C\033[B");
    ASSERT_TRUE(waitFor(run, [&] { return cellAt(run, 3, 5).background == 8; },
                        wineTimeout))
        << screenDump(run);
    EXPECT_TRUE(isDiamond(run, 2, 4, 11));
    typeKeys(run, " ");
    ASSERT_TRUE(waitFor(run, [&] { return isDiamond(run, 3, 5, 15); },
                        wineTimeout))
        << screenDump(run);

    typeKeys(run, "\r");
    ASSERT_TRUE(waitForText(run, 28, 12, "Het bestand is gesaved,", wineTimeout))
        << screenDump(run);
    std::ifstream file(directory + "/level.dat", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}),
              "4 3\r\n\r\n1 1 1 1 \r\n1 1 0 1 \r\n1 1 1 1 \r\n");
    // The command interpreter's own prompt of "Pause" shows: the editor
    // does wait for a key, and says so.
    ASSERT_TRUE(waitFor(run, [&] {
        return screenDump(run).find("Press any key") != std::string::npos;
    }, wineTimeout)) << screenDump(run);
    const int status = pressKeysUntilTheEnd(run);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << screenDump(run);
}

// Starts the Windows editor and answers 3 by 3.
void startEditingThreeByThree(ProgramRun& run, const std::string& directory)
{
    startProgram(run, wineOptions(directory, {GLISK_WINDOWS_EDITOR}));
    ASSERT_TRUE(waitForText(run, 0, 0, "Hoe breed", wineTimeout))
        << screenDump(run);
    ASSERT_TRUE(waitForKeyMode(run, wineTimeout));
    typeKeys(run, "3 3\r");
    ASSERT_TRUE(waitFor(run, [&] { return isDiamond(run, 4, 6, 11); },
                        wineTimeout))
        << screenDump(run);
}

TEST_F(Wine, FailedSaveIsShownAndTheEditingGoesOn)
{
    const std::string levelFile = directory + "/level.dat";
    std::filesystem::create_directory(levelFile);
    ProgramRun run;
    startEditingThreeByThree(run, directory);
    if (HasFatalFailure())
        return;
    typeKeys(run, "\r");
    ASSERT_TRUE(waitForText(run, 26, 3, "Het bestand is niet gesaved!",
                            wineTimeout))
        << screenDump(run);

    std::filesystem::remove(levelFile);
    typeKeys(run, "\r");
    ASSERT_TRUE(waitForText(run, 28, 12, "Het bestand is gesaved,", wineTimeout))
        << screenDump(run);
    std::ifstream file(levelFile, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}),
              "3 3\r\n\r\n1 1 1 \r\n1 0 1 \r\n1 1 1 \r\n");
    EXPECT_EQ(pressKeysUntilTheEnd(run), 0);
}

// Escape, and a key once the pause shows: a key right after the Escape
// would make it Alt and that key, to Wine's console.
void endWithEscape(ProgramRun& run)
{
    typeKeys(run, "\033");
    ASSERT_TRUE(waitFor(run, [&] {
        return screenDump(run).find("Press any key") != std::string::npos;
    }, wineTimeout)) << screenDump(run);
    EXPECT_EQ(pressKeysUntilTheEnd(run), 0);
}

// A failed save, then Escape: the cause is told on standard error once the
// console is the shell's again, in the line the README shows.
TEST_F(Wine, AFailedSaveTellsItsCauseAtTheEnd)
{
    std::filesystem::create_directory(directory + "/level.dat");
    ProgramRun run;
    startEditingThreeByThree(run, directory);
    if (HasFatalFailure())
        return;
    typeKeys(run, "\r");
    ASSERT_TRUE(waitForText(run, 26, 3, "Het bestand is niet gesaved!",
                            wineTimeout))
        << screenDump(run);
    endWithEscape(run);
    ASSERT_TRUE(waitFor(run, [&] {
        return screenDump(run).find("glisk-editor: level.dat: ") !=
               std::string::npos;
    }, 10s)) << "no cause told" << screenDump(run);
}

// Keys typed with the answers, before the editing screen shows (a pasted
// extra line end), act on nothing: the console's input is dropped when the
// screen is taken.
TEST_F(Wine, KeysTypedBeforeTheEditingScreenActOnNothing)
{
    ProgramRun run;
    startProgram(run, wineOptions(directory, {GLISK_WINDOWS_EDITOR}));
    ASSERT_TRUE(waitForText(run, 0, 0, "Hoe breed", wineTimeout))
        << screenDump(run);
    ASSERT_TRUE(waitForKeyMode(run, wineTimeout));
    typeKeys(run, "3 3\r\r \r");
    ASSERT_TRUE(waitFor(run, [&] {
        return isDiamond(run, 4, 6, 11) && isDiamond(run, 2, 4, 15) &&
               cellAt(run, 2, 4).background == 8;
    }, wineTimeout)) << screenDump(run);
    // A key typed once the screen shows acts: once it has, those before it
    // would have too.
    typeKeys(run, "\033[C");
    ASSERT_TRUE(waitFor(run, [&] { return cellAt(run, 3, 4).background == 8; },
                        wineTimeout))
        << screenDump(run);
    EXPECT_TRUE(isDiamond(run, 2, 4, 11)) << "toggled" << screenDump(run);
    EXPECT_NE(textAt(run, 28, 12, 23), "Het bestand is gesaved,")
        << screenDump(run);
    EXPECT_FALSE(std::filesystem::exists(directory + "/level.dat"));
    endWithEscape(run);
}

// Ctrl-C ends the editor at once, and its handler shows the console's
// cursor again: after the last string that hid it, one that shows it.
TEST_F(Wine, CtrlCEndsTheEditorWithTheCursorShownAgain)
{
    ProgramRun run;
    startEditingThreeByThree(run, directory);
    if (HasFatalFailure())
        return;
    ASSERT_FALSE(run.cursorVisible) << "the editor shows the cursor";
    typeKeys(run, "\003");
    const int status = waitForExit(run, wineTimeout);
    ASSERT_NE(status, -1) << "still running after Ctrl-C" << screenDump(run);
    // Wine's console host, a process of its own, may pass the cursor's
    // string on after the program has ended: wait for it, not for a time.
    waitFor(run, [&] { return run.cursorVisible; }, 10s);
    const auto hidden = run.output.rfind("\033[?25l");
    const auto shown = run.output.rfind("\033[?25h");
    EXPECT_TRUE(shown != std::string::npos && shown > hidden)
        << "the cursor is left hidden";
    EXPECT_TRUE(run.cursorVisible);
    EXPECT_FALSE(std::filesystem::exists(directory + "/level.dat"));
}

std::string contentOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// The Windows save failing in its write (a full disk) or its flush (made to
// fail by strace: Wine flushes with fsync, and the save's is the only one),
// replacing the file or rewriting a hard-linked one in place: "not saved",
// and the old level whole.
TEST_F(Wine, AFailedWriteOrFlushKeepsTheOldLevel)
{
    const std::string oldLevel = "2 2\r\n\r\n1 1 \r\n1 1 \r\n";
    const std::string small = directory + "/small";
    std::filesystem::create_directory(small);
    // Undone however the test ends, a failed check's return among them.
    struct Mount {
        std::string at;
        bool done;
        ~Mount()
        {
            if (done)
                umount2(at.c_str(), MNT_DETACH);
        }
    } const smallDisk{small,
                      mount("tmpfs", small.c_str(), "tmpfs", 0, "size=8k") == 0};
    const bool mounted = smallDisk.done;
    // Wine's server started untraced, and kept running.
    std::system("WINEPREFIX=" GLISK_WINEPREFIX
                " wineserver -p 60 </dev/null >/dev/null 2>&1");
    for (const bool linked : {false, true})
        for (const bool fullDisk : {false, true}) {
            const std::string where =
                std::string(linked ? "in place" : "replaced") +
                (fullDisk ? ", the disk full" : ", the flush failing");
            if (fullDisk && !mounted) {
                std::cout << "cannot mount a small file system here: "
                          << where << " untried\n";
                continue;
            }
            const std::string folder = fullDisk ? small : directory + "/flush";
            std::filesystem::remove_all(folder + "/level.dat");
            std::filesystem::remove_all(folder + "/other.dat");
            std::filesystem::remove_all(folder + "/filler");
            std::filesystem::create_directories(folder);
            std::ofstream(folder + "/level.dat", std::ios::binary) << oldLevel;
            if (linked)
                std::filesystem::create_hard_link(folder + "/level.dat",
                                                  folder + "/other.dat");
            if (fullDisk)
                std::ofstream(folder + "/filler", std::ios::binary)
                    << std::string(16384, 'f');
            std::vector<std::string> command{GLISK_WINDOWS_SAVE_ONCE, "20",
                                             "20"};
            RunOptions options = wineOptions(folder, command);
            // The program's own thread alone is traced, where the save
            // flushes: followed, Wine's services and console host, which it
            // may start, would keep strace waiting for them to end.
            if (!fullDisk)
                options.command.insert(options.command.begin(),
                                       {GLISK_STRACE_PATH, "-qq", "-o",
                                        "/dev/null", "-e", "trace=fsync", "-e",
                                        "inject=fsync:error=EIO:when=1"});
            ProgramRun run;
            startProgram(run, options);
            const int status = waitForExit(run, wineTimeout);
            ASSERT_TRUE(WIFEXITED(status)) << where << ": status " << status;
            // Rewritten in place, the new level may fit in the room the old
            // one holds already: then it is saved, and must say so.
            const bool mayFit = linked && fullDisk;
            const std::string now = contentOf(folder + "/level.dat");
            if (!mayFit || WEXITSTATUS(status) != 0) {
                EXPECT_EQ(WEXITSTATUS(status), 1) << where << ": said saved";
                EXPECT_EQ(now, oldLevel) << where;
            } else {
                EXPECT_NE(now, oldLevel) << where << ": said saved";
            }
            if (linked) {
                EXPECT_EQ(contentOf(folder + "/other.dat"), now) << where;
            }
        }
}

}  // namespace
