// The names a save's temporary files take, the same on every platform:
// ".level.dat.glisk-save-", the machine where the system shares folders
// between machines, then either the user's own part, the same for each of
// the user's saves there (".level.dat.glisk-save-host-user1000"), so that
// the next save finds by name what a killed one left; or, where that name
// is taken, the process that made it and a random part no one can guess
// (".level.dat.glisk-save-host-1234-9f3a..."). One of those of this user's
// whose process is gone was left by a save that was killed.
#pragma once

#include <cstdlib>
#include <string>

constexpr const char* temporaryMark = ".glisk-save-";
// Names tried before a save gives up making its temporary file.
constexpr int temporaryNamesToTry = 16;

// What every temporary name of a file's saves starts with, up to the
// process; an empty machine is left out.
inline std::string temporaryPrefix(const std::string& base,
                                   const std::string& machine)
{
    return "." + base + temporaryMark + (machine.empty() ? "" : machine + "-");
}

inline std::string temporaryName(const std::string& prefix,
                                 unsigned long process,
                                 const std::string& random)
{
    return prefix + std::to_string(process) + "-" + random;
}

inline std::string usersTemporaryName(const std::string& prefix,
                                      unsigned long user)
{
    return prefix + "user" + std::to_string(user);
}

// The process that made a temporary name with this prefix; 0 for a name
// that is not one.
inline unsigned long temporaryOwner(const std::string& name,
                                    const std::string& prefix)
{
    if (name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    const char* digits = name.c_str() + prefix.size();
    if (*digits < '0' || *digits > '9')
        return 0;
    char* end = nullptr;
    const unsigned long process = std::strtoul(digits, &end, 10);
    return *end == '-' ? process : 0;
}
