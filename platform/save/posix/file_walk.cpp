#include "file_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

#include "file_steps.h"
#include "retry.h"

namespace {

// As many as Linux follows in one name.
constexpr int linksFollowedAtMost = 40;

std::deque<std::string> partsOf(const std::string& path)
{
    std::deque<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string::npos ? path.size() : slash;
        if (end > start && path.compare(start, end - start, ".") != 0)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// A directory opened to be looked in; one the user may search but not read
// is opened for searching alone, where the system can.
int openDirectory(int from, const char* name)
{
    int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const int opened = retryInterrupted([&] { return openat(from, name, flags); });
#if defined(O_SEARCH)
    flags = O_SEARCH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#elif defined(O_PATH)
    flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif
    if (opened >= 0 || errno != EACCES)
        return opened;
    return retryInterrupted([&] { return openat(from, name, flags); });
}

bool readLinkAt(int directory, const std::string& name, std::string& target)
{
    target.assign(256, '\0');
    for (;;) {
        const ssize_t length = readlinkat(directory, name.c_str(),
                                          target.data(), target.size());
        if (length < 0)
            return false;
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return true;
        }
        target.resize(target.size() * 2);
    }
}

}  // namespace

bool othersMayWrite(const struct stat& status, uid_t user)
{
    return (status.st_uid != user && status.st_uid != 0) ||
           (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

namespace {

// Puts the parts of the link's target in front of the parts still to walk,
// where the link may be followed; a target from the root starts again
// there. Answers 0, or the error the walk is refused with.
int followLink(int& directory, const std::string& link, uid_t user,
               std::deque<std::string>& parts, int& linksFollowed,
               bool& sharedLink)
{
    // In a directory others may write, sticky or not, any of them could
    // have put a link under this name, or moved one here (the user's own or
    // root's among them): a link's owner says who made it, not who put it
    // here. No link is followed there at all.
    struct stat folder {};
    if (retryInterrupted([&] { return fstat(directory, &folder); }) != 0)
        return errno;
    if (othersMayWrite(folder, user)) {
        sharedLink = true;
        return EACCES;
    }
    std::string target;
    if (++linksFollowed > linksFollowedAtMost)
        return ELOOP;
    if (!readLinkAt(directory, link, target))
        return errno;
    if (target.empty())
        return ENOENT;
    auto targetParts = partsOf(target);
    parts.insert(parts.begin(), targetParts.begin(), targetParts.end());
    if (target.front() == '/') {
        close(directory);
        directory = openDirectory(AT_FDCWD, "/");
        if (directory < 0)
            return errno;
    }
    return 0;
}

}  // namespace

int walkTo(const std::string& path, uid_t user, std::string& last,
           struct stat& status, bool& sharedLink)
{
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    int directory = openDirectory(AT_FDCWD, path.front() == '/' ? "/" : ".");
    std::deque<std::string> parts = partsOf(path);
    int linksFollowed = 0;
    const auto refuse = [&](int error) {
        if (directory >= 0)
            close(directory);
        errno = error;
        return -1;
    };
    while (directory >= 0 && !parts.empty()) {
        const std::string part = parts.front();
        parts.pop_front();
        if (retryInterrupted([&] {
                return fstatat(directory, part.c_str(), &status,
                               AT_SYMLINK_NOFOLLOW);
            }) != 0) {
            if (errno != ENOENT || !parts.empty())
                return refuse(errno);
            status = {};  // a new file
            last = part;
            return directory;
        }
        if (S_ISLNK(status.st_mode)) {
            if (const int error = followLink(directory, part, user, parts,
                                             linksFollowed, sharedLink))
                return refuse(error);
            continue;
        }
        if (parts.empty()) {
            last = part;
            return directory;
        }
        const int next = openDirectory(directory, part.c_str());
        close(directory);
        directory = next;
    }
    return refuse(directory < 0 ? errno : EISDIR);
}

