// The steps of a save that replaces the file whole, on POSIX systems: the
// new file beside the old one, its attributes, and the step that puts it
// in the old one's place.
//
// Where the system allows, the new file has no name while it is written
// (O_TMPFILE on Linux), and takes one only just before it is put in place;
// where the system can swap two names in one step (renameat2 on Linux,
// renameatx_np on macOS), the old file keeps a name until the new one's
// place is on the disk, so that a failed directory flush can be undone.

// O_TMPFILE is declared only to programs that ask for GNU's calls.
#if defined(__linux__) && !defined(_GNU_SOURCE)
#define _GNU_SOURCE
#endif
#include "file_steps.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "file_attributes.h"
#include "file_identity.h"
#include "random_name.h"
#include "retry.h"
#include "temporary_files.h"
#include "temporary_name.h"

namespace {

// An old level kept where a failed save could not give it its name back:
// "level.dat.kept-" and a random part, which no clean-up takes.
constexpr const char* keptMark = ".kept-";

// Cleared once the system has shown that it cannot name an unnamed file
// (no /proc to name it through).
bool unnamedFilesWork = true;

// A directory the user may search but not read is open for searching
// alone, and its flush answers EBADF: nothing says the names are on the
// disk. Where the system can flush a whole file system, a file of it does
// (syncfs waits for every file and directory there); elsewhere the names
// are not known to last.
Outcome flushWholeFileSystem(const SaveTarget& target)
{
#if defined(GLISK_HAVE_SYNCFS)
    int file = descriptor(target.file);
    if (file < 0)
        file = retryInterrupted([&] {
            return openat(descriptor(target.directory), target.name.c_str(),
                          O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        });
    if (file < 0)
        return failedBySystem();
    const int flushed = syncfs(file);
    const Outcome outcome = doneOrFailed(flushed == 0);
    if (file != descriptor(target.file))
        close(file);
    return outcome;
#else
    (void)target;
    return {Step::failed,
            "its directory can be searched but not read, and its names "
            "cannot be flushed"};
#endif
}

Outcome flushDirectory(const SaveTarget& target)
{
    const int directory = descriptor(target.directory);
#if defined(__APPLE__)
    if (retryInterrupted([&] { return fcntl(directory, F_FULLFSYNC); }) == 0)
        return {};
#endif
    if (retryInterrupted([&] { return fsync(directory); }) == 0)
        return {};
    if (errno == EBADF)
        return flushWholeFileSystem(target);
    // File systems that cannot flush a directory say so; the rename stands
    // all the same. Any other answer (a file system turned read-only by an
    // error, a failing disk) means the rename may not last.
    if (errno == EINVAL || errno == ENOTSUP)
        return {};
    return failedBySystem();
}

// Swaps two names in one directory in one step; -1 with ENOSYS where the
// system has no such call.
int swapNames(int directory, const char* one, const char* other)
{
#if defined(__linux__) && defined(SYS_renameat2)
    constexpr unsigned exchange = 1u << 1;  // RENAME_EXCHANGE
    return static_cast<int>(
        syscall(SYS_renameat2, directory, one, directory, other, exchange));
#elif defined(__APPLE__) && defined(RENAME_SWAP)
    return renameatx_np(directory, one, directory, other, RENAME_SWAP);
#else
    (void)directory, (void)one, (void)other;
    errno = ENOSYS;
    return -1;
#endif
}

bool cannotSwap(int error)
{
    return error == ENOSYS || error == EINVAL || error == ENOTSUP ||
           error == EOPNOTSUPP;
}

// After a rename or swap that answered an error that may come after its
// work (interrupted; the temporary name gone): whether the new file has the
// name now. The temporary name is then gone, or holds the old file.
bool putAfterAll(const SaveTarget& target, const char* beside)
{
    const int directory = descriptor(target.directory);
    const int error = errno;
    const auto isOld = [&](const struct stat& status) {
        return target.found == Found::present && isFile(status, target.identity);
    };
    struct stat now {};
    struct stat there {};
    const bool done =
        retryInterrupted([&] {
            return fstatat(directory, target.name.c_str(), &now,
                           AT_SYMLINK_NOFOLLOW);
        }) == 0 &&
        !isOld(now) &&
        (retryInterrupted([&] {
             return fstatat(directory, beside, &there, AT_SYMLINK_NOFOLLOW);
         }) != 0 ||
         isOld(there));
    errno = error;
    return done;
}

enum class Holds { file, another, unknown };

// What the name, looked up afresh without following a link, holds: the
// file, another, or unknown where the look failed (errno says why).
Holds whatNameHolds(int directory, const char* name, const FileIdentity& file)
{
    struct stat now {};
    if (retryInterrupted([&] {
            return fstatat(directory, name, &now, AT_SYMLINK_NOFOLLOW);
        }) != 0)
        return Holds::unknown;
    return isFile(now, file) ? Holds::file : Holds::another;
}

// Gives the new file the user's own temporary name; where that is taken,
// what a killed save of the user's left there is removed and the name
// taken again (one look-up, whatever the directory holds); where it is
// still taken (another save of the user's runs, or another user claimed
// it), a random name, after what killed saves left under such names is
// removed. take(name) answers whether it took the name, errno why not.
template <typename Take>
bool takeNameBeside(const SaveTarget& target, std::string& name, Take take)
{
    const int directory = descriptor(target.directory);
    const auto user = static_cast<uid_t>(target.user);
    name = usersBesideName(target.name, user);
    if (take(name) ||
        (errno == EEXIST && clearUsersName(directory, target.name, user) &&
         take(name)))
        return true;
    for (int attempt = 0; attempt < temporaryNamesToTry; ++attempt) {
        if (errno != EEXIST)
            return false;
        if (attempt == 0)
            removeLeftovers(directory, target.name, user);
        name = newBesideName(target.name);
        if (take(name))
            return true;
    }
    return false;
}

// A named new file, marked as a running save's.
int createNamed(const SaveTarget& target, std::string& temporary, mode_t mode)
{
    int file = -1;
    if (!takeNameBeside(target, temporary, [&](const std::string& name) {
            file = retryInterrupted([&] {
                return openat(descriptor(target.directory), name.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW |
                                  O_CLOEXEC,
                              mode);
            });
            return file >= 0;
        }))
        return -1;
    return file;
}

// Why no new file could be made beside the target: only a directory that
// refuses this user new names calls for the old file to be rewritten in
// place; a passing cause (no space, no inodes, no quota, no descriptors)
// fails the save, the old file left as it was.
Outcome noNewFile()
{
    return failedBySystem(errno == EACCES || errno == EPERM ? Step::notPossible
                                                            : Step::failed);
}

// Calls a rename or swap again while it is interrupted, unless done(), asked
// then, says that it did its work all the same.
template <typename Call, typename Done>
bool retryUnlessDone(Call call, Done done)
{
    for (;;) {
        if (call() == 0)
            return true;
        if (errno != EINTR)
            return false;
        if (done())
            return true;
    }
}

}  // namespace

FileHandle createBeside(const SaveTarget& target, bool asNew,
                        std::string& temporary, Outcome& failed)
{
    // A new file gets the mode that the umask leaves of 0666, as any file
    // the user makes; the replacement of an old one gets that one's mode,
    // at once where no one can open it meanwhile.
    const bool replacement = target.found == Found::present && !asNew;
    const mode_t mode = replacement ? 0600 : 0666;
    temporary.clear();
#if defined(O_TMPFILE)
    if (unnamedFilesWork) {
        const int file = retryInterrupted([&] {
            return openat(descriptor(target.directory), ".",
                          O_WRONLY | O_TMPFILE | O_CLOEXEC,
                          replacement ? target.mode & 0777 : mode);
        });
        if (file >= 0) {
            markRunning(file);
            return file;
        }
        // A file system without unnamed files, or a kernel older than them.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL &&
            errno != ENOENT) {
            failed = noNewFile();
            return noFile;
        }
    }
#endif
    const int file = createNamed(target, temporary, mode);
    if (file < 0) {
        failed = noNewFile();
        return noFile;
    }
    markRunning(file);
    return file;
}

