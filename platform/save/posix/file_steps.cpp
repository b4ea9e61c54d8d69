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
#include "file_walk.h"
#include "retry.h"
#include "temporary_files.h"
#include "temporary_name.h"

namespace {

int descriptor(FileHandle handle)
{
    return static_cast<int>(handle);
}

}  // namespace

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

SaveTarget findSaveTarget(const std::string& name)
{
    SaveTarget target;
    struct stat found {};
    const int directory = walkTo(name, target.name, found, target.refusal);
    if (directory < 0) {
        if (target.refusal.empty())
            target.refusal = systemFailure();
        return target;
    }
    target.directory = directory;
    clearUsersName(directory, target.name);
    if (found.st_mode == 0) {
        target.found = Found::absent;
        return target;
    }
    // Only a regular file that this process may write is saved over:
    // opening it for writing asks the system; not following a link that
    // took its place meanwhile, and not blocking on a FIFO. Nothing else
    // (a device) is opened at all.
    if (!S_ISREG(found.st_mode)) {
        target.refusal = "not a regular file";
        return target;
    }
    int file = retryInterrupted([&] {
        return openat(directory, target.name.c_str(),
                      O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    });
    if (file < 0 && errno == EACCES) {
        target.readable = false;
        file = retryInterrupted([&] {
            return openat(directory, target.name.c_str(),
                          O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        });
    }
    if (file < 0) {
        target.refusal = systemFailure();
        return target;
    }
    target.file = file;
    struct stat opened {};
    if (retryInterrupted([&] { return fstat(file, &opened); }) != 0) {
        target.refusal = systemFailure();
        return target;
    }
    if (!S_ISREG(opened.st_mode)) {
        target.refusal = "not a regular file";
        return target;
    }
    // Read-only for everyone is read-only for root too.
    if ((opened.st_mode & 0222) == 0) {
        target.refusal = "read-only for everyone";
        return target;
    }
    target.found = Found::present;
    target.owner = opened.st_uid;
    target.group = opened.st_gid;
    target.mode = opened.st_mode & 07777;
    target.replaceable = opened.st_nlink == 1;
    // Where others may write, another link to the file, or the file itself
    // (neither the user's nor root's), may be theirs: a name they could have
    // made is only replaced, by a file of the user's own where it was
    // another's.
    if (opened.st_nlink == 1 && opened.st_uid == theUser())
        return target;
    struct stat folder {};
    if (retryInterrupted([&] { return fstat(directory, &folder); }) != 0) {
        target.found = Found::refused;
        target.refusal = systemFailure();
        return target;
    }
    const bool anotherUsers = opened.st_uid != theUser() && opened.st_uid != 0;
    if ((opened.st_nlink > 1 || anotherUsers) &&
        othersMayWrite(directory, folder)) {
        target.replaceable = true;
        target.rewritable = false;
        target.replacedAsNew = opened.st_uid != theUser();
    }
    return target;
}

void closeSaveTarget(SaveTarget& target)
{
    if (target.file != noFile)
        close(descriptor(target.file));
    if (target.directory != noFile)
        close(descriptor(target.directory));
    target.file = noFile;
    target.directory = noFile;
}

FileHandle openForRewrite(const SaveTarget& target)
{
    return target.file;
}

void closeForRewrite(const SaveTarget&, FileHandle) {}

bool writeWhole(FileHandle handle, const std::string& content)
{
    const int file = descriptor(handle);
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t written = retryInterrupted([&] {
            return pwrite(file, content.data() + done, content.size() - done,
                          static_cast<off_t>(done));
        });
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

bool readWhole(FileHandle handle, std::string& content, std::size_t atMost)
{
    const int file = descriptor(handle);
    char buffer[4096];
    for (;;) {
        const ssize_t got = retryInterrupted([&] {
            return pread(file, buffer, sizeof buffer,
                         static_cast<off_t>(content.size()));
        });
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (content.size() + static_cast<std::size_t>(got) > atMost) {
            errno = EFBIG;
            return false;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

bool cutTo(FileHandle handle, std::size_t length)
{
    const int file = descriptor(handle);
    if (retryInterrupted([&] {
            return ftruncate(file, static_cast<off_t>(length));
        }) == 0)
        return true;
    // A cut that failed where the file has that length already changed
    // nothing that matters.
    struct stat status {};
    return retryInterrupted([&] { return fstat(file, &status); }) == 0 &&
           status.st_size == static_cast<off_t>(length);
}

bool flushToDisk(FileHandle handle)
{
    const int file = descriptor(handle);
#if defined(__APPLE__)
    // fsync on macOS leaves the data in the drive's cache.
    if (retryInterrupted([&] { return fcntl(file, F_FULLFSYNC); }) == 0)
        return true;
    if (errno != ENOTSUP && errno != EINVAL && errno != ENOTTY)
        return false;
#endif
    return retryInterrupted([&] { return fsync(file); }) == 0;
}

bool reserveRoom(FileHandle handle, std::size_t oldLength, std::size_t length)
{
    if (length <= oldLength)
        return true;
    const int file = descriptor(handle);
#if defined(GLISK_HAVE_FALLOCATE)
    if (retryInterrupted([&] {
            return fallocate(file, FALLOC_FL_KEEP_SIZE, 0,
                             static_cast<off_t>(length));
        }) == 0)
        return true;
    return errno != ENOSPC && errno != EDQUOT && errno != EFBIG;
#elif defined(__APPLE__)
    // Room past the file's end, which its length does not take in.
    fstore_t room{F_ALLOCATEALL, F_PEOFPOSMODE, 0,
                  static_cast<off_t>(length - oldLength), 0};
    if (retryInterrupted([&] { return fcntl(file, F_PREALLOCATE, &room); }) !=
        -1)
        return true;
    return errno != ENOSPC && errno != EDQUOT && errno != EFBIG;
#else
    // The BSDs' posix_fallocate would lengthen the file: the rewrite goes
    // on without the room made sure of.
    (void)file;
    return true;
#endif
}

bool closeFile(FileHandle handle)
{
    // An interrupted close has closed the file, whose data is flushed.
    return close(descriptor(handle)) == 0 || errno == EINTR;
}
