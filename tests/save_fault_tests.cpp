// The save under strace: killed at the entry of each system call it makes,
// and made to fail once at each of them. Whatever happens, level.dat holds
// the old level whole or the new one whole, the save's answer matches the
// file, an interrupted call never fails it, and a temporary file is never
// left for long.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "documented_names.h"
#include "scratch_directory.h"

namespace {

const std::string newLevel =
    "4 3\r\n\r\n1 1 1 1 \r\n1 0 0 1 \r\n1 1 1 1 \r\n";

struct OldFile {
    const char* name;
    bool exists;
    std::string content;
    bool linked;  // another hard link to it: saved in place
    unsigned mode = 0640;
};

const std::vector<OldFile> oldFiles{
    {"none", false, "", false},
    {"shorter", true, "2 2\r\n\r\n1 1 \r\n1 1 \r\n", false},
    {"sameSize", true, "4 3\r\n\r\n1 1 1 1 \r\n1 1 0 1 \r\n1 1 1 1 \r\n", false},
    {"longer", true, "5 3\r\n\r\n1 1 1 1 1 \r\n1 0 1 0 1 \r\n1 1 1 1 1 \r\n",
     false},
    {"linkedShorter", true, "2 2\r\n\r\n1 1 \r\n1 1 \r\n", true},
    {"linkedLonger", true,
     "5 3\r\n\r\n1 1 1 1 1 \r\n1 0 1 0 1 \r\n1 1 1 1 1 \r\n", true},
};

void PrintTo(const OldFile& old, std::ostream* out)
{
    *out << old.name;
}

// One system call of the save: its name and which call of that name it is
// in the whole run, as strace's when= counts them.
struct SaveCall {
    std::string name;
    int occurrence;
    bool makesUnnamedFile = false;  // opens a file with no name, and does
    bool makesNamedFile = false;    // creates a file, as no one else's
};

std::string contentOf(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Runs a command in a directory with its output thrown away; returns
// waitpid's status.
int run(const std::vector<std::string>& command,
        const std::filesystem::path& directory)
{
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.c_str()) != 0)
            _exit(126);
        // Output thrown away into a file of the child's own, not a device:
        // a faulty save that took it for its new file would change only it.
        const int nothing = memfd_create("output", 0);
        dup2(nothing, STDOUT_FILENO);
        dup2(nothing, STDERR_FILENO);
        alarm(20);  // a save that hangs fails the test instead of the run
        std::vector<char*> arguments;
        for (const auto& word : command)
            arguments.push_back(const_cast<char*>(word.c_str()));
        arguments.push_back(nullptr);
        execvp(arguments[0], arguments.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// Where the save runs: a plain directory, where Linux gives it unnamed
// files and swaps two names in one step; and a FUSE mount (bindfs) that
// has neither, so that the save takes the path of systems without them.
struct Place {
    const char* name;
    bool fuse;
};

const std::vector<Place> places{{"plain", false}, {"withoutUnnamedFiles", true}};

void PrintTo(const Place& place, std::ostream* out)
{
    *out << place.name;
}

class SaveUnderFaults
    : public testing::TestWithParam<std::tuple<OldFile, Place>> {
protected:
    void SetUp() override
    {
        scratch = makeScratchDirectory("faults");
        directory = scratch;
        stored = scratch;
        if (!std::get<1>(GetParam()).fuse)
            return;
        std::filesystem::create_directory(scratch / "under");
        std::filesystem::create_directory(scratch / "over");
        // In the foreground, as a child that ends with the test's process
        // whatever ends it, and without the kernel's caches of names and
        // attributes, which would hide from the save a link the test has
        // just made.
        struct stat before {};
        stat(scratch.c_str(), &before);
        mounter = fork();
        if (mounter == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int nothing = open("/dev/null", O_RDWR);
            dup2(nothing, STDOUT_FILENO);
            dup2(nothing, STDERR_FILENO);
            execlp("bindfs", "bindfs", "-f", "-o",
                   "attr_timeout=0,entry_timeout=0,negative_timeout=0",
                   (scratch / "under").c_str(), (scratch / "over").c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto mountedNow = [&] {
            struct stat now {};
            return stat((scratch / "over").c_str(), &now) == 0 &&
                   now.st_dev != before.st_dev;
        };
        for (int wait = 0; wait < 250 && !mountedNow(); ++wait)
            usleep(20000);
        if (!mountedNow())
            GTEST_SKIP() << "cannot mount with bindfs (FUSE) here";
        directory = scratch / "over";
        // Read where the files are stored: FUSE may keep another name's
        // old content in its cache.
        stored = scratch / "under";
    }

    // Whether the test passed or not: the mount is gone with it.
    void TearDown() override
    {
        if (mounter > 0) {
            run({"fusermount", "-u", "-z", (scratch / "over").string()}, scratch);
            kill(mounter, SIGTERM);
            waitpid(mounter, nullptr, 0);
        }
        removeScratchDirectory(scratch);
    }

    const OldFile& oldFile() const { return std::get<0>(GetParam()); }

    void layOldFile()
    {
        for (const auto& entry : std::filesystem::directory_iterator(directory))
            std::filesystem::remove_all(entry.path());
        const OldFile& old = oldFile();
        if (!old.exists)
            return;
        std::ofstream(directory / "level.dat", std::ios::binary) << old.content;
        chmod((directory / "level.dat").c_str(), old.mode);
        if (old.linked)
            std::filesystem::create_hard_link(directory / "level.dat",
                                              directory / "other-link.dat");
    }

    std::vector<std::string> strangers()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory))
            if (const auto name = entry.path().filename().string();
                name != "level.dat" && name != "other-link.dat" &&
                name.rfind("trace", 0) != 0 && name != "listing.txt")
                names.push_back(name);
        return names;
    }

    // The save's system calls, from a plain trace of one save.
    std::vector<SaveCall> saveCalls()
    {
        layOldFile();
        const int status = run({"strace", "-qq", "-o", "trace.txt",
                                GLISK_SAVE_ONCE_PATH},
                               directory);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "strace could not run the save";
        std::ifstream trace(directory / "trace.txt");
        std::map<std::string, int> seen;
        std::vector<SaveCall> calls;
        bool inSave = false;
        for (std::string line; std::getline(trace, line);) {
            const auto open = line.find('(');
            if (open == std::string::npos || line.rfind("---", 0) == 0 ||
                line.rfind("+++", 0) == 0)
                continue;
            const std::string name = line.substr(0, open);
            const int occurrence = ++seen[name];
            if (line.find("glisk-save-ends") != std::string::npos)
                break;
            if (inSave)
                calls.push_back({name, occurrence,
                                 line.find("O_TMPFILE") != std::string::npos &&
                                     line.find("= -1") == std::string::npos,
                                 line.find("O_CREAT|O_EXCL") != std::string::npos});
            if (line.find("glisk-save-begins") != std::string::npos)
                inSave = true;
        }
        std::filesystem::remove(directory / "trace.txt");
        return calls;
    }

    // One save under strace with the injections given, in a child of its
    // own, its standard error to a file where one is given.
    pid_t startSave(const std::vector<std::string>& injections,
                    const std::filesystem::path& said = {}) const
    {
        const pid_t save = fork();
        if (save != 0)
            return save;
        if (chdir(directory.c_str()) != 0)
            _exit(126);
        if (!said.empty())
            dup2(open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                 STDERR_FILENO);
        std::vector<std::string> words{"strace", "-qq", "-o", "/dev/null"};
        for (const std::string& injection : injections)
            words.insert(words.end(), {"-e", injection});
        words.push_back(GLISK_SAVE_ONCE_PATH);
        std::vector<char*> arguments;
        for (auto& word : words)
            arguments.push_back(word.data());
        arguments.push_back(nullptr);
        execvp(arguments[0], arguments.data());
        _exit(127);
    }

    // Waits for a state a held save reaches, ten seconds at most.
    static bool reaches(const std::function<bool()>& state)
    {
        for (int wait = 0; wait < 1000; ++wait) {
            if (state())
                return true;
            usleep(10000);
        }
        return false;
    }

    // The user's own temporary name beside level.dat, as the README tells.
    static std::string usersTemporary()
    {
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        return documentedUsersName("level.dat", host, geteuid());
    }

    std::filesystem::path scratch;
    std::filesystem::path directory;  // where the save runs
    std::filesystem::path stored;     // where its files are read
    pid_t mounter = 0;  // bindfs, where the test mounts it
};

struct Fault {
    const char* name;
    const char* injection;  // strace's inject= action
};

const std::vector<Fault> faults{
    {"kill", "signal=SIGKILL"},
    {"EIO", "error=EIO"},
    {"ENOSPC", "error=ENOSPC"},
    {"EINTR", "error=EINTR"},
};

// What a rename answers where the system will not move a file there
// (another device, a mount point, a sticky directory's rules): the save
// then writes the old file in place.
const std::vector<Fault> renameRefusals{
    {"EPERM", "error=EPERM"},
    {"EACCES", "error=EACCES"},
    {"EXDEV", "error=EXDEV"},
    {"EBUSY", "error=EBUSY"},
};

bool isRefusal(const std::string& fault)
{
    for (const Fault& refusal : renameRefusals)
        if (fault == refusal.name)
            return true;
    return false;
}

bool cannotFail(const std::string& call)
{
    for (const char* name : {"geteuid", "getuid", "getegid", "getgid",
                             "getpid", "getppid"})
        if (call == name)
            return true;
    return false;
}

TEST_P(SaveUnderFaults, LeavesTheOldLevelOrTheNewOneWhole)
{
    const OldFile& old = oldFile();
    const auto calls = saveCalls();
    ASSERT_GE(calls.size(), 5u) << "the save's calls were not found";

    // Where Linux gives unnamed files (a plain directory here), the save
    // of a file it replaces whole makes one.
    const auto unnamed = std::find_if(calls.begin(), calls.end(),
                                      [](const SaveCall& call) {
                                          return call.makesUnnamedFile;
                                      });
    const std::size_t unnamedFrom =
        static_cast<std::size_t>(unnamed - calls.begin());
#if defined(__linux__)
    if (!std::get<1>(GetParam()).fuse && !old.linked) {
        EXPECT_NE(unnamed, calls.end()) << "no unnamed file made";
    }
#endif
    // The close of the new file, flushed: the first close after a flush.
    std::size_t firstFlush = 0;
    while (firstFlush < calls.size() && calls[firstFlush].name != "fsync")
        ++firstFlush;
    int newFilesClose = 0;
    for (std::size_t index = firstFlush; index < calls.size(); ++index)
        if (calls[index].name == "close") {
            newFilesClose = calls[index].occurrence;
            break;
        }

    std::ostringstream table;
    for (const auto& call : calls) {
        std::vector<Fault> tried = faults;
        if (call.name == "fallocate")
            tried.push_back({"EOPNOTSUPP", "error=EOPNOTSUPP"});
        if (call.name == "renameat" || call.name == "renameat2")
            tried.insert(tried.end(), renameRefusals.begin(),
                         renameRefusals.end());
        // A flush can fail for want of quota too, and on a file system
        // that an error turned read-only.
        if (call.name == "fsync") {
            tried.push_back({"EDQUOT", "error=EDQUOT"});
            tried.push_back({"EROFS", "error=EROFS"});
        }
        // Calls that cannot fail (POSIX: "always successful") are only
        // killed in: an error strace makes them return is no answer a
        // system gives.
        if (cannotFail(call.name))
            tried.resize(1);
        for (const auto& fault : tried) {
            layOldFile();
            const std::string injection = "inject=" + call.name + ":" +
                                          fault.injection + ":when=" +
                                          std::to_string(call.occurrence);
            const int status = run({"strace", "-qq", "-o", "/dev/null", "-e",
                                    "trace=" + call.name, "-e", injection,
                                    GLISK_SAVE_ONCE_PATH},
                                   directory);
            const bool killed = WIFSIGNALED(status);
            const int answer = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            const bool saved = answer == 0 || answer == 3;
            const bool refused = answer == 1 || answer == 4;
            // Whatever failed, no descriptor is left open; but an error
            // injected into close keeps the call from running at all, and
            // its descriptor open, as no close on Linux does.
            if (call.name != "close" || std::string(fault.name) == "kill") {
                EXPECT_TRUE(answer != 3 && answer != 4)
                    << call.name << " #" << call.occurrence << " " << fault.name
                    << ": a descriptor left open";
            }
            const bool present = std::filesystem::exists(stored / "level.dat");
            const std::string now =
                present ? contentOf(stored / "level.dat") : "";
            const bool isNew = present && now == newLevel;
            const bool isOld = old.exists ? present && now == old.content
                                          : !present;
            const std::string where = call.name + " #" +
                                      std::to_string(call.occurrence) + " " +
                                      fault.name;
            table << where << ": "
                  << (killed ? "killed" : saved ? "saved" : "not saved")
                  << ", file " << (isNew ? "new" : isOld ? "old" : "torn")
                  << "\n";

            ASSERT_TRUE(killed || saved || refused)
                << where << ": status " << status;
            // A failing call is answered, never a crash of the editor.
            if (std::string(fault.name) != "kill") {
                EXPECT_FALSE(killed) << where << ": the save crashed";
            }
            // In place, a kill between the new bytes and the cut leaves the
            // old level's tail: the one window that writing in place cannot
            // close.
            const bool inPlaceWindow =
                killed && old.linked &&
                old.content.size() > newLevel.size() && call.name == "ftruncate";
            if (!inPlaceWindow) {
                EXPECT_TRUE(isNew || isOld) << where << ": " << now;
            }
            if (saved) {
                EXPECT_TRUE(isNew) << where << ": saved, yet the file is old";
            }
            if (refused) {
                EXPECT_TRUE(isOld) << where << ": not saved, yet the file changed";
            }
            // A flush that fails means the new level may not be on the
            // disk: the old one stays, and the save says so.
            const bool failing = std::string(fault.name) == "EIO" ||
                                 std::string(fault.name) == "ENOSPC" ||
                                 std::string(fault.name) == "EDQUOT" ||
                                 std::string(fault.name) == "EROFS";
            if (call.name == "fsync" && failing) {
                EXPECT_TRUE(refused && isOld) << where << " was taken as saved";
            }
            // Naming the new file is a step of the save like any other.
            if (call.name == "linkat" && failing) {
                EXPECT_TRUE(refused && isOld) << where << " was taken as saved";
            }
            // A swap of names that fails for a cause other than the
            // system's lack of it fails the save: no other way is tried.
            if (call.name == "renameat2" && (std::string(fault.name) == "EIO" ||
                                             std::string(fault.name) == "ENOSPC")) {
                EXPECT_TRUE(refused && isOld) << where << " was taken as saved";
            }
            // Where the system has unnamed files, a kill before the new file
            // has a name leaves nothing behind.
            if (killed && unnamedFrom < calls.size() &&
                &call - calls.data() <= static_cast<std::ptrdiff_t>(firstFlush) &&
                &call - calls.data() >= static_cast<std::ptrdiff_t>(unnamedFrom)) {
                EXPECT_TRUE(strangers().empty())
                    << where << " left " << strangers().front();
            }
            // Closing can report what a network file system failed to
            // store: the new file is not put in place.
            if (call.name == "close" && call.occurrence == newFilesClose &&
                !old.linked && (std::string(fault.name) == "EIO" ||
                                std::string(fault.name) == "ENOSPC")) {
                EXPECT_TRUE(refused && isOld) << where << " was taken as saved";
            }
            // Where the rename is refused, an old file is written in place;
            // a new one cannot be.
            if (isRefusal(fault.name)) {
                EXPECT_EQ(saved, old.exists) << where;
            }
            if (std::string(fault.name) == "EINTR" ||
                std::string(fault.name) == "EOPNOTSUPP") {
                EXPECT_TRUE(saved) << where << " failed the save";
            }
            if (old.linked && present) {
                EXPECT_EQ(contentOf(stored / "other-link.dat"), now)
                    << where << ": the links parted";
            }
            if (!killed) {
                EXPECT_TRUE(strangers().empty())
                    << where << " left " << strangers().front();
            }

            // The next save, undisturbed, works and leaves nothing behind;
            // it finds what a killed one left by name, without reading the
            // directory.
            const int again = run({"strace", "-qq", "-o", "listing.txt", "-e",
                                   "trace=getdents64,getdents",
                                   GLISK_SAVE_ONCE_PATH},
                                  directory);
            EXPECT_TRUE(WIFEXITED(again) && WEXITSTATUS(again) == 0) << where;
            EXPECT_EQ(contentOf(stored / "listing.txt"), "")
                << "after " << where << " the next save read the directory";
            std::filesystem::remove(directory / "listing.txt");
            EXPECT_EQ(contentOf(stored / "level.dat"), newLevel) << where;
            EXPECT_TRUE(strangers().empty())
                << "after " << where << " the next save left "
                << strangers().front();
        }
    }
    RecordProperty("outcomes", table.str());
    std::cout << "old level " << old.name << ":\n" << table.str();
}

// Two calls failing in one save (a repair that fails too, a cleanup after a
// failure): the file still holds one level whole, and the answer says which.
class SaveUnderTwoFaults : public SaveUnderFaults {};

// The tests below apply to some old files and places only: each is
// instantiated with those alone, so that a skip says a test could not run.
class ReplacedWhole : public SaveUnderFaults {};       // exists, not linked
class OldFileThere : public SaveUnderFaults {};        // exists
class WithATemporaryFile : public SaveUnderFaults {};  // not linked
class LinkedOldFile : public SaveUnderFaults {};
class WithUnnamedFiles : public SaveUnderFaults {};    // the plain directory
class NamedOnly : public SaveUnderFaults {};           // FUSE, replaced whole

TEST_P(SaveUnderTwoFaults, StillLeaveOneLevelWhole)
{
    const OldFile& old = oldFile();
    const auto calls = saveCalls();
    ASSERT_GE(calls.size(), 5u) << "the save's calls were not found";
    int pairs = 0;
    for (std::size_t first = 0; first < calls.size(); ++first)
        for (std::size_t second = first + 1; second < calls.size(); ++second) {
            const SaveCall& one = calls[first];
            const SaveCall& other = calls[second];
            if (cannotFail(one.name) || cannotFail(other.name))
                continue;
            std::vector<std::string> command{"strace", "-qq", "-o", "/dev/null"};
            if (one.name == other.name) {
                // when=first..last+step: the two occurrences alone.
                const int step = other.occurrence - one.occurrence;
                command.insert(command.end(),
                               {"-e", "inject=" + one.name + ":error=EIO:when=" +
                                          std::to_string(one.occurrence) + ".." +
                                          std::to_string(other.occurrence) +
                                          "+" + std::to_string(step)});
            } else {
                for (const SaveCall* call : {&one, &other})
                    command.insert(command.end(),
                                   {"-e", "inject=" + call->name +
                                              ":error=EIO:when=" +
                                              std::to_string(call->occurrence)});
            }
            command.push_back(GLISK_SAVE_ONCE_PATH);
            layOldFile();
            const int status = run(command, directory);
            const std::string where = one.name + " #" +
                                      std::to_string(one.occurrence) + " and " +
                                      other.name + " #" +
                                      std::to_string(other.occurrence);
            ASSERT_TRUE(WIFEXITED(status)) << where << ": status " << status;
            const bool present = std::filesystem::exists(stored / "level.dat");
            const std::string now =
                present ? contentOf(stored / "level.dat") : "";
            // 3 more where a descriptor was left open: only where an
            // error was injected into close, which then never ran.
            const int answer = WEXITSTATUS(status) % 3;
            if (one.name != "close" && other.name != "close") {
                EXPECT_LT(WEXITSTATUS(status), 3)
                    << where << ": a descriptor left open";
            }
            if (answer == 0) {
                EXPECT_EQ(now, newLevel) << where << ": saved, yet not new";
            } else if (present && now == newLevel && old.exists) {
                // Where the name was given (or the file rewritten in place)
                // and its lasting not shown, and the second fault kept the
                // old level from being put back, the new one stands whole;
                // the save still says it failed.
            } else {
                EXPECT_EQ(present, old.exists) << where;
                EXPECT_EQ(now, old.content) << where << ": not saved, yet changed";
            }
            if (old.linked) {
                EXPECT_EQ(contentOf(stored / "other-link.dat"), now) << where;
            }
            ++pairs;
        }
    std::cout << pairs << " pairs of faults\n";
}

// Where the system cannot swap two names in one step (another kernel, a
// file system without the call), the old file's entry is gone once the new
// one has its name: a directory flush that fails then puts the old level
// back into the name. Not saved, the old level.
TEST_P(ReplacedWhole, ADirectoryFlushThatFailsWithoutASwapKeepsTheOldLevel)
{
    const OldFile& old = oldFile();
    for (const char* cannotSwap : {"EINVAL", "ENOSYS"}) {
        layOldFile();
        // The first fsync is the new file's, the second the directory's.
        const int status =
            run({"strace", "-qq", "-o", "/dev/null", "-e",
                 std::string("inject=renameat2:error=") + cannotSwap, "-e",
                 "inject=fsync:error=EIO:when=2", GLISK_SAVE_ONCE_PATH},
                directory);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
            << cannotSwap << ": status " << status;
        EXPECT_EQ(contentOf(stored / "level.dat"), old.content) << cannotSwap;
        EXPECT_TRUE(strangers().empty()) << strangers().front();
    }
}

// The old file's extended attributes cannot be read (the list or a value):
// they are never silently dropped. The file is written in place, keeping
// them, or not saved.
TEST_P(OldFileThere, AttributesThatCannotBeReadAreNeverDropped)
{
    const OldFile& old = oldFile();
    for (const char* call : {"flistxattr", "fgetxattr"}) {
        layOldFile();
        if (setxattr((directory / "level.dat").c_str(), "user.glisk.note",
                     "kept", 4, 0) != 0)
            GTEST_SKIP() << "no user attributes here";
        const int status = run({"strace", "-qq", "-o", "/dev/null", "-e",
                                std::string("inject=") + call + ":error=EIO",
                                GLISK_SAVE_ONCE_PATH},
                               directory);
        ASSERT_TRUE(WIFEXITED(status)) << call << ": status " << status;
        const std::string now = contentOf(stored / "level.dat");
        EXPECT_EQ(now, WEXITSTATUS(status) == 0 ? newLevel : old.content)
            << call;
        char value[16] = {};
        EXPECT_EQ(getxattr((stored / "level.dat").c_str(), "user.glisk.note",
                           value, sizeof value),
                  4)
            << call << ": the attribute was dropped";
    }
}

// A directory flush that fails after the names were swapped: they are
// swapped back, even where that swap is interrupted before its work.
TEST_P(ReplacedWhole, AnInterruptedSwapBackStillPutsTheOldLevelBack)
{
    const OldFile& old = oldFile();
    layOldFile();
    const int status = run({"strace", "-qq", "-o", "/dev/null", "-e",
                            "inject=fsync:error=EIO:when=2", "-e",
                            "inject=renameat2:error=EINTR:when=2",
                            GLISK_SAVE_ONCE_PATH},
                           directory);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
        << "status " << status;
    EXPECT_EQ(contentOf(stored / "level.dat"), old.content);
    EXPECT_TRUE(strangers().empty()) << strangers().front();
}

// A file system or kernel without unnamed files answers their open in one
// of several ways: each means a named file instead, and the old file is
// still replaced whole.
TEST_P(WithUnnamedFiles, WithoutUnnamedFilesTheFileIsStillReplacedWhole)
{
    const OldFile& old = oldFile();
    const auto calls = saveCalls();
    const auto unnamed = std::find_if(calls.begin(), calls.end(),
                                      [](const SaveCall& call) {
                                          return call.makesUnnamedFile;
                                      });
    if (unnamed == calls.end())
        GTEST_SKIP() << "no unnamed files here";
    for (const char* answer : {"EOPNOTSUPP", "EISDIR", "EINVAL", "ENOENT"}) {
        layOldFile();
        struct stat before {};
        stat((stored / "level.dat").c_str(), &before);
        const int status =
            run({"strace", "-qq", "-o", "/dev/null", "-e",
                 "inject=openat:error=" + std::string(answer) +
                     ":when=" + std::to_string(unnamed->occurrence),
                 GLISK_SAVE_ONCE_PATH},
                directory);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << answer << ": status " << status;
        EXPECT_EQ(contentOf(stored / "level.dat"), newLevel) << answer;
        struct stat after {};
        stat((stored / "level.dat").c_str(), &after);
        if (old.exists && !old.linked) {
            EXPECT_NE(after.st_ino, before.st_ino) << answer << ": in place";
        }
        EXPECT_TRUE(strangers().empty()) << answer << ": " << strangers().front();
    }
}

// Every temporary name the save tries is taken (its own and sixteen
// random ones): the save fails, and the old file is left as it was, not
// rewritten in place, which a kill could tear.
TEST_P(NamedOnly, WhereEveryTemporaryNameIsTakenTheOldFileIsLeftAlone)
{
    const OldFile& old = oldFile();
    const auto calls = saveCalls();
    // The open that makes the named temporary file, and every one after it.
    int firstMade = 0;
    for (const SaveCall& call : calls)
        if (call.name == "openat" && call.makesNamedFile) {
            firstMade = call.occurrence;
            break;
        }
    ASSERT_GT(firstMade, 0) << "no named temporary file made";
    layOldFile();
    struct stat before {};
    stat((stored / "level.dat").c_str(), &before);
    const int status =
        run({"strace", "-qq", "-o", "/dev/null", "-e",
             "inject=openat:error=EEXIST:when=" + std::to_string(firstMade) + "+",
             GLISK_SAVE_ONCE_PATH},
            directory);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
        << "status " << status;
    EXPECT_EQ(contentOf(stored / "level.dat"), old.content);
    struct stat after {};
    stat((stored / "level.dat").c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

// No new file can be made beside the old one for a passing cause: the save
// fails with it, and the old level stays as it was, byte for byte, in its
// own file; it is never rewritten in place instead, which a kill could
// tear.
TEST_P(ReplacedWhole, NoNewFileForAPassingCauseLeavesTheOldLevelAsItWas)
{
    const OldFile& old = oldFile();
    const auto calls = saveCalls();
    const auto made = std::find_if(calls.begin(), calls.end(),
                                   [](const SaveCall& call) {
                                       return call.makesUnnamedFile ||
                                              call.makesNamedFile;
                                   });
    ASSERT_NE(made, calls.end()) << "no new file made";
    for (const char* cause : {"ENOSPC", "EDQUOT", "EMFILE", "ENFILE", "EIO"}) {
        layOldFile();
        struct stat before {};
        stat((stored / "level.dat").c_str(), &before);
        const int status =
            run({"strace", "-qq", "-o", "/dev/null", "-e",
                 "inject=" + made->name + ":error=" + cause +
                     ":when=" + std::to_string(made->occurrence),
                 GLISK_SAVE_ONCE_PATH},
                directory);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
            << cause << ": status " << status;
        struct stat after {};
        stat((stored / "level.dat").c_str(), &after);
        EXPECT_EQ(contentOf(stored / "level.dat"), old.content) << cause;
        EXPECT_EQ(after.st_ino, before.st_ino) << cause;
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec)
            << cause << ": written into";
        EXPECT_TRUE(strangers().empty()) << cause << ": " << strangers().front();
    }
}

// A directory its user may write and search but not read (0300) opens for
// searching alone, and its own flush answers EBADF: no proof that its
// names are on the disk. The save flushes the whole file system instead,
// and says it saved only where that answered; should it fail, the old
// level stands (or no level, where there was none).
class SearchOnlyDirectory : public SaveUnderFaults {};

TEST_P(SearchOnlyDirectory, IsSavedOnlyOnceItsNamesAreFlushed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to save as another user";
    const OldFile& old = oldFile();
    const std::string reachable = makeScratchDirectory("save-once");
    const std::string program = reachable + "/glisk-save-once";
    std::filesystem::copy_file(GLISK_SAVE_ONCE_PATH, program);
    for (const std::string fault : {"", "EIO"}) {
        layOldFile();
        chown(directory.c_str(), 65534, 65534);
        chown((directory / "level.dat").c_str(), 65534, 65534);
        chmod(directory.c_str(), 0300);
        std::vector<std::string> command{"setpriv", "--reuid=65534",
                                         "--regid=65534", "--clear-groups",
                                         "strace", "-qq", "-o", "/dev/null"};
        if (!fault.empty())
            command.insert(command.end(),
                           {"-e", "inject=syncfs:error=" + fault});
        command.push_back(program);
        const int status = run(command, directory);
        chmod(directory.c_str(), 0755);
        const bool saved = fault.empty();
        const std::string where = fault.empty() ? "no fault" : fault;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (saved ? 0 : 1))
            << where << ": status " << status;
        EXPECT_EQ(std::filesystem::exists(stored / "level.dat"),
                  saved || old.exists)
            << where;
        EXPECT_EQ(contentOf(stored / "level.dat"),
                  saved ? newLevel : old.content)
            << where;
        EXPECT_TRUE(strangers().empty()) << where << ": " << strangers().front();
    }
    removeScratchDirectory(reachable);
}

// In a directory others may write, a file with another link is never
// written through, whichever look at the file or its directory fails.
// A file rewritten in place that is to grow: where the room for it is
// surely not there (no space, no quota left, past the size limit), the
// rewrite fails before an old byte is overwritten.
class GrowingInPlace : public SaveUnderFaults {};

TEST_P(GrowingInPlace, NoRoomForTheLongerLevelLeavesTheOldOneAsItWas)
{
    const OldFile& old = oldFile();
    for (const char* noRoom : {"ENOSPC", "EDQUOT", "EFBIG"}) {
        layOldFile();
        const int status =
            run({"strace", "-qq", "-o", "/dev/null", "-e",
                 std::string("inject=fallocate:error=") + noRoom,
                 GLISK_SAVE_ONCE_PATH},
                directory);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
            << noRoom << ": status " << status;
        EXPECT_EQ(contentOf(stored / "level.dat"), old.content) << noRoom;
    }
}

TEST_P(LinkedOldFile, InASharedDirectoryNoFailedLookWritesThroughALink)
{
    const OldFile& old = oldFile();
    chmod(directory.c_str(), 01777);
    const auto calls = saveCalls();
    for (const SaveCall& call : calls) {
        if (call.name != "newfstatat" && call.name != "fstat")
            continue;
        layOldFile();
        const std::string where =
            call.name + " #" + std::to_string(call.occurrence);
        const int status =
            run({"strace", "-qq", "-o", "/dev/null", "-e",
                 "inject=" + call.name + ":error=EIO:when=" +
                     std::to_string(call.occurrence),
                 GLISK_SAVE_ONCE_PATH},
                directory);
        EXPECT_TRUE(WIFEXITED(status)) << where << ": status " << status;
        EXPECT_EQ(contentOf(stored / "other-link.dat"), old.content)
            << where << ": written through the other link";
    }
}

// The user's own temporary name taken (here by a second link to another
// file, which is never removed): the save takes a random name, and reads
// the directory for what killed saves left under such names.
TEST_P(WithATemporaryFile, ATakenNameSendsTheSaveToRandomNamesAndClearsDeadOnes)
{
    layOldFile();
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const std::string taken = documentedUsersName("level.dat", host, geteuid());
    std::ofstream(stored / "other.dat") << "other";
    std::filesystem::create_hard_link(stored / "other.dat", stored / taken);
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string dead =
        documentedProcessName("level.dat", host, static_cast<unsigned long>(gone), "1f2e");
    std::ofstream(stored / dead) << "left";

    const int status = run({GLISK_SAVE_ONCE_PATH}, directory);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status;
    EXPECT_EQ(contentOf(stored / "level.dat"), newLevel);
    EXPECT_EQ(contentOf(stored / taken), "other");
    EXPECT_FALSE(std::filesystem::exists(stored / dead)) << "not cleared";
    std::filesystem::remove(stored / taken);
    std::filesystem::remove(stored / "other.dat");
    EXPECT_TRUE(strangers().empty()) << strangers().front();
}

// Where the unnamed file cannot be named (no /proc to name it through, as
// in a bare chroot: every such link fails), the save starts again with a
// named file, and saves.
TEST_P(SaveUnderFaults, AnUnnamedFileThatCannotBeNamedIsWrittenAgainNamed)
{
    const OldFile& old = oldFile();
    layOldFile();
    const int status = run({"strace", "-qq", "-o", "/dev/null", "-e",
                            "inject=linkat:error=ENOENT",
                            GLISK_SAVE_ONCE_PATH},
                           directory);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status;
    EXPECT_EQ(contentOf(stored / "level.dat"), newLevel);
    if (old.linked) {
        EXPECT_EQ(contentOf(stored / "other-link.dat"), newLevel);
    }
    EXPECT_TRUE(strangers().empty()) << strangers().front();
}

// Two saves of the file at once, the first held up in its flush, which is
// when its temporary file has the user's own name where the system has no
// unnamed files: the second leaves the first one's file alone, and both
// are saved, the first one's level last.
TEST_P(WithATemporaryFile, ASecondSaveLeavesARunningOnesFileAlone)
{
    layOldFile();
    const pid_t first = fork();
    if (first == 0) {
        if (chdir(directory.c_str()) != 0)
            _exit(126);
        execlp("strace", "strace", "-qq", "-o", "/dev/null", "-e",
               "inject=fsync:delay_enter=1500000:when=1", GLISK_SAVE_ONCE_PATH,
               static_cast<char*>(nullptr));
        _exit(127);
    }
    usleep(700000);
    const int second = run({GLISK_SAVE_ONCE_PATH, "5", "3"}, directory);
    int status = 0;
    waitpid(first, &status, 0);
    EXPECT_TRUE(WIFEXITED(second) && WEXITSTATUS(second) == 0)
        << "the second save: status " << second;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the first save: status " << status;
    EXPECT_EQ(contentOf(stored / "level.dat"), newLevel);
    EXPECT_TRUE(strangers().empty()) << strangers().front();
}

// Held up after its file took the user's own temporary name and was closed,
// just before the rename: the file is still the running save's, and a
// second save neither removes it as a leftover nor stops the first.
TEST_P(WithATemporaryFile, ASecondSaveLeavesARunningOnesNamedFileAlone)
{
    layOldFile();
    const pid_t first =
        startSave({"inject=renameat,renameat2:delay_enter=1500000:when=1"});
    ASSERT_TRUE(reaches([&] {
        return std::filesystem::exists(directory / usersTemporary());
    })) << "the first save's temporary name never showed";
    const int second = run({GLISK_SAVE_ONCE_PATH, "5", "3"}, directory);
    int status = 0;
    waitpid(first, &status, 0);
    EXPECT_TRUE(WIFEXITED(second) && WEXITSTATUS(second) == 0)
        << "the second save: status " << second;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the first save: status " << status;
    EXPECT_EQ(contentOf(stored / "level.dat"), newLevel);
    EXPECT_TRUE(strangers().empty()) << strangers().front();
}

// A replacement made under a name of its own (where the system has no
// unnamed files) is the user's alone from its making, whatever the umask:
// no one else may open it before it has the old file's mode.
class NamedReplacement : public SaveUnderFaults {};

TEST_P(NamedReplacement, IsTheUsersAloneUntilItHasTheOldFilesMode)
{
    layOldFile();
    const mode_t mask = umask(0);
    // Held up in the write of the level, before its mode is given.
    const pid_t save = startSave({"inject=pwrite64:delay_enter=1000000:when=1"});
    umask(mask);
    struct stat made {};
    const bool named = reaches([&] {
        return stat((directory / usersTemporary()).c_str(), &made) == 0;
    });
    int status = 0;
    waitpid(save, &status, 0);
    ASSERT_TRUE(named) << "the save's temporary name never showed";
    EXPECT_EQ(made.st_mode & 077, 0u) << std::oct << (made.st_mode & 07777);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status;
}

// The names swapped, the directory's flush fails, the swap back fails too,
// and so does every write of the old level back into the new file: the old
// level is kept beside, and the save says where. The next save, which
// clears what killed saves left, never removes it.
TEST_P(ReplacedWhole, AKeptOldLevelOutlivesTheNextSave)
{
    const OldFile& old = oldFile();
    if (std::get<1>(GetParam()).fuse)
        GTEST_SKIP() << "no swap of names here";
    layOldFile();
    const std::filesystem::path said = scratch / "said.txt";
    const pid_t save = startSave({"inject=fsync:error=EIO:when=2",
                                  "inject=renameat2:error=EIO:when=2",
                                  "inject=pwrite64:error=EIO:when=2+"},
                                 said);
    int status = 0;
    waitpid(save, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
        << "status " << status;
    const std::string cause = contentOf(said);
    const std::string mark = "the old level is kept as ";
    const auto at = cause.find(mark);
    ASSERT_NE(at, std::string::npos) << cause;
    const std::string kept =
        cause.substr(at + mark.size(), cause.size() - at - mark.size() - 1);
    EXPECT_EQ(contentOf(stored / kept), old.content) << cause;

    const int next = run({GLISK_SAVE_ONCE_PATH}, directory);
    EXPECT_TRUE(WIFEXITED(next) && WEXITSTATUS(next) == 0) << "status " << next;
    EXPECT_EQ(contentOf(stored / "level.dat"), newLevel);
    EXPECT_EQ(contentOf(stored / kept), old.content) << "removed by the next save";
}

std::string caseName(
    const testing::TestParamInfo<std::tuple<OldFile, Place>>& test)
{
    return std::string(std::get<0>(test.param).name) + "_" +
           std::get<1>(test.param).name;
}

// An old level that cannot be read back to be put back (past a mebibyte,
// or write-only for its user) keeps its file until the new one is safe: it
// is replaced only by a swap of names, which a failed directory flush
// undoes; where names cannot be swapped it is not replaced at all. Saved
// only where the swap and the flush both worked; else the old level stands.
class OldLevelNotReadBack : public SaveUnderFaults {};

TEST_P(OldLevelNotReadBack, IsKeptUntilTheNewOneIsSafe)
{
    const OldFile& old = oldFile();
    const bool fuse = std::get<1>(GetParam()).fuse;
    // Root reads any file: the write-only level is saved by another user,
    // who runs a copy of the program where it can reach it (the build's own
    // tree may be closed to others, as in a clone under mktemp -d).
    const bool asAnother = geteuid() == 0 && (old.mode & 0400) == 0;
    const std::string reachable = makeScratchDirectory("save-once");
    const std::string program =
        asAnother ? reachable + "/glisk-save-once" : GLISK_SAVE_ONCE_PATH;
    if (asAnother)
        std::filesystem::copy_file(GLISK_SAVE_ONCE_PATH, program);
    for (const bool swaps : {true, false})
        for (const std::string flush : {"", "EIO", "EROFS"}) {
            layOldFile();
            std::vector<std::string> command;
            if (asAnother) {
                chown(directory.c_str(), 65534, 65534);
                chown((directory / "level.dat").c_str(), 65534, 65534);
                command = {"setpriv", "--reuid=65534", "--regid=65534",
                           "--clear-groups"};
            }
            command.insert(command.end(), {"strace", "-qq", "-o", "/dev/null"});
            if (!swaps)
                command.insert(command.end(),
                               {"-e", "inject=renameat2:error=EINVAL"});
            if (!flush.empty())
                command.insert(command.end(),
                               {"-e", "inject=fsync:error=" + flush + ":when=2"});
            command.push_back(program);
            const std::string where = std::string(swaps ? "" : "no swap, ") +
                                      (flush.empty() ? "no fault" : flush);
            const bool saved = swaps && !fuse && flush.empty();
            const int status = run(command, directory);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (saved ? 0 : 1))
                << where << ": status " << status;
            chmod((stored / "level.dat").c_str(), 0600);
            EXPECT_EQ(contentOf(stored / "level.dat"),
                      saved ? newLevel : old.content)
                << where;
            EXPECT_TRUE(strangers().empty()) << where << ": " << strangers().front();
        }
    removeScratchDirectory(reachable);
}

// Where others may write the directory, one of them renames the save's
// temporary file away and puts a link of theirs under its name while the
// save is held up before it puts that name in place: the save puts nothing
// of theirs in the level's place for good, writes nothing through the link,
// and says it failed.
class NameSwappedUnderTheSave : public SaveUnderFaults {};

TEST_P(NameSwappedUnderTheSave, IsNeverTakenAsSaved)
{
    const OldFile& old = oldFile();
    const bool swaps = !std::get<1>(GetParam()).fuse;
    layOldFile();
    const std::filesystem::path victim = scratch / "victim.txt";
    std::ofstream(victim, std::ios::binary) << "the user's own notes";
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const std::string temporary =
        documentedUsersName("level.dat", host, geteuid());
    const std::filesystem::path said = scratch / "said.txt";
    const pid_t save = fork();
    if (save == 0) {
        if (chdir(directory.c_str()) != 0)
            _exit(126);
        const int cause = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(cause, STDERR_FILENO);
        // The swap, or where the file system has none, the try of it that
        // comes just before the rename.
        execlp("strace", "strace", "-qq", "-o", "/dev/null", "-e",
               "inject=renameat2:delay_enter=1000000:when=1",
               GLISK_SAVE_ONCE_PATH, static_cast<char*>(nullptr));
        _exit(127);
    }
    // Held up in the step that puts the temporary name in place: the name
    // is there.
    bool named = false;
    for (int wait = 0; wait < 1000 && !named; ++wait) {
        named = std::filesystem::exists(directory / temporary);
        if (!named)
            usleep(10000);
    }
    ASSERT_TRUE(named) << "the save's temporary name never showed";
    std::filesystem::rename(directory / temporary, directory / "stolen.dat");
    std::filesystem::create_symlink(victim, directory / temporary);
    int status = 0;
    waitpid(save, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
        << "status " << status;
    EXPECT_EQ(contentOf(said),
              "not saved: another program changed the names in its directory "
              "during the save\n");
    EXPECT_EQ(contentOf(victim), "the user's own notes");
    if (swaps) {
        // The swap undone: the old level has its name again.
        EXPECT_FALSE(std::filesystem::is_symlink(directory / "level.dat"));
        EXPECT_EQ(contentOf(stored / "level.dat"), old.content);
    }
}

// A file with other links is rewritten in place; held up in its flush,
// another who may write the directory moves it away and puts a file of his
// own under the name. The level is not where the user will look for it: no
// "saved", and the other file is left alone.
class RewrittenInPlace : public SaveUnderFaults {};

TEST_P(RewrittenInPlace, ANameMovedDuringTheRewriteIsNeverTakenAsSaved)
{
    layOldFile();
    const std::filesystem::path said = scratch / "said.txt";
    const pid_t save =
        startSave({"inject=fsync:delay_enter=1000000:when=1"}, said);
    // Held up in the flush of the file rewritten: the new level is in it.
    ASSERT_TRUE(reaches([&] {
        return contentOf(stored / "level.dat") == newLevel;
    })) << "the level was never written in place";
    std::filesystem::rename(directory / "level.dat", directory / "moved.dat");
    std::ofstream(directory / "level.dat", std::ios::binary) << "another's";
    int status = 0;
    waitpid(save, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
        << "status " << status;
    EXPECT_EQ(contentOf(said),
              "not saved: another program changed the names in its directory "
              "during the save\n");
    EXPECT_EQ(contentOf(stored / "level.dat"), "another's");
}

// Where names cannot be swapped, a failed directory flush has the old
// level written back into the file that took the name; should another
// program have put a file of its own under the name meanwhile, that file is
// left alone.
class NameTakenBeforeThePutBack : public SaveUnderFaults {};

TEST_P(NameTakenBeforeThePutBack, WritesNothingIntoTheOtherFile)
{
    layOldFile();
    const pid_t save =
        startSave({"inject=fsync:error=EIO:delay_enter=1000000:when=2"});
    // Held up in the directory's flush: the new level has the name.
    ASSERT_TRUE(reaches([&] {
        return contentOf(stored / "level.dat") == newLevel;
    })) << "the new level never took the name";
    std::filesystem::rename(directory / "level.dat", directory / "moved.dat");
    std::ofstream(directory / "level.dat", std::ios::binary) << "another's";
    int status = 0;
    waitpid(save, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
        << "status " << status;
    EXPECT_EQ(contentOf(stored / "level.dat"), "another's");
}

INSTANTIATE_TEST_SUITE_P(
    OldLevels, NameTakenBeforeThePutBack,
    testing::Combine(testing::Values(oldFiles[3]),
                     testing::Values(places[1])),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    OldLevels, NameSwappedUnderTheSave,
    testing::Combine(testing::Values(oldFiles[3]), testing::ValuesIn(places)),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    OldLevels, OldLevelNotReadBack,
    testing::Combine(testing::Values(OldFile{
                         "huge", true,
                         std::string((1 << 20) + 2, '1') + "\r\n", false}),
                     testing::ValuesIn(places)),
    caseName);

// Another user may not enter the FUSE mount.
INSTANTIATE_TEST_SUITE_P(
    WriteOnly, OldLevelNotReadBack,
    testing::Combine(testing::Values(OldFile{"writeOnly", true,
                                             "2 2\r\n\r\n1 1 \r\n1 1 \r\n",
                                             false, 0200}),
                     testing::Values(places[0])),
    caseName);

INSTANTIATE_TEST_SUITE_P(OldLevels, SaveUnderFaults,
                         testing::Combine(testing::ValuesIn(oldFiles),
                                          testing::ValuesIn(places)),
                         caseName);

INSTANTIATE_TEST_SUITE_P(OldLevels, SaveUnderTwoFaults,
                         testing::Combine(testing::ValuesIn(oldFiles),
                                          testing::ValuesIn(places)),
                         caseName);

std::vector<OldFile> oldFilesWhere(bool (*applies)(const OldFile&))
{
    std::vector<OldFile> chosen;
    for (const OldFile& old : oldFiles)
        if (applies(old))
            chosen.push_back(old);
    return chosen;
}

INSTANTIATE_TEST_SUITE_P(
    OldLevels, ReplacedWhole,
    testing::Combine(testing::ValuesIn(oldFilesWhere([](const OldFile& old) {
                         return old.exists && !old.linked;
                     })),
                     testing::ValuesIn(places)),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    OldLevels, OldFileThere,
    testing::Combine(testing::ValuesIn(oldFilesWhere(
                         [](const OldFile& old) { return old.exists; })),
                     testing::ValuesIn(places)),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    OldLevels, WithATemporaryFile,
    testing::Combine(testing::ValuesIn(oldFilesWhere(
                         [](const OldFile& old) { return !old.linked; })),
                     testing::ValuesIn(places)),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    OldLevels, GrowingInPlace,
    testing::Combine(testing::ValuesIn(oldFilesWhere([](const OldFile& old) {
                         return old.linked && old.content.size() < newLevel.size();
                     })),
                     testing::ValuesIn(places)),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    OldLevels, LinkedOldFile,
    testing::Combine(testing::ValuesIn(oldFilesWhere(
                         [](const OldFile& old) { return old.linked; })),
                     testing::ValuesIn(places)),
    caseName);

INSTANTIATE_TEST_SUITE_P(OldLevels, WithUnnamedFiles,
                         testing::Combine(testing::ValuesIn(oldFiles),
                                          testing::Values(places[0])),
                         caseName);

INSTANTIATE_TEST_SUITE_P(
    OldLevels, NamedReplacement,
    testing::Combine(testing::Values(oldFiles[3]), testing::Values(places[1])),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    OldLevels, RewrittenInPlace,
    testing::Combine(testing::Values(oldFiles[5]), testing::Values(places[0])),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    OldLevels, SearchOnlyDirectory,
    testing::Combine(testing::Values(oldFiles[0], oldFiles[3]),
                     testing::Values(places[0])),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    OldLevels, NamedOnly,
    testing::Combine(testing::ValuesIn(oldFilesWhere([](const OldFile& old) {
                         return old.exists && !old.linked;
                     })),
                     testing::Values(places[1])),
    caseName);

}  // namespace