// The lock that marks the file as a running save's lasts while it is
// open: it is closed only once the save is proven, and then its close can
// still undo the save.
Outcome closeWritten(SaveTarget& target, FileHandle temporary)
{
    target.runningMark = temporary;
    return {};
}

Outcome closeKept(SaveTarget& target)
{
    const FileHandle kept = std::exchange(target.runningMark, noFile);
    return kept == noFile ? Outcome{} : closeFile(kept);
}

Outcome nameBeside(const SaveTarget& target, FileHandle temporary,
                   std::string& name)
{
    if (!name.empty())
        return {};
    const int directory = descriptor(target.directory);
    // Linking the file's own entry in /proc names it without any rights
    // beyond writing the directory.
    const std::string self =
        "/proc/self/fd/" + std::to_string(descriptor(temporary));
    if (takeNameBeside(target, name, [&](const std::string& beside) {
            return retryInterrupted([&] {
                       return linkat(AT_FDCWD, self.c_str(), directory,
                                     beside.c_str(), AT_SYMLINK_FOLLOW);
                   }) == 0;
        }))
        return {};
    const Outcome failed = failedBySystem();
    name.clear();
    if (errno == ENOENT || errno == ENOTDIR)
        unnamedFilesWork = false;
    return {unnamedFilesWork ? Step::failed : Step::notPossible, failed.cause};
}

