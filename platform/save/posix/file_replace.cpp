// The steps of a save that put its new file in the old one's place, on
// POSIX systems, and make that last: where the system can swap two names
// in one step (renameat2 on Linux, renameatx_np on macOS), the old file
// keeps a name until the new one's place is on the disk, so that a failed
// directory flush can be undone. The new file itself is new_file.cpp's.

// syncfs is declared only to programs that ask for GNU's calls.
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

#include "file_identity.h"
#include "random_name.h"
#include "retry.h"
#include "temporary_files.h"
#include "temporary_name.h"

namespace {

// An old level kept where a failed save could not give it its name back:
// "level.dat.kept-" and a random part, which no clean-up takes.
constexpr const char* keptMark = ".kept-";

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
