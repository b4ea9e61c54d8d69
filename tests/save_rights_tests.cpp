// The save where other users are: in a directory others may write, links
// and names they planted cannot turn the save against its user; and a
// replaced file keeps every attribute it had. These tests lay out files of
// throw-away users that they make and remove, so they need root.
#include <gtest/gtest.h>
#include <pwd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "level.h"
#include "level_file.h"
#include "documented_names.h"
#include "scratch_directory.h"
#include "shell_command.h"

namespace {

const std::string freshLevel =
    "4 3\r\n\r\n1 1 1 1 \r\n1 0 0 1 \r\n1 1 1 1 \r\n";
const std::string oldLevel =
    "5 3\r\n\r\n1 1 1 1 1 \r\n1 0 1 0 1 \r\n1 1 1 1 1 \r\n";
const std::string notes = "the user's own notes\n";
const char* const protectedSymlinks = "/proc/sys/fs/protected_symlinks";

std::string contentOf(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

void putFile(const std::filesystem::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

struct stat statusOf(const std::filesystem::path& path)
{
    struct stat status {};
    lstat(path.c_str(), &status);
    return status;
}

class SaveAmongUsers : public testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to make throw-away users";
        stranger = "glisk-s" + std::to_string(getpid());
        ASSERT_TRUE(shell("useradd --system --no-create-home --user-group " +
                          stranger))
            << "could not make a user";
        const passwd* entry = getpwnam(stranger.c_str());
        ASSERT_NE(entry, nullptr);
        strangerId = entry->pw_uid;
        strangerGroup = entry->pw_gid;
        directory = makeScratchDirectory("rights");
        shared = std::filesystem::path(directory) / "shared";
        std::filesystem::create_directory(shared);
        chmod(shared.c_str(), 01777);  // as /tmp
        home = std::filesystem::path(directory) / "home";
        std::filesystem::create_directory(home);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(shared);
    }

    // Whether the test passed or not: no user or group is left behind.
    void TearDown() override
    {
        if (!member.empty())
            shell("userdel " + member);
        if (!team.empty())
            shell("groupdel " + team);
        if (!stranger.empty())
            shell("userdel " + stranger);
        if (!directory.empty()) {
            std::filesystem::current_path(previous);
            removeScratchDirectory(directory);
        }
    }

    // A symbolic link as if the stranger had made it.
    void plantLink(const std::filesystem::path& target,
                   const std::filesystem::path& link)
    {
        std::filesystem::create_symlink(target, link);
        ASSERT_EQ(lchown(link.c_str(), strangerId, strangerGroup), 0);
    }

    std::string stranger;
    std::string team;  // a group with the stranger in it, where a test makes one
    std::string member;  // an account of root's group, where a test makes one
    uid_t strangerId = 0;
    gid_t strangerGroup = 0;
    std::string directory;
    std::filesystem::path shared;
    std::filesystem::path home;
    std::filesystem::path previous;
};

// The system's own guard, set for one test and put back after it.
class SystemGuard {
public:
    explicit SystemGuard(const std::string& value)
    {
        std::ifstream(protectedSymlinks) >> was;
        std::ofstream(protectedSymlinks) << value;
        std::string now;
        std::ifstream(protectedSymlinks) >> now;
        set = now == value;
    }
    ~SystemGuard()
    {
        if (!was.empty())
            std::ofstream(protectedSymlinks) << was;
    }
    bool set = false;

private:
    std::string was;
};

TEST_F(SaveAmongUsers, AStrangersLinkInASharedDirectoryIsNotFollowed)
{
    const auto victim = home / "notes.txt";
    for (const std::string guard : {"1", "0"}) {
        const SystemGuard system(guard);
        if (!system.set) {
            std::cout << "fs.protected_symlinks cannot be set to " << guard
                      << " here; tried with the system's own setting\n";
        }
        for (const bool dangling : {false, true}) {
            const std::string where = "fs.protected_symlinks=" + guard +
                                      (dangling ? ", dangling" : ", to a file");
            std::filesystem::remove(victim);
            if (!dangling) {
                putFile(victim, notes);
                chmod(victim.c_str(), 0600);
            }
            std::filesystem::remove("level.dat");
            plantLink(victim, "level.dat");

            EXPECT_FALSE(saveLevel(buildGrid(4, 3), 4, 3)) << where;

            EXPECT_EQ(std::filesystem::exists(victim), !dangling) << where;
            if (!dangling) {
                EXPECT_EQ(contentOf(victim), notes) << where;
            }
            EXPECT_TRUE(std::filesystem::is_symlink("level.dat")) << where;
        }
    }
}

// In the chain too: the user's own link to the stranger's.
TEST_F(SaveAmongUsers, AStrangersLinkFurtherOnInTheChainIsNotFollowed)
{
    const auto victim = home / "notes.txt";
    putFile(victim, notes);
    plantLink(victim, "planted");
    std::filesystem::create_symlink(shared / "planted", home / "level.dat");
    std::filesystem::current_path(home);
    EXPECT_FALSE(saveLevel(buildGrid(4, 3), 4, 3));
    EXPECT_EQ(contentOf(victim), notes);
}

// Who made a name does not say who put it where it is: anyone who may
// write a directory may rename any entry there (its owner even in a sticky
// one), and an account holds its primary group without the group file
// listing it. Each name here is put in place by another user, for real,
// and the save writes none of the user's other files through it.
TEST_F(SaveAmongUsers, ANameAnyoneElseCouldHavePutThereIsNotWrittenThrough)
{
    team = "glisk-t" + std::to_string(getpid());
    member = "glisk-m" + std::to_string(getpid());
    ASSERT_TRUE(shell("groupadd " + team + " && usermod -a -G " + team + " " +
                      stranger));
    // Listed nowhere in the group file: root's group is its primary group.
    ASSERT_TRUE(shell("useradd --system --no-create-home -g 0 " + member));
    struct Case {
        const char* what;
        const char* setUp;  // run in the directory, as root
        bool byMember;      // else by the stranger
        const char* plant;  // run in the directory, as that user
        bool aLink;
    };
    for (const Case& test : {
             Case{"the user's link renamed by a stranger, in the stranger's 0777",
                  "ln -s VICTIM my-notes && chown STRANGER . && chmod 0777 .",
                  false, "mv my-notes level.dat", true},
             Case{"the user's link renamed by a stranger, in a 0775 of a group "
                  "the stranger is in",
                  "ln -s VICTIM my-notes && chgrp TEAM . && chmod 0775 .",
                  false, "mv my-notes level.dat", true},
             Case{"root's link renamed by the owner of a 0755",
                  "ln -s VICTIM my-notes && chown STRANGER . && chmod 0755 .",
                  false, "mv my-notes level.dat", true},
             Case{"a link from an account of the directory's group, as its "
                  "primary group (0775)",
                  "chgrp 0 . && chmod 0775 .", true,
                  "ln -s VICTIM level.dat", true},
             Case{"a hard link from an account of the directory's group, as its "
                  "primary group (0775)",
                  "chgrp 0 . && chmod 0775 . && ln VICTIM level.dat", true,
                  "true", false}}) {
        const auto folder = std::filesystem::path(directory) / "place";
        const auto victim = home / "notes.txt";
        std::filesystem::create_directory(folder);
        putFile(victim, notes);
        chmod(victim.c_str(), 0666);
        const auto filled = [&](std::string command) {
            for (const auto& [name, value] :
                 {std::pair<std::string, std::string>{"VICTIM",
                                                      shellQuoted(victim)},
                  {"STRANGER", stranger},
                  {"TEAM", team},
                  {"MEMBER", member}})
                for (auto at = command.find(name); at != std::string::npos;
                     at = command.find(name))
                    command.replace(at, name.size(), value);
            return "cd " + shellQuoted(folder.string()) + " && " + command;
        };
        ASSERT_TRUE(shell(filled(test.setUp))) << test.what;
        const bool byMember = test.byMember;
        ASSERT_TRUE(shell("setpriv --reuid=" + (byMember ? member : stranger) +
                          " --regid=" + (byMember ? "0" : team) +
                          " --clear-groups sh -c " +
                          shellQuoted(filled(test.plant))))
            << test.what;
        std::filesystem::current_path(folder);

        const bool saved = saveLevel(buildGrid(4, 3), 4, 3).saved;

        EXPECT_EQ(contentOf(victim), notes) << test.what;
        EXPECT_EQ(saved, !test.aLink) << test.what;
        if (test.aLink) {
            EXPECT_TRUE(std::filesystem::is_symlink(folder / "level.dat"))
                << test.what;
        } else {
            EXPECT_EQ(contentOf(folder / "level.dat"), freshLevel) << test.what;
        }
        std::filesystem::current_path(shared);
        std::filesystem::remove_all(folder);
    }
}

// In a directory another user owns, whatever its mode, every name may be
// that user's: their link is not followed (it could point at any file of
// the user's), and a file with other links or of theirs is replaced by the
// user's own, never written into.
enum class Planted { linkToTheUsersFile, danglingLink, hardLink, strangersFile };

using OwnedCase = std::tuple<unsigned, Planted>;

std::string ownedCaseName(const testing::TestParamInfo<OwnedCase>& test)
{
    constexpr const char* names[] = {"LinkToTheUsersFile", "DanglingLink",
                                     "HardLink", "StrangersFile"};
    const unsigned mode = std::get<0>(test.param);
    return std::string(mode == 01777u  ? "Sticky1777"
                       : mode == 0777u ? "Open0777"
                                       : "OwnersOnly0755") +
           "_" + names[static_cast<int>(std::get<1>(test.param))];
}

class StrangersDirectory : public SaveAmongUsers,
                           public testing::WithParamInterface<OwnedCase> {};

TEST_P(StrangersDirectory, TurnsNoSaveIntoAWriteToTheUsersFiles)
{
    const auto [mode, planted] = GetParam();
    ASSERT_EQ(chown(shared.c_str(), strangerId, strangerGroup), 0);
    ASSERT_EQ(chmod(shared.c_str(), mode), 0);
    const auto victim = home / "notes.txt";
    const auto missing = home / "made.txt";
    putFile(victim, notes);
    chmod(victim.c_str(), 0666);
    switch (planted) {
    case Planted::linkToTheUsersFile:
        plantLink(victim, "level.dat");
        break;
    case Planted::danglingLink:
        plantLink(missing, "level.dat");
        break;
    case Planted::hardLink:
        std::filesystem::create_hard_link(victim, "level.dat");
        break;
    case Planted::strangersFile:
        putFile("level.dat", oldLevel);
        ASSERT_EQ(chown("level.dat", strangerId, strangerGroup), 0);
        break;
    }
    const bool saved = saveLevel(buildGrid(4, 3), 4, 3).saved;
    EXPECT_EQ(contentOf(victim), notes);
    EXPECT_FALSE(std::filesystem::exists(missing));
    const bool aLink = planted == Planted::linkToTheUsersFile ||
                       planted == Planted::danglingLink;
    EXPECT_EQ(saved, !aLink);
    if (aLink) {
        EXPECT_TRUE(std::filesystem::is_symlink("level.dat"));
    } else {
        EXPECT_EQ(contentOf("level.dat"), freshLevel);
        EXPECT_EQ(statusOf("level.dat").st_uid, geteuid());
        EXPECT_EQ(statusOf("level.dat").st_nlink, 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Owners, StrangersDirectory,
    testing::Combine(testing::Values(01777u, 0777u, 0755u),
                     testing::Values(Planted::linkToTheUsersFile,
                                     Planted::danglingLink, Planted::hardLink,
                                     Planted::strangersFile)),
    ownedCaseName);

TEST_F(SaveAmongUsers, ALoopOrTooLongAChainIsRefusedAndNoLinkIsReplaced)
{
    std::filesystem::current_path(home);
    putFile("end.dat", oldLevel);
    // level.dat -> hop1 -> ... -> hop44 -> end.dat: 45 links.
    constexpr int hops = 44;
    std::filesystem::create_symlink("end.dat", "hop" + std::to_string(hops));
    for (int hop = hops - 1; hop >= 1; --hop)
        std::filesystem::create_symlink("hop" + std::to_string(hop + 1),
                                        "hop" + std::to_string(hop));
    std::filesystem::create_symlink("hop1", "level.dat");
    EXPECT_FALSE(saveLevel(buildGrid(4, 3), 4, 3));
    EXPECT_EQ(contentOf("end.dat"), oldLevel);
    for (int hop = 1; hop <= hops; ++hop)
        EXPECT_TRUE(std::filesystem::is_symlink("hop" + std::to_string(hop)))
            << "hop " << hop << " was replaced";

    std::filesystem::remove("level.dat");
    std::filesystem::create_symlink("loop.dat", "level.dat");
    std::filesystem::create_symlink("level.dat", "loop.dat");
    EXPECT_FALSE(saveLevel(buildGrid(4, 3), 4, 3));
    EXPECT_TRUE(std::filesystem::is_symlink("level.dat"));
    EXPECT_TRUE(std::filesystem::is_symlink("loop.dat"));
}

// Names that the process id and a counter would give, and the user's own
// temporary name, planted by the stranger before the save: it goes on under a name of its own, and leaves
// the stranger's files alone.
TEST_F(SaveAmongUsers, PlantedTemporaryNamesNeitherStopTheSaveNorAreRemoved)
{
    putFile("level.dat", oldLevel);
    const ino_t before = statusOf("level.dat").st_ino;
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t saver = fork();
    if (saver == 0) {
        char go = 0;
        close(ready[1]);
        [[maybe_unused]] auto got = read(ready[0], &go, 1);
        _exit(saveLevel(buildGrid(4, 3), 4, 3) ? 0 : 1);
    }
    close(ready[0]);
    std::vector<std::string> planted;
    for (int counter = 0; counter < 100; ++counter)
        planted.push_back(documentedProcessName("level.dat", host,
                                                static_cast<unsigned long>(saver),
                                                std::to_string(counter)));
    // And a dead process's name, of the stranger's: not a leftover of ours;
    // and the user's own name, claimed by the stranger.
    planted.push_back(documentedProcessName("level.dat", host, 999999999, "0"));
    planted.push_back(documentedUsersName("level.dat", host, geteuid()));
    for (const auto& name : planted) {
        putFile(name, "planted");
        ASSERT_EQ(chown(name.c_str(), strangerId, strangerGroup), 0);
    }
    ASSERT_EQ(write(ready[1], "g", 1), 1);
    close(ready[1]);
    int status = 0;
    waitpid(saver, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(contentOf("level.dat"), freshLevel);
    EXPECT_NE(statusOf("level.dat").st_ino, before) << "not replaced whole";
    for (const auto& name : planted)
        EXPECT_EQ(contentOf(name), "planted") << name;
}

TEST_F(SaveAmongUsers, AReadOnlyFileIsRefusedToRootToo)
{
    putFile("level.dat", oldLevel);
    chmod("level.dat", 0444);
    EXPECT_FALSE(saveLevel(buildGrid(4, 3), 4, 3));
    EXPECT_EQ(contentOf("level.dat"), oldLevel);
    EXPECT_EQ(statusOf("level.dat").st_mode & 07777, 0444u);
}

// The access list, the extended attributes and the group's bits stay as
// they were, on a file replaced whole.
TEST_F(SaveAmongUsers, AReplacedFileKeepsItsAccessListAndAttributes)
{
    std::filesystem::current_path(home);
    putFile("level.dat", oldLevel);
    chmod("level.dat", 0640);
    ASSERT_TRUE(shell("setfacl -m u:" + stranger + ":rw level.dat"));
    ASSERT_TRUE(shell("setfattr -n user.glisk.note -v kept level.dat"));
    ASSERT_TRUE(shell("setfattr -n trusted.glisk.note -v kept level.dat"));
    const std::string listAll =
        "getfacl -n level.dat; getfattr -d -m - --absolute-names level.dat";
    std::string before;
    ASSERT_TRUE(shell(listAll, &before));
    const struct stat was = statusOf("level.dat");

    EXPECT_TRUE(saveLevel(buildGrid(4, 3), 4, 3));

    std::string after;
    ASSERT_TRUE(shell(listAll, &after));
    const struct stat now = statusOf("level.dat");
    EXPECT_EQ(contentOf("level.dat"), freshLevel);
    EXPECT_NE(now.st_ino, was.st_ino) << "written in place";
    EXPECT_EQ(now.st_mode, was.st_mode);
    EXPECT_EQ(after, before);
    EXPECT_NE(after.find("user:" + std::to_string(strangerId) + ":rw-"),
              std::string::npos)
        << after;
}

// Every directory that anyone but the user may write is shared: one its
// group may write (a group with the stranger in it), one an access list
// lets the stranger write, one all may write without the sticky bit. A
// link the stranger planted there is never followed.
TEST_F(SaveAmongUsers, AStrangersLinkInAnyDirectoryOthersMayWriteIsNotFollowed)
{
    team = "glisk-t" + std::to_string(getpid());
    ASSERT_TRUE(shell("groupadd " + team + " && usermod -a -G " + team + " " +
                      stranger));
    struct Case {
        const char* what;
        const char* setUp;  // run in the directory
    };
    const auto victim = home / "notes.txt";
    for (const Case& test :
         {Case{"sticky, its group's (3770)", "chgrp TEAM . && chmod 3770 ."},
          Case{"an access list for the stranger (1755)",
               "chmod 1755 . && setfacl -m u:STRANGER:rwx ."},
          Case{"all may write, not sticky (0777)", "chmod 0777 ."}}) {
        const auto folder = std::filesystem::path(directory) / "place";
        std::filesystem::create_directory(folder);
        std::string setUp = test.setUp;
        for (const auto& [name, value] :
             {std::pair<std::string, std::string>{"TEAM", team},
              {"STRANGER", stranger}})
            if (const auto at = setUp.find(name); at != std::string::npos)
                setUp.replace(at, name.size(), value);
        ASSERT_TRUE(shell("cd " + shellQuoted(folder.string()) + " && " + setUp))
            << test.what;
        putFile(victim, notes);
        plantLink(victim, folder / "level.dat");
        std::filesystem::current_path(folder);

        EXPECT_FALSE(saveLevel(buildGrid(4, 3), 4, 3)) << test.what;

        EXPECT_EQ(contentOf(victim), notes) << test.what;
        EXPECT_TRUE(std::filesystem::is_symlink(folder / "level.dat"))
            << test.what;
        std::filesystem::current_path(shared);
        std::filesystem::remove_all(folder);
    }
}

// A second name for one of the user's files, made by the stranger in a
// shared directory (as fs.protected_hardlinks=0 lets anyone do, and root
// may always), is never written through: the save replaces the name with
// a file of the user's own, and the linked file keeps its content.
TEST_F(SaveAmongUsers, AStrangersHardLinkInASharedDirectoryIsNotWrittenThrough)
{
    const auto victim = home / "notes.txt";
    putFile(victim, notes);
    chmod(victim.c_str(), 0600);
    ASSERT_EQ(link(victim.c_str(), "level.dat"), 0);

    EXPECT_TRUE(saveLevel(buildGrid(4, 3), 4, 3));

    EXPECT_EQ(contentOf(victim), notes);
    EXPECT_EQ(contentOf("level.dat"), freshLevel);
    EXPECT_NE(statusOf("level.dat").st_ino, statusOf(victim).st_ino);
    EXPECT_EQ(statusOf(victim).st_nlink, 1u);
}

// The stranger's own level.dat, open to all, in a sticky directory all may
// write: not written into (the stranger would keep the file and could
// change it later); the user's level is a new file of the user's own.
TEST_F(SaveAmongUsers, AStrangersOwnFileInASharedDirectoryIsNotWrittenInto)
{
    putFile("level.dat", oldLevel);
    ASSERT_EQ(chown("level.dat", strangerId, strangerGroup), 0);
    chmod("level.dat", 0666);
    const int strangers = open("level.dat", O_RDONLY);
    ASSERT_GE(strangers, 0);

    EXPECT_TRUE(saveLevel(buildGrid(4, 3), 4, 3));

    EXPECT_EQ(contentOf("level.dat"), freshLevel);
    EXPECT_EQ(statusOf("level.dat").st_uid, geteuid());
    // The stranger's file, still open, holds what it held.
    char held[64] = {};
    EXPECT_EQ(pread(strangers, held, sizeof held - 1, 0),
              static_cast<ssize_t>(oldLevel.size()));
    EXPECT_EQ(std::string(held), oldLevel);
    close(strangers);
}

}  // namespace
