// The save's walk along a name at its bounds, and what a save keeps of a
// file's mode, as a user without special rights (the tests run as root,
// for whom no permission holds; each save here runs in a child process as
// the unprivileged user "nobody", in a directory of that user's).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "level.h"
#include "level_file.h"
#include "save/posix/random_name.h"
#include "scratch_directory.h"

namespace {

const std::string oldLevel = "2 2\r\n\r\n1 1 \r\n1 1 \r\n";
const std::string freshLevel =
    "4 3\r\n\r\n1 1 1 1 \r\n1 0 0 1 \r\n1 1 1 1 \r\n";

constexpr uid_t nobody = 65534;

std::string repeat(const std::string& part, std::size_t times)
{
    std::string whole;
    for (std::size_t count = 0; count < times; ++count)
        whole += part;
    return whole;
}

class SavePaths : public testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root, to save as another user";
        directory = makeScratchDirectory("paths");
        ASSERT_EQ(chown(directory.c_str(), nobody, nobody), 0);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(directory);
    }

    void TearDown() override
    {
        if (directory.empty())
            return;
        std::filesystem::current_path(previous);
        removeScratchDirectory(directory);
    }

    static std::string contentOf(const std::string& name)
    {
        std::ifstream file(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    // A file of the user's, with the given mode.
    static void putFile(const std::string& name, const std::string& content,
                        mode_t mode = 0644)
    {
        std::ofstream(name, std::ios::binary) << content;
        EXPECT_EQ(chown(name.c_str(), nobody, nobody), 0);
        EXPECT_EQ(chmod(name.c_str(), mode), 0);
    }

    static void putLink(const std::string& target, const std::string& name)
    {
        EXPECT_EQ(symlink(target.c_str(), name.c_str()), 0) << name;
        EXPECT_EQ(lchown(name.c_str(), nobody, nobody), 0);
    }

    // The save of level.dat in the current directory, as "nobody".
    static bool saveAsUser()
    {
        const pid_t child = fork();
        if (child == 0) {
            alarm(10);
            if (setgid(nobody) != 0 || setuid(nobody) != 0)
                _exit(3);
            _exit(saveLevel(buildGrid(4, 3), 4, 3) ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 3)
            << "status " << status;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::string directory;
    std::filesystem::path previous;
};

// As Linux does, a name is followed through 40 links and no more.
TEST_F(SavePaths, FollowsFortyLinksInARowAndRefusesFortyOne)
{
    for (const int links : {40, 41}) {
        putFile("target.dat", oldLevel);
        std::string next = "target.dat";
        for (int hop = 1; hop < links; ++hop) {
            const std::string name = "hop" + std::to_string(hop);
            putLink(next, name);
            next = name;
        }
        putLink(next, "level.dat");

        const bool saved = saveAsUser();

        EXPECT_EQ(saved, links == 40) << links << " links";
        EXPECT_EQ(contentOf("target.dat"), links == 40 ? freshLevel : oldLevel)
            << links << " links";
        EXPECT_TRUE(std::filesystem::is_symlink("level.dat")) << links;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            std::filesystem::remove(entry.path());
    }
}

// A link's target is read whole, however long: each is saved through to
// the file it names, never to a shortened name.
TEST_F(SavePaths, FollowsLinkTargetsOfAnyLength)
{
    for (const std::size_t length : {255u, 256u, 4000u}) {
        putFile("target.dat", oldLevel);
        // Steps that stay in the directory, then the name:
        // "./././target.dat", or ".//./target.dat" for an odd length.
        const std::string name = "target.dat";
        const std::size_t steps = (length - name.size()) / 2;
        std::string target;
        if ((length - name.size()) % 2 == 1)
            target = ".//" + repeat("./", steps - 1) + name;
        else
            target = repeat("./", steps) + name;
        ASSERT_EQ(target.size(), length);
        // The name a target cut short by a byte would give: it must stay.
        putFile("target.da", "untouched");
        putLink(target, "level.dat");

        EXPECT_TRUE(saveAsUser()) << length << " bytes";

        EXPECT_EQ(contentOf("target.dat"), freshLevel) << length << " bytes";
        EXPECT_EQ(contentOf("target.da"), "untouched") << length << " bytes";
        EXPECT_TRUE(std::filesystem::is_symlink("level.dat"));
        for (const auto& entry : std::filesystem::directory_iterator("."))
            std::filesystem::remove(entry.path());
    }
}

// A link to a file in a directory that does not exist: nothing is made.
TEST_F(SavePaths, ADanglingLinkThroughAMissingDirectoryMakesNothing)
{
    putLink("missing/deeper/target.dat", "level.dat");

    EXPECT_FALSE(saveAsUser());

    EXPECT_FALSE(std::filesystem::exists("missing"));
    std::size_t names = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("."))
        ++names;
    EXPECT_EQ(names, 1u) << "only the link";
}

// In a shared directory (sticky, all may write, as /tmp), even the
// user's own link is not followed: another user could have moved it there
// from a directory of the same file system that was not sticky. Where no
// one else may write, it is.
TEST_F(SavePaths, TheUsersOwnLinkIsFollowedOnlyWhereNoOneElseMayWrite)
{
    putFile("target.dat", oldLevel);
    for (const mode_t mode : {01777, 0755}) {
        std::filesystem::create_directory("place");
        ASSERT_EQ(chown("place", nobody, nobody), 0);
        ASSERT_EQ(chmod("place", mode), 0);
        putLink("../target.dat", "place/level.dat");
        std::filesystem::current_path("place");

        const bool saved = saveAsUser();

        std::filesystem::current_path(directory);
        const bool shared = mode == 01777;
        EXPECT_EQ(saved, !shared) << std::oct << mode;
        EXPECT_EQ(contentOf("target.dat"), shared ? oldLevel : freshLevel)
            << std::oct << mode;
        EXPECT_TRUE(std::filesystem::is_symlink("place/level.dat"));
        std::filesystem::remove_all("place");
    }
}

// A directory the user may write and search but not read: the save goes
// on without listing it.
TEST_F(SavePaths, SavesInADirectoryItMayWriteAndSearchButNotRead)
{
    putFile("level.dat", oldLevel);
    ASSERT_EQ(chmod(".", 0300), 0);

    EXPECT_TRUE(saveAsUser());

    chmod(".", 0755);
    EXPECT_EQ(contentOf("level.dat"), freshLevel);
}

// What the replacement keeps of the old file's mode, as its owner sees it:
// the set-user, set-group bits too, and a mode that lets the user write but
// not read.
TEST_F(SavePaths, TheReplacementKeepsTheWholeMode)
{
    for (const mode_t mode : {06644u, 02640u, 0200u, 0600u, 0664u}) {
        putFile("level.dat", oldLevel, mode);
        struct stat old {};
        ASSERT_EQ(stat("level.dat", &old), 0);

        EXPECT_TRUE(saveAsUser()) << std::oct << mode;

        struct stat status {};
        ASSERT_EQ(stat("level.dat", &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(status.st_uid, nobody);
        EXPECT_NE(status.st_ino, old.st_ino) << std::oct << mode << ": in place";
        EXPECT_EQ(contentOf("level.dat"), freshLevel) << std::oct << mode;
        std::filesystem::remove("level.dat");
    }
}

}  // namespace

namespace {

// The random part of a temporary name, as the README gives it: sixteen
// hexadecimal digits, another each time.
TEST(RandomName, IsSixteenHexadecimalDigitsAnewEachTime)
{
    const std::string first = randomName();
    EXPECT_EQ(first.size(), 16u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos)
        << first;
    EXPECT_NE(randomName(), first);
}

}  // namespace
