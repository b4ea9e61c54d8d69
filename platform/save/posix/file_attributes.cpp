// Linux (system.posix_acl_access holds the access list) and macOS have
// the *xattr calls, macOS's with an extra position and options; FreeBSD
// and NetBSD have extattr_* by name space. Which is there is found when
// the program is built. Access lists kept outside extended attributes (on
// macOS and the BSDs) are not carried over.
#include "file_attributes.h"

#include <sys/types.h>
#if defined(GLISK_HAVE_XATTR)
#include <sys/xattr.h>
#elif defined(GLISK_HAVE_EXTATTR)
#include <sys/extattr.h>
#endif

#include <cerrno>
#include <string>
#include <vector>

#if defined(GLISK_HAVE_XATTR) || defined(GLISK_HAVE_EXTATTR)

namespace {

// Fills a buffer from a call that says how much it needs when given none;
// a size that grew between the two calls is asked again.
template <typename Call>
bool readSized(std::vector<char>& buffer, Call call)
{
    for (;;) {
        const auto needed = call(nullptr, 0);
        if (needed < 0)
            return false;
        buffer.resize(static_cast<std::size_t>(needed));
        if (needed == 0)
            return true;
        const auto got = call(buffer.data(), buffer.size());
        if (got >= 0) {
            buffer.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}

bool noneHere()
{
    return errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS;
}

}  // namespace

#endif

#if defined(GLISK_HAVE_XATTR)

bool copyExtendedAttributes(int from, int to)
{
#if defined(__APPLE__)
    const auto list = [&](char* names, std::size_t size) {
        return flistxattr(from, names, size, 0);
    };
    const auto get = [&](const char* name, void* value, std::size_t size) {
        return fgetxattr(from, name, value, size, 0, 0);
    };
    const auto set = [&](const char* name, const void* value, std::size_t size) {
        return fsetxattr(to, name, value, size, 0, 0);
    };
#else
    const auto list = [&](char* names, std::size_t size) {
        return flistxattr(from, names, size);
    };
    const auto get = [&](const char* name, void* value, std::size_t size) {
        return fgetxattr(from, name, value, size);
    };
    const auto set = [&](const char* name, const void* value, std::size_t size) {
        return fsetxattr(to, name, value, size, 0);
    };
#endif
    std::vector<char> names;
    if (!readSized(names, list))
        return noneHere();
    // The names follow one another, each ended by a zero byte.
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(names.data() + at);
        at += name.size() + 1;
        std::vector<char> value;
        if (!readSized(value, [&](char* bytes, std::size_t size) {
                return get(name.c_str(), bytes, size);
            }) ||
            set(name.c_str(), value.data(), value.size()) != 0)
            return false;
    }
    return true;
}

#elif defined(GLISK_HAVE_EXTATTR)

bool copyExtendedAttributes(int from, int to)
{
    for (const int space : {EXTATTR_NAMESPACE_USER, EXTATTR_NAMESPACE_SYSTEM}) {
        std::vector<char> names;
        if (!readSized(names, [&](char* bytes, std::size_t size) {
                return extattr_list_fd(from, space, bytes, size);
            })) {
            // Only the superuser may read the system's name space.
            if (space == EXTATTR_NAMESPACE_SYSTEM && errno == EPERM)
                continue;
            if (noneHere())
                continue;
            return false;
        }
        // Each name comes after a byte that gives its length.
        for (std::size_t at = 0; at < names.size();) {
            const auto length = static_cast<unsigned char>(names[at]);
            const std::string name(names.data() + at + 1, length);
            at += 1 + length;
            std::vector<char> value;
            if (!readSized(value, [&](char* bytes, std::size_t size) {
                    return extattr_get_fd(from, space, name.c_str(), bytes,
                                          size);
                }) ||
                extattr_set_fd(to, space, name.c_str(), value.data(),
                               value.size()) < 0)
                return false;
        }
    }
    return true;
}

#else

bool copyExtendedAttributes(int, int)
{
    return true;
}

#endif
