// Saving on POSIX: the level file replaced whole, or rewritten in place
// where a replacement would break what the user relies on, and every failure
// leaving the old level whole.
#include <gtest/gtest.h>
#if defined(__linux__)
#include <sys/mount.h>
#endif
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <algorithm>
#include <utility>

#include "level.h"
#include "level_file.h"
#include "documented_names.h"
#include "scratch_directory.h"

namespace {

// Each test saves inside a fresh directory of its own.
class SaveLevel : public testing::Test {
protected:
    void SetUp() override
    {
        directory = makeScratchDirectory("save");
        previous = std::filesystem::current_path();
        std::filesystem::current_path(directory);
    }

    // Whether the test passed or not: what it mounted is gone with it.
    void TearDown() override
    {
        std::filesystem::current_path(previous);
#if defined(__linux__)
        for (auto mount = mounts.rbegin(); mount != mounts.rend(); ++mount)
            umount2(mount->c_str(), MNT_DETACH);
#endif
        removeScratchDirectory(directory);
    }

#if defined(__linux__)
    // Mounts and notes the mount, for the teardown to undo.
    bool mountHere(const char* source, const std::string& target,
                   const char* type, unsigned long flags, const char* data)
    {
        if (::mount(source, target.c_str(), type, flags, data) != 0)
            return false;
        mounts.push_back(std::filesystem::absolute(target).string());
        return true;
    }
#endif