Outcome copyAttributes(const SaveTarget& target, FileHandle temporary,
                       bool asNew, FileIdentity& written)
{
    const int file = descriptor(temporary);
    struct stat made {};
    if (retryInterrupted([&] { return fstat(file, &made); }) != 0)
        return failedBySystem();
    written = identityOf(made);
    if (target.found != Found::present || asNew)
        return {};
    const auto owner = static_cast<uid_t>(target.ownerNumber);
    const auto group = static_cast<gid_t>(target.group);
    const bool chown = made.st_uid != owner || made.st_gid != group;
    if (chown &&
        retryInterrupted([&] { return fchown(file, owner, group); }) != 0)
        return failedBySystem(Step::notPossible);
    // A change of owner takes away the set-user and set-group bits.
    if ((chown || (made.st_mode & 07777) != target.mode) &&
        retryInterrupted([&] { return fchmod(file, target.mode); }) != 0)
        return failedBySystem();
    // After the mode: an access list sets the group's bits as its mask.
    if (copyExtendedAttributes(descriptor(target.file), file))
        return {};
    return failedBySystem(Step::notPossible);
}

Outcome putInPlace(const SaveTarget& target, const std::string& temporary,
                   bool, bool onlyBySwap, bool& swapped)
{
    const int directory = descriptor(target.directory);
    const char* name = target.name.c_str();
    const char* beside = temporary.c_str();
    // An interrupted call may have done its work: calling again would undo
    // a swap.
    const auto newInPlace = [&] { return putAfterAll(target, beside); };
    const bool present = target.found == Found::present;
    swapped = present &&
              retryUnlessDone(
                  [&] { return swapNames(directory, beside, name); },
                  newInPlace);
    int error = swapped ? 0 : errno;
    const bool renaming =
        !present || (!swapped && cannotSwap(error) && !onlyBySwap);
    if (renaming) {
        error = 0;
        if (!retryUnlessDone(
                [&] { return renameat(directory, beside, directory, name); },
                newInPlace) &&
            !(errno == ENOENT && putAfterAll(target, beside)))
            error = errno;
    }
    if (error == 0)
        return {};
    removeBeside(target, temporary);
    // Another device or a mount point, or a sticky directory; or no swap
    // where only a swap keeps the old file.
    const bool refused = error == EXDEV || error == EBUSY || error == EPERM ||
                         error == EACCES || (!renaming && cannotSwap(error));
    return {refused ? Step::notPossible : Step::failed, std::strerror(error)};
}

Outcome checkName(const SaveTarget& target, const FileIdentity& written)
{
    switch (whatNameHolds(descriptor(target.directory), target.name.c_str(),
                          written)) {
    case Holds::file:
        return {};
    case Holds::another:
        return {Step::nameChanged, nameChangedDuringTheSave};
    case Holds::unknown:
        break;
    }
    return failedBySystem();
}

Outcome flushNames(const SaveTarget& target)
{
    return flushDirectory(target);
}

Outcome swapBack(const SaveTarget& target, const std::string& temporary)
{
    const int directory = descriptor(target.directory);
    const char* beside = temporary.c_str();
    const char* name = target.name.c_str();
    return doneOrFailed(
        retryUnlessDone([&] { return swapNames(directory, beside, name); },
                        [&] { return !putAfterAll(target, beside); }));
}

bool keepOldBeside(const SaveTarget& target, const std::string& temporary,
                   std::string& kept)
{
    const int directory = descriptor(target.directory);
    // A second link first: the file has a name at every moment, and no
    // name of anyone else's is replaced.
    for (int attempt = 0; attempt < temporaryNamesToTry; ++attempt) {
        kept = target.name + keptMark + randomName();
        if (retryInterrupted([&] {
                return linkat(directory, temporary.c_str(), directory,
                              kept.c_str(), 0);
            }) == 0) {
            removeName(directory, temporary);
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    kept.clear();
    return false;
}

void removeBeside(const SaveTarget& target, const std::string& temporary)
{
    if (!temporary.empty())
        removeName(descriptor(target.directory), temporary);
}

void removeNew(const SaveTarget& target)
{
    removeName(descriptor(target.directory), target.name);
}

FileHandle openPlaced(const SaveTarget& target, const FileIdentity& written)
{
    const int file = retryInterrupted([&] {
        return openat(descriptor(target.directory), target.name.c_str(),
                      O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    });
    struct stat opened {};
    if (file >= 0 &&
        retryInterrupted([&] { return fstat(file, &opened); }) == 0 &&
        isFile(opened, written))
        return file;
    if (file >= 0)
        close(file);
    return noFile;
}
