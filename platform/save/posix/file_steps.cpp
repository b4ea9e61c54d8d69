// The save's steps on POSIX systems.
//
// Every step works from the directory that the name was followed to, held
// open, never from a path built again: no name can be swapped under the
// save between its steps.

// fallocate is declared only to programs that ask for GNU's calls.
#if defined(GLISK_HAVE_FALLOCATE) && !defined(_GNU_SOURCE)
#define _GNU_SOURCE
#endif
#include "file.h"
#include "file_steps.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "file_attributes.h"
#include "file_identity.h"
#include "file_walk.h"
#include "retry.h"
#include "temporary_files.h"
#include "temporary_name.h"

std::string systemFailure()
{
    return std::strerror(errno);
}

void prepareFileWrites()
{
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXFSZ, &action, nullptr);
}

namespace {

SaveTarget stopped(SaveTarget& target, Found found)
{
    target.found = found;
    if (found == Found::unreachable)
        target.cause = systemFailure();
    return target;
}

// The regular file found at the name, opened for writing, and for reading
// too where the user may: opening it for writing asks the system whether
// this process may write it; not following a link that took its place
// meanwhile, and not blocking on a FIFO.
int openFound(int directory, const std::string& name, bool& readable)
{
    const auto openFor = [&](int access) {
        return retryInterrupted([&] {
            return openat(directory, name.c_str(),
                          access | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        });
    };
    const int file = openFor(O_RDWR);
    readable = file >= 0 || errno != EACCES;
    return readable ? file : openFor(O_WRONLY);
}

Owner ownerOf(const struct stat& status, uid_t user)
{
    if (status.st_uid == user)
        return Owner::user;
    return status.st_uid == 0 ? Owner::system : Owner::another;
}

// The old file's facts; who may add names to its directory is asked only
// where it decides anything, for a file with other links or not the
// user's. false where that cannot be asked.
bool describeOldFile(SaveTarget& target, const struct stat& opened)
{
    target.found = Found::present;
    const auto user = static_cast<uid_t>(target.user);
    target.owner = ownerOf(opened, user);
    target.ownerNumber = opened.st_uid;
    target.group = opened.st_gid;
    target.mode = opened.st_mode & 07777;
    target.size = static_cast<unsigned long long>(opened.st_size);
    target.otherLinks = opened.st_nlink > 1;
    target.identity = identityOf(opened);
    if (!target.otherLinks && target.owner == Owner::user)
        return true;
    const int directory = descriptor(target.directory);
    struct stat folder {};
    if (retryInterrupted([&] { return fstat(directory, &folder); }) != 0)
        return false;
    target.othersMayAddNames = othersMayWrite(folder, user);
    return true;
}

}  // namespace

SaveTarget findSaveTarget(const std::string& name)
{
    SaveTarget target;
    struct stat found {};
    // The effective user, asked at each save: a process may change its
    // user between saves (a child of the tests does).
    target.user = geteuid();
    bool sharedLink = false;
    const int directory = walkTo(name, static_cast<uid_t>(target.user),
                                 target.name, found, sharedLink);
    if (directory < 0)
        return stopped(target, sharedLink ? Found::linkInSharedDirectory
                                          : Found::unreachable);
    target.directory = directory;
    if (found.st_mode == 0) {
        target.found = Found::absent;
        return target;
    }
    // Nothing but a regular file (not a device) is opened at all.
    if (!S_ISREG(found.st_mode))
        return stopped(target, Found::notRegularFile);
    const int file = openFound(directory, target.name, target.readable);
    if (file < 0)
        return stopped(target, Found::unreachable);
    target.file = file;
    struct stat opened {};
    if (retryInterrupted([&] { return fstat(file, &opened); }) != 0)
        return stopped(target, Found::unreachable);
    if (!S_ISREG(opened.st_mode))
        return stopped(target, Found::notRegularFile);
    // Read-only for everyone is read-only for root too.
    if ((opened.st_mode & 0222) == 0)
        return stopped(target, Found::readOnlyForEveryone);
    if (!describeOldFile(target, opened))
        return stopped(target, Found::unreachable);
    return target;
}

void closeSaveTarget(SaveTarget& target)
{
    if (target.runningMark != noFile)
        close(descriptor(target.runningMark));
    target.runningMark = noFile;
    if (target.file != noFile)
        close(descriptor(target.file));
    if (target.directory != noFile)
        close(descriptor(target.directory));
    target.file = noFile;
    target.directory = noFile;
}

FileHandle openForRewrite(const SaveTarget& target, std::string&)
{
    return target.file;
}

void closeForRewrite(const SaveTarget&, FileHandle) {}

Outcome writeWhole(FileHandle handle, const std::string& content)
{
    const int file = descriptor(handle);
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t written = retryInterrupted([&] {
            return pwrite(file, content.data() + done, content.size() - done,
                          static_cast<off_t>(done));
        });
        if (written < 0)
            return failedBySystem();
        if (written == 0)
            return {Step::failed, std::strerror(ENOSPC)};
        done += static_cast<std::size_t>(written);
    }
    return {};
}

