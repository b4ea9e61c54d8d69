// The steps of a save that make its new file beside the old one, on POSIX
// systems: the file itself, no one else's, its name, and the old file's
// attributes given to it.
//
// Where the system allows, the new file has no name while it is written
// (O_TMPFILE on Linux), and takes one only just before it is put in place.

// O_TMPFILE is declared only to programs that ask for GNU's calls.
#if defined(__linux__) && !defined(_GNU_SOURCE)
#define _GNU_SOURCE
#endif
#include "file_steps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "file_attributes.h"
#include "file_identity.h"
#include "retry.h"
#include "temporary_files.h"
#include "temporary_name.h"

namespace {

// Cleared once the system has shown that it cannot name an unnamed file
// (no /proc to name it through).
bool unnamedFilesWork = true;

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
