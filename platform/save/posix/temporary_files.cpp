#include "temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "file_identity.h"
#include "file_walk.h"
#include "random_name.h"
#include "retry.h"
#include "temporary_name.h"

namespace {

std::string hostName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "host";
    return name;
}

// Folders may be shared between machines, whose process numbers differ.
std::string temporaryPrefix(const std::string& base)
{
    static const std::string host = hostName();
    return ::temporaryPrefix(base, host);
}

}  // namespace

std::string usersBesideName(const std::string& base, uid_t user)
{
    return usersTemporaryName(temporaryPrefix(base), user);
}

std::string newBesideName(const std::string& base)
{
    return temporaryName(temporaryPrefix(base),
                         static_cast<unsigned long>(getpid()), randomName());
}

void markRunning(int file)
{
    // Where the system keeps no such locks, a running save's file may be
    // taken for a leftover: that save then fails, and says so.
    retryInterrupted([&] { return flock(file, LOCK_EX | LOCK_NB); });
}

bool clearUsersName(int directory, const std::string& base, uid_t user)
{
    const std::string name = usersBesideName(base, user);
    const auto openFor = [&](int access) {
        return retryInterrupted([&] {
            return openat(directory, name.c_str(),
                          access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        });
    };
    // A replacement has the old file's mode, which may be write-only.
    int file = openFor(O_RDONLY);
    if (file < 0 && errno == EACCES)
        file = openFor(O_WRONLY);
    if (file < 0) {
        errno = EEXIST;  // the name's, still taken
        return false;
    }
    struct stat status {};
    const bool left =
        retryInterrupted([&] { return fstat(file, &status); }) == 0 &&
        S_ISREG(status.st_mode) && status.st_nlink == 1 &&
        status.st_uid == user &&
        retryInterrupted([&] { return flock(file, LOCK_EX | LOCK_NB); }) == 0;
    if (left)
        removeName(directory, name);
    close(file);
    errno = EEXIST;
    return left;
}

void removeLeftovers(int directory, const std::string& base, uid_t user)
{
    const int listed = dup(directory);
    DIR* folder = listed >= 0 ? fdopendir(listed) : nullptr;
    if (folder == nullptr) {
        if (listed >= 0)
            close(listed);
        return;
    }
    const std::string prefix = temporaryPrefix(base);
    // A killed save's old entry, kept under a temporary name, is a second
    // link to the file itself; any other name with more than one link may
    // be another user's link to one of this user's files.
    struct stat file {};
    const bool fileFound = retryInterrupted([&] {
        return fstatat(directory, base.c_str(), &file, AT_SYMLINK_NOFOLLOW);
    }) == 0;
    const auto isTheFile = [&](const struct stat& status) {
        return fileFound && isFile(status, identityOf(file));
    };
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        const unsigned long owner = temporaryOwner(name, prefix);
        struct stat status {};
        if (owner > 0 &&
            retryInterrupted([&] {
                return fstatat(directory, name.c_str(), &status,
                               AT_SYMLINK_NOFOLLOW);
            }) == 0 &&
            S_ISREG(status.st_mode) &&
            (status.st_nlink == 1 || isTheFile(status)) &&
            status.st_uid == user &&
            kill(static_cast<pid_t>(owner), 0) != 0 && errno == ESRCH)
            stale.push_back(name);
    }
    closedir(folder);
    for (const auto& name : stale)
        removeName(directory, name);
}

void removeName(int directory, const std::string& name)
{
    const int cause = errno;  // of the failure this cleans up after
    for (int attempt = 0; attempt < 2; ++attempt)
        if (retryInterrupted([&] {
                return unlinkat(directory, name.c_str(), 0);
            }) == 0 ||
            errno == ENOENT)
            break;
    errno = cause;
}
