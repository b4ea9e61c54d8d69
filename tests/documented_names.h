// The save's temporary names as the README tells users they look, written
// out here rather than taken from the product, so that a change to the
// names the product makes fails a test: ".level.dat.glisk-save-", the
// machine and a dash where the system names one, then "user" and the
// user's number, or the process's number, a dash and a random part.
#pragma once

#include <string>

inline std::string documentedPrefix(const std::string& file,
                                    const std::string& machine)
{
    return "." + file + ".glisk-save-" + (machine.empty() ? "" : machine + "-");
}

inline std::string documentedUsersName(const std::string& file,
                                       const std::string& machine,
                                       unsigned long user)
{
    return documentedPrefix(file, machine) + "user" + std::to_string(user);
}

inline std::string documentedProcessName(const std::string& file,
                                         const std::string& machine,
                                         unsigned long process,
                                         const std::string& random)
{
    return documentedPrefix(file, machine) + std::to_string(process) + "-" +
           random;
}