    static std::string contentOf(const std::string& name)
    {
        std::ifstream file(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    static void putFile(const std::string& name, const std::string& content)
    {
        std::ofstream(name, std::ios::binary) << content;
    }

    // Runs the save in a child process, as a user without special rights when
    // the tests run as root (for whom a read-only file is writable), and
    // under a file-size limit if one is given. True when the save worked.
    static bool saveInChild(bool unprivileged, rlim_t sizeLimit = RLIM_INFINITY)
    {
        const pid_t child = fork();
        if (child == 0) {
            alarm(10);  // a save that hangs ends the child, and fails
            if (unprivileged && geteuid() == 0 &&
                (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(3);
            if (sizeLimit != RLIM_INFINITY) {
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{sizeLimit, sizeLimit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            _exit(saveLevel(buildGrid(4, 3), 4, 3) ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status)) << "the save ended by signal";
        EXPECT_NE(WEXITSTATUS(status), 3) << "could not drop privileges";
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // Every name in a directory but the given ones: what a save left behind.
    static std::vector<std::string> strangers(
        const std::string& folder, const std::vector<std::string>& expected)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const auto name = entry.path().filename().string();
            if (std::find(expected.begin(), expected.end(), name) ==
                expected.end())
                names.push_back(name);
        }
        return names;
    }

    static struct stat statusOf(const char* name)
    {
        struct stat status {};
        stat(name, &status);
        return status;
    }

    std::string directory;
    std::filesystem::path previous;
    std::vector<std::string> mounts;
};

using Names = std::vector<std::string>;

const std::string freshLevel =
    "4 3\r\n\r\n1 1 1 1 \r\n1 0 0 1 \r\n1 1 1 1 \r\n";
const std::string oldLevel =
    "5 3\r\n\r\n1 1 1 1 1 \r\n1 0 1 0 1 \r\n1 1 1 1 1 \r\n";

TEST_F(SaveLevel, CreatesTheFileInTheCurrentDirectory)
{
    EXPECT_TRUE(saveLevel(buildGrid(4, 3), 4, 3));
    EXPECT_EQ(contentOf("level.dat"), freshLevel);
}

TEST_F(SaveLevel, ReplacesALongerFileKeepingItsModeAndLeavingNothingBehind)
{
    putFile("level.dat", oldLevel + std::string(500, 'x'));
    chmod("level.dat", 0640);
    const struct stat before = statusOf("level.dat");

    EXPECT_TRUE(saveLevel(buildGrid(4, 3), 4, 3));

    const struct stat after = statusOf("level.dat");
    EXPECT_EQ(contentOf("level.dat"), freshLevel);
    EXPECT_NE(after.st_ino, before.st_ino) << "written in place";
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(strangers(".", {"level.dat"}), Names{});
}

// As every file the user's other programs make: what the umask leaves of
// 0666, whatever the umask (a group-writable 002 among them).
TEST_F(SaveLevel, GivesANewLevelTheModeTheUmaskLeaves)
{
    for (const auto& [mask, mode] : {std::pair<mode_t, mode_t>{027, 0640},
                                     {002, 0664},
                                     {022, 0644},
                                     {077, 0600},
                                     {0, 0666}}) {
        std::filesystem::remove("level.dat");
        const mode_t previousMask = umask(mask);
        EXPECT_TRUE(saveLevel(buildGrid(4, 3), 4, 3)) << std::oct << mask;
        umask(previousMask);
        EXPECT_EQ(statusOf("level.dat").st_mode & 07777, mode) << std::oct << mask;
        EXPECT_EQ(strangers(".", {"level.dat"}), Names{});
    }
}

TEST_F(SaveLevel, KeepsTheOwnerOfAnotherUsersFileSavedByRoot)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    // Another owner and group; another owner in root's own group; root's
    // own file in another group.
    for (const auto& [owner, group] : {std::pair<uid_t, gid_t>{65534, 65534},
                                      {65534, getegid()},
                                      {0, 65534}}) {
        putFile("level.dat", oldLevel);
        ASSERT_EQ(chown("level.dat", owner, group), 0);
        const struct stat before = statusOf("level.dat");
        EXPECT_TRUE(saveLevel(buildGrid(4, 3), 4, 3));
        const struct stat after = statusOf("level.dat");
        EXPECT_EQ(contentOf("level.dat"), freshLevel);
        EXPECT_NE(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, owner);
        EXPECT_EQ(after.st_gid, group);
    }
}

// A write-only file with other links would be rewritten in place, but its
// old level cannot be read to be put back: the save is refused, saying why,
// and the file is left as it was.
TEST_F(SaveLevel, RefusesAWriteOnlyFileWithOtherLinksAndSaysWhy)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to save as another user";
    putFile("level.dat", oldLevel);
    ASSERT_EQ(link("level.dat", "other-link.dat"), 0);
    ASSERT_EQ(chown("level.dat", 65534, 65534), 0);
    ASSERT_EQ(chown(".", 65534, 65534), 0);
    chmod("level.dat", 0200);
    int cause[2];
    ASSERT_EQ(pipe(cause), 0);
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        const SaveResult result = saveLevel(buildGrid(4, 3), 4, 3);
        [[maybe_unused]] auto written =
            write(cause[1], result.cause.data(), result.cause.size());
        _exit(result.saved ? 0 : 1);
    }
    close(cause[1]);
    char said[256] = {};
    [[maybe_unused]] auto got = read(cause[0], said, sizeof said - 1);
    close(cause[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
        << "status " << status;
    EXPECT_EQ(std::string(said),
              "write-only: its old content cannot be read, to be put back "
              "should the rewrite fail");
    chmod("level.dat", 0644);
    EXPECT_EQ(contentOf("other-link.dat"), oldLevel);
}

// Where a replacement cannot keep what the user relies on, the file is
// rewritten in place: its inode, owner and links stay.
TEST_F(SaveLevel, WritesInPlaceWhereTheFileCannotBeReplaced)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to lay out files of two users";
    struct Case {
        const char* what;
        uid_t directoryOwner;
        mode_t directoryMode;
    };
    // Directories no one but the saver and root may write: nothing there
    // can have been planted.
    for (const Case& test : {Case{"an owner the saver cannot keep", 65534, 0755},
                             Case{"a directory that takes no new file", 0, 0555}}) {
        putFile("level.dat", oldLevel + std::string(300, 'x'));
        chmod("level.dat", 0666);
        ASSERT_EQ(chown(".", test.directoryOwner, 0), 0);
        chmod(".", test.directoryMode);
        const struct stat before = statusOf("level.dat");
        EXPECT_TRUE(saveInChild(true)) << test.what;
        chown(".", 0, 0);
        chmod(".", 0755);
        const struct stat after = statusOf("level.dat");
        EXPECT_EQ(contentOf("level.dat"), freshLevel) << test.what;
        EXPECT_EQ(after.st_ino, before.st_ino) << test.what;
        EXPECT_EQ(after.st_uid, 0u) << test.what;
        EXPECT_EQ(strangers(".", {"level.dat"}), Names{}) << test.what;
        std::filesystem::remove("level.dat");
    }
}

#if defined(__linux__)
// Bind mounts and tmpfs are Linux's.
TEST_F(SaveLevel, WritesInPlaceOverAFileMountedOnTheName)
{
    putFile("level.dat", oldLevel);
    putFile("mounted.dat", oldLevel + std::string(300, 'x'));
    if (!mountHere("mounted.dat", "level.dat", nullptr, MS_BIND, nullptr))
        GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
    const bool saved = saveLevel(buildGrid(4, 3), 4, 3).saved;
    umount2("level.dat", MNT_DETACH);
    mounts.clear();
    EXPECT_TRUE(saved);
    EXPECT_EQ(contentOf("mounted.dat"), freshLevel);
    EXPECT_EQ(contentOf("level.dat"), oldLevel);
    EXPECT_EQ(strangers(".", {"level.dat", "mounted.dat"}), Names{});
}

// However a save went, it leaves no descriptor open: an editor that saves
// again and again after failures never runs out of them. Replaced whole,
// rewritten in place, refused, and rewritten in place after the new file
// was made and could not take the name (a file mounted on it).
TEST_F(SaveLevel, LeavesNoDescriptorOpenWhateverWayItTook)
{
    const auto openDescriptors = [] {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator("/proc/self/fd"))
            ++count;
        return count;
    };
    putFile("mounted.dat", oldLevel);
    putFile("bound.dat", "");
    const bool mountable =
        mountHere("mounted.dat", "bound.dat", nullptr, MS_BIND, nullptr);
    struct Way {
        const char* what;
        const char* name;
    };
    putFile("linked.dat", oldLevel);
    std::filesystem::create_hard_link("linked.dat", "other-link.dat");
    std::filesystem::create_directory("a-directory.dat");
    for (const Way& way : {Way{"replaced whole", "level.dat"},
                           Way{"rewritten in place", "linked.dat"},
                           Way{"refused", "a-directory.dat"},
                           Way{"over a file mounted on the name", "bound.dat"}}) {
        if (std::string(way.name) == "bound.dat" && !mountable)
            continue;
        putFile("level.dat", oldLevel);
        const std::size_t before = openDescriptors();
        replaceFileContent(way.name, freshLevel);
        EXPECT_EQ(openDescriptors(), before) << way.what;
    }
    if (mountable) {
        umount2("bound.dat", MNT_DETACH);
        mounts.clear();
    }
}

#endif

TEST_F(SaveLevel, WritesThroughSymbolicLinksToTheirTarget)
{
    std::filesystem::create_directory("levels");
    putFile("levels/mine.dat", oldLevel);
    chmod("levels/mine.dat", 0600);
    // level.dat -> levels/link.dat -> mine.dat (relative to its own folder)
    std::filesystem::create_symlink("mine.dat", "levels/link.dat");
    std::filesystem::create_symlink("levels/link.dat", "level.dat");

    EXPECT_TRUE(saveLevel(buildGrid(4, 3), 4, 3));

    EXPECT_TRUE(std::filesystem::is_symlink("level.dat"));
    EXPECT_TRUE(std::filesystem::is_symlink("levels/link.dat"));
    EXPECT_EQ(contentOf("levels/mine.dat"), freshLevel);
    EXPECT_EQ(statusOf("levels/mine.dat").st_mode & 07777, 0600u);
    EXPECT_EQ(strangers(".", {"level.dat", "levels"}), Names{});
    EXPECT_EQ(strangers("levels", {"mine.dat", "link.dat"}), Names{});

    // A link to a level not made yet makes it.
    std::filesystem::remove("levels/mine.dat");
    EXPECT_TRUE(saveLevel(buildGrid(4, 3), 4, 3));
    EXPECT_EQ(contentOf("levels/mine.dat"), freshLevel);
}

std::string hostName()
{
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    return host;
}

// The name under which a save of the file by this user on this machine,
// killed, would have left its temporary file.
std::string leftoverOf(const std::string& file)
{
    return documentedUsersName(file, hostName(), geteuid());
}

// The random name of a killed save's temporary file, made where this
// user's own name was taken: a process that has ended, and a random part.
std::string randomLeftoverOf(const std::string& file)
{
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    return documentedProcessName(file, hostName(),
                                 static_cast<unsigned long>(gone), "1f2e");
}

// A killed save's leftover, under the user's own name, is removed by the
// next save (found by its name: the fault tests show that no directory is
// read for it).
TEST_F(SaveLevel, RemovesWhatAKilledSaveLeftBehind)
{
    putFile("level.dat", oldLevel);
    putFile(leftoverOf("level.dat"), "1 1 \r\n");
    chmod(leftoverOf("level.dat").c_str(), 0200);  // a write-only level's

    EXPECT_TRUE(saveLevel(buildGrid(4, 3), 4, 3));

    EXPECT_EQ(contentOf("level.dat"), freshLevel);
    EXPECT_EQ(strangers(".", {"level.dat"}), Names{});
}

// The user's own name held by a running save (its file locked), or a
// second link to another file: left alone; the save takes a random name,
// and then removes what killed saves left under such names, and nothing
// else.
TEST_F(SaveLevel, LeavesARunningSavesFileAndRemovesOnlyDeadOnes)
{
    const std::string usersName = leftoverOf("level.dat");
    putFile(usersName, "running");
    const int held = open(usersName.c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const std::string leftover = randomLeftoverOf("level.dat");
    const std::string living =
        documentedProcessName("level.dat", hostName(),
                              static_cast<unsigned long>(getpid()), "7");
    const std::string otherHost =
        documentedProcessName("level.dat", "elsewhere", 1, "0");
    // A gone process's number not followed by the dash: not a save's name.
    std::string lookAlike = leftover;
    lookAlike.replace(lookAlike.rfind('-'), 1, "x");
    for (const auto& name : {leftover, living, otherHost, lookAlike})
        putFile(name, "1 1 \r\n");
    putFile("level.dat", oldLevel);

    EXPECT_TRUE(saveLevel(buildGrid(4, 3), 4, 3));
    close(held);

    EXPECT_EQ(contentOf("level.dat"), freshLevel);
    EXPECT_EQ(contentOf(usersName), "running");
    EXPECT_EQ(strangers(".", {"level.dat", usersName, living, otherHost,
                              lookAlike}),
              Names{});
}

// The user's own name as a second link to another of the user's files (a
// stranger may plant one in a shared directory): kept.
TEST_F(SaveLevel, KeepsALeftoversNameThatLinksAnotherFile)
{
    putFile("mine.dat", oldLevel);
    const std::string planted = leftoverOf("level.dat");
    ASSERT_EQ(link("mine.dat", planted.c_str()), 0);
    putFile("level.dat", oldLevel);

    EXPECT_TRUE(saveLevel(buildGrid(4, 3), 4, 3));

    EXPECT_EQ(contentOf("level.dat"), freshLevel);
    EXPECT_TRUE(std::filesystem::exists(planted));
    EXPECT_EQ(contentOf("mine.dat"), oldLevel);
    EXPECT_EQ(strangers(".", {"level.dat", "mine.dat", planted}), Names{});
}

// An old file far larger than any level, with a second link so that it is
// rewritten in place: not read into memory, under a small address space
// limit; the save is refused and the file stays as it was.
TEST_F(SaveLevel, RefusesToRewriteAnOldFileOfAnySizeWithoutRunningOutOfMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer cannot run under an address space limit";
#endif
    const int file = open("level.dat", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(file, 0);
    constexpr off_t threeGiB = off_t{3} << 30;
    ASSERT_EQ(ftruncate(file, threeGiB), 0);  // sparse: no disk taken
    close(file);
    ASSERT_EQ(link("level.dat", "other-link.dat"), 0);
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit{256u << 20, 256u << 20};
        setrlimit(RLIMIT_AS, &limit);
        _exit(saveLevel(buildGrid(4, 3), 4, 3) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
        << "status " << status;
    EXPECT_EQ(statusOf("level.dat").st_size, threeGiB);
    EXPECT_EQ(statusOf("level.dat").st_nlink, 2u);
}

// A directory its group may write is shared, even where the group is the
// user's own private one: an account may hold it as its primary group
// without the group file listing it. A file with other links there is
// replaced, never written through; the other link keeps the old level.
TEST_F(SaveLevel, ReplacesAFileWithOtherLinksWhereEvenTheUsersOwnGroupMayWrite)
{
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(chown(".", geteuid(), user->pw_gid), 0);
    chmod(".", 0775);
    putFile("level.dat", oldLevel);
    ASSERT_EQ(link("level.dat", "other-link.dat"), 0);

    EXPECT_TRUE(saveLevel(buildGrid(4, 3), 4, 3));

    EXPECT_EQ(contentOf("level.dat"), freshLevel);
    EXPECT_EQ(contentOf("other-link.dat"), oldLevel);
    chmod(".", 0755);
}

// Saved through a link, the temporary file is made beside the link's
// target: that is where a killed save's leftover is, and is removed.
TEST_F(SaveLevel, RemovesLeftoversBesideALinksTarget)
{
    std::filesystem::create_directory("levels");
    putFile("levels/mine.dat", oldLevel);
    std::filesystem::create_symlink("levels/mine.dat", "level.dat");
    const std::string leftover = "levels/" + leftoverOf("mine.dat");
    putFile(leftover, "1 1 \r\n");

    EXPECT_TRUE(saveLevel(buildGrid(4, 3), 4, 3));

    EXPECT_EQ(contentOf("levels/mine.dat"), freshLevel);
    EXPECT_EQ(strangers("levels", {"mine.dat"}), Names{});
    EXPECT_EQ(strangers(".", {"level.dat", "levels"}), Names{});
}

#if defined(__linux__)
// A full file system: the replacement cannot be written, and the old level
// stays whole. Rewritten in place, the level fits in the space the old one
// already holds, and the save says what the file holds.
TEST_F(SaveLevel, AFullFileSystemKeepsTheOldLevel)
{
    std::filesystem::create_directory("small");
    if (!mountHere("tmpfs", "small", "tmpfs", 0, "size=8k"))
        GTEST_SKIP() << "cannot mount a small file system here: "
                     << std::strerror(errno);
    std::filesystem::current_path("small");
    const std::string shortLevel = "2 2\r\n\r\n1 1 \r\n1 1 \r\n";
    const std::string largeLevel = formatLevel(buildGrid(20, 20), 20, 20);
    putFile("level.dat", shortLevel);
    putFile("filler", std::string(16384, 'f'));  // all the space left

    EXPECT_FALSE(saveLevel(buildGrid(20, 20), 20, 20));
    EXPECT_EQ(contentOf("level.dat"), shortLevel);
    EXPECT_EQ(strangers(".", {"level.dat", "filler"}), Names{});

    ASSERT_EQ(link("level.dat", "other.dat"), 0);
    const bool saved = saveLevel(buildGrid(20, 20), 20, 20).saved;
    EXPECT_EQ(contentOf("level.dat"), saved ? largeLevel : shortLevel);
    EXPECT_EQ(contentOf("other.dat"), contentOf("level.dat"));

    std::filesystem::current_path(directory);
}

#endif

TEST_F(SaveLevel, RewritesALongerHardLinkedFileInPlaceKeepingItsIdentity)
{
    putFile("level.dat", oldLevel + std::string(500, 'x'));
    chmod("level.dat", 0640);
    ASSERT_EQ(link("level.dat", "other-name.dat"), 0);
    struct stat before {};
    stat("level.dat", &before);

    EXPECT_TRUE(saveLevel(buildGrid(4, 3), 4, 3));

    struct stat after {};
    stat("level.dat", &after);
    EXPECT_EQ(contentOf("level.dat"), freshLevel);
    EXPECT_EQ(contentOf("other-name.dat"), freshLevel);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_nlink, 2u);
}

// The saver may write the directory: only the file itself says no, and a
// replacement would be allowed. Read-only for everyone, and read-only for
// the saver alone (another user's file it may only read).
TEST_F(SaveLevel, FailsLeavingAReadOnlyFileAsItWas)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to save as another user";
    for (const mode_t mode : {0444, 0644}) {
        putFile("level.dat", oldLevel);
        chmod("level.dat", mode);
        chmod(".", 0777);
        const struct stat before = statusOf("level.dat");
        EXPECT_FALSE(saveInChild(true)) << std::oct << mode;
        chmod(".", 0755);
        EXPECT_EQ(contentOf("level.dat"), oldLevel) << std::oct << mode;
        EXPECT_EQ(statusOf("level.dat").st_ino, before.st_ino);
        EXPECT_EQ(strangers(".", {"level.dat"}), Names{});
    }
}

TEST_F(SaveLevel, FailsWithoutTheRightToCreateTheFile)
{
    chmod(".", 0555);
    EXPECT_FALSE(saveInChild(true));
    chmod(".", 0755);
    EXPECT_FALSE(std::filesystem::exists("level.dat"));
}

TEST_F(SaveLevel, FailsOnADirectoryOfThatName)
{
    std::filesystem::create_directory("level.dat");
    EXPECT_FALSE(saveLevel(buildGrid(4, 3), 4, 3));
    EXPECT_TRUE(std::filesystem::is_directory("level.dat"));
}

TEST_F(SaveLevel, FailsAtOnceOnAFifoOfThatName)
{
    ASSERT_EQ(mkfifo("level.dat", 0644), 0);
    EXPECT_FALSE(saveInChild(false));
    const int reader = open("level.dat", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_FALSE(saveInChild(false));
    close(reader);
}

// A file-size limit below the new content stands for a full disk: the old,
// shorter level must survive whole.
TEST_F(SaveLevel, FailsWhenTheNewLevelDoesNotFitLeavingTheOldOneWhole)
{
    const std::string shortLevel = "2 2\r\n\r\n1 1 \r\n1 1 \r\n";
    putFile("level.dat", shortLevel);
    EXPECT_FALSE(saveInChild(false, shortLevel.size() + 4));
    EXPECT_EQ(contentOf("level.dat"), shortLevel);

    std::filesystem::remove("level.dat");
    EXPECT_FALSE(saveInChild(false, 10));
    EXPECT_FALSE(std::filesystem::exists("level.dat"));
}

}  // namespace