Outcome readWhole(FileHandle handle, std::string& content, std::size_t atMost)
{
    const int file = descriptor(handle);
    char buffer[4096];
    for (;;) {
        const ssize_t got = retryInterrupted([&] {
            return pread(file, buffer, sizeof buffer,
                         static_cast<off_t>(content.size()));
        });
        if (got < 0)
            return failedBySystem();
        if (got == 0)
            return {};
        if (content.size() + static_cast<std::size_t>(got) > atMost)
            return {Step::failed, std::strerror(EFBIG)};
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

Outcome cutTo(FileHandle handle, std::size_t length)
{
    const int file = descriptor(handle);
    if (retryInterrupted([&] {
            return ftruncate(file, static_cast<off_t>(length));
        }) == 0)
        return {};
    const Outcome failed = failedBySystem();
    // A cut that failed where the file has that length already changed
    // nothing that matters.
    struct stat status {};
    if (retryInterrupted([&] { return fstat(file, &status); }) == 0 &&
        status.st_size == static_cast<off_t>(length))
        return {};
    return failed;
}

Outcome flushToDisk(FileHandle handle)
{
    const int file = descriptor(handle);
#if defined(__APPLE__)
    // fsync on macOS leaves the data in the drive's cache.
    if (retryInterrupted([&] { return fcntl(file, F_FULLFSYNC); }) == 0)
        return {};
    if (errno != ENOTSUP && errno != EINVAL && errno != ENOTTY)
        return failedBySystem();
#endif
    return doneOrFailed(retryInterrupted([&] { return fsync(file); }) == 0);
}

Outcome reserveRoom(FileHandle handle, std::size_t oldLength,
                    std::size_t length)
{
    if (length <= oldLength)
        return {};
    const int file = descriptor(handle);
#if defined(GLISK_HAVE_FALLOCATE)
    return doneOrFailed(
        retryInterrupted([&] {
            return fallocate(file, FALLOC_FL_KEEP_SIZE, 0,
                             static_cast<off_t>(length));
        }) == 0 ||
        (errno != ENOSPC && errno != EDQUOT && errno != EFBIG));
#elif defined(__APPLE__)
    // Room past the file's end, which its length does not take in.
    fstore_t room{F_ALLOCATEALL, F_PEOFPOSMODE, 0,
                  static_cast<off_t>(length - oldLength), 0};
    return doneOrFailed(
        retryInterrupted([&] { return fcntl(file, F_PREALLOCATE, &room); }) !=
            -1 ||
        (errno != ENOSPC && errno != EDQUOT && errno != EFBIG));
#else
    // The BSDs' posix_fallocate would lengthen the file: the rewrite goes
    // on without the room made sure of.
    (void)file;
    return {};
#endif
}

Outcome closeFile(FileHandle handle)
{
    // An interrupted close has closed the file, whose data is flushed.
    return doneOrFailed(close(descriptor(handle)) == 0 || errno == EINTR);
}
