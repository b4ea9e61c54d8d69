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
#include <string>

#include "file_attributes.h"
#include "retry.h"
#include "temporary_files.h"
#include "temporary_name.h"

namespace {

int descriptor(FileHandle handle)
{
    return static_cast<int>(handle);
}

// Cleared once the system has shown that it cannot name an unnamed file
// (no /proc to name it through).
bool unnamedFilesWork = true;

bool flushDirectory(int directory)
{
#if defined(__APPLE__)
    if (retryInterrupted([&] { return fcntl(directory, F_FULLFSYNC); }) == 0)
        return true;
#endif
    if (retryInterrupted([&] { return fsync(directory); }) == 0)
        return true;
    // File systems that cannot flush a directory, and a directory opened
    // for searching alone, say so; the rename stands all the same. Any
    // other answer (a file system turned read-only by an error, a failing
    // disk) means the rename may not last.
    return errno == EINVAL || errno == ENOTSUP || errno == EBADF;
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
    struct stat old {};
    struct stat now {};
    struct stat there {};
    const bool done =
        retryInterrupted([&] {
            return fstatat(directory, target.name.c_str(), &now,
                           AT_SYMLINK_NOFOLLOW);
        }) == 0 &&
        (target.found != Found::present ||
         (retryInterrupted([&] {
              return fstat(descriptor(target.file), &old);
          }) == 0 &&
          (now.st_dev != old.st_dev || now.st_ino != old.st_ino))) &&
        (retryInterrupted([&] {
             return fstatat(directory, beside, &there, AT_SYMLINK_NOFOLLOW);
         }) != 0 ||
         (target.found == Found::present && there.st_dev == old.st_dev &&
          there.st_ino == old.st_ino));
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
    return static_cast<unsigned long long>(now.st_dev) == file.device &&
                   static_cast<unsigned long long>(now.st_ino) == file.number
               ? Holds::file
               : Holds::another;
}

// Gives the new file the user's own temporary name, or where that is taken
// (another save of the user's runs, or another user claimed it) a random
// one, after what killed saves left under such names is removed. take(name)
// answers whether it took the name, errno why not.
template <typename Take>
bool takeNameBeside(const SaveTarget& target, std::string& name, Take take)
{
    name = usersBesideName(target.name);
    for (int attempt = 0; attempt <= temporaryNamesToTry; ++attempt) {
        if (take(name))
            return true;
        if (errno != EEXIST)
            return false;
        if (attempt == 0)
            removeLeftovers(descriptor(target.directory), target.name);
        name = newBesideName(target.name);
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
    markRunning(file);
    return file;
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

FileHandle createBeside(const SaveTarget& target, std::string& temporary)
{
    // A new file gets the mode that the umask leaves of 0666, as any file
    // the user makes; the replacement of an old one gets that one's mode,
    // at once where no one can open it meanwhile.
    const bool replacement =
        target.found == Found::present && !target.replacedAsNew;
    const mode_t mode = replacement ? 0600 : 0666;
    temporary.clear();
#if defined(O_TMPFILE)
    if (unnamedFilesWork) {
        const int file = retryInterrupted([&] {
            return openat(descriptor(target.directory), ".",
                          O_WRONLY | O_TMPFILE | O_CLOEXEC,
                          replacement ? target.mode & 0777 : mode);
        });
        // A file system without unnamed files, or a kernel older than them.
        if (file >= 0 || (errno != EOPNOTSUPP && errno != EISDIR &&
                          errno != EINVAL && errno != ENOENT))
            return file;
    }
#endif
    const int file = createNamed(target, temporary, mode);
    return file >= 0 ? file : noFile;
}

Step nameBeside(const SaveTarget& target, FileHandle temporary,
                std::string& name)
{
    if (!name.empty())
        return Step::done;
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
        return Step::done;
    const int error = errno;
    name.clear();
    if (error == ENOENT || error == ENOTDIR)
        unnamedFilesWork = false;
    errno = error;
    return unnamedFilesWork ? Step::failed : Step::notPossible;
}

Step copyAttributes(const SaveTarget& target, FileHandle temporary,
                    FileIdentity& written)
{
    const int file = descriptor(temporary);
    struct stat made {};
    if (retryInterrupted([&] { return fstat(file, &made); }) != 0)
        return Step::failed;
    written = {static_cast<unsigned long long>(made.st_dev),
               static_cast<unsigned long long>(made.st_ino)};
    if (target.found != Found::present || target.replacedAsNew)
        return Step::done;
    const auto owner = static_cast<uid_t>(target.owner);
    const auto group = static_cast<gid_t>(target.group);
    const bool chown = made.st_uid != owner || made.st_gid != group;
    if (chown &&
        retryInterrupted([&] { return fchown(file, owner, group); }) != 0)
        return Step::notPossible;
    // A change of owner takes away the set-user and set-group bits.
    if ((chown || (made.st_mode & 07777) != target.mode) &&
        retryInterrupted([&] { return fchmod(file, target.mode); }) != 0)
        return Step::failed;
    // After the mode: an access list sets the group's bits as its mask.
    return copyExtendedAttributes(descriptor(target.file), file)
               ? Step::done
               : Step::notPossible;
}

Step putInPlace(const SaveTarget& target, const std::string& temporary,
                const FileIdentity& written)
{
    const int directory = descriptor(target.directory);
    const char* name = target.name.c_str();
    const char* beside = temporary.c_str();
    // An interrupted call may have done its work: calling again would undo
    // a swap.
    const auto newInPlace = [&] { return putAfterAll(target, beside); };
    const auto swap = [&] { return swapNames(directory, beside, name); };
    const bool present = target.found == Found::present;
    bool swapped = false;
    int error = 0;
    if (present) {
        swapped = retryUnlessDone(swap, newInPlace);
        error = swapped ? 0 : errno;
    }
    if (!swapped && (!present || cannotSwap(error))) {
        error = 0;
        if (!retryUnlessDone(
                [&] { return renameat(directory, beside, directory, name); },
                newInPlace)) {
            error = errno;
            if (error == ENOENT && putAfterAll(target, beside))
                error = 0;
        }
    }
    if (error != 0) {
        removeBeside(target, temporary);
        // Another device or a mount point, or a sticky directory.
        const bool refused = error == EXDEV || error == EBUSY ||
                             error == EPERM || error == EACCES;
        errno = error;
        return refused ? Step::notPossible : Step::failed;
    }
    // Where others may write the directory, they may have put a name of
    // theirs under the temporary one before it was put in place: what took
    // the target's name is not the file written. A swap is undone, so that
    // the old file has its name again; nothing else is touched. A look
    // that fails proves nothing: as a failed flush, the step is undone.
    const Holds holds = whatNameHolds(directory, name, written);
    if (holds == Holds::another) {
        if (swapped)
            retryUnlessDone(swap, [&] { return !newInPlace(); });
        return Step::nameChanged;
    }
    if (holds == Holds::unknown || !flushDirectory(directory)) {
        error = errno;
        // The new name may not last: the old file's entry is put back;
        // where it could not be kept (no swap), the save puts the old level
        // back into the new file.
        if (swapped) {
            // Where the swap back fails, the old file keeps the temporary
            // name, for the next save to remove, while the save puts its
            // level back into the new file.
            if (!retryUnlessDone(swap, [&] { return !newInPlace(); })) {
                errno = error;
                return Step::notLasting;
            }
            removeBeside(target, temporary);
        } else if (!present) {
            removeName(directory, name);
        } else {
            errno = error;
            return Step::notLasting;
        }
        flushDirectory(directory);
        errno = error;
        return Step::failed;
    }
    // The old file, now under the temporary name.
    if (swapped)
        removeBeside(target, temporary);
    return Step::done;
}

void removeBeside(const SaveTarget& target, const std::string& temporary)
{
    if (!temporary.empty())
        removeName(descriptor(target.directory), temporary);
}

bool readIdentity(FileHandle file, FileIdentity& identity)
{
    struct stat status {};
    if (retryInterrupted([&] { return fstat(descriptor(file), &status); }) != 0)
        return false;
    identity = {static_cast<unsigned long long>(status.st_dev),
                static_cast<unsigned long long>(status.st_ino)};
    return true;
}

FileHandle openPlaced(const SaveTarget& target)
{
    return retryInterrupted([&] {
        return openat(descriptor(target.directory), target.name.c_str(),
                      O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    });
}
