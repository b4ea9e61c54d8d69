// The save's temporary files on Windows: their names, and what killed
// saves left.

// rand_s, the system's random source, is declared only on request.
#define _CRT_RAND_S
#include <stdlib.h>

#include "temporary_files.h"

#include "file_steps.h"
#include "paths.h"
#include "temporary_name.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The path every temporary name of the target's saves starts with; no
// machine in it, as a process number is looked up on this one.
std::wstring temporaryPrefix(const std::wstring& target)
{
    return directoryOf(target) + L"\\" +
           wide(::temporaryPrefix(narrow(baseNameOf(target)), ""));
}

bool processIsGone(DWORD id)
{
    const HANDLE process =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (process == nullptr)
        return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool ended =
        GetExitCodeProcess(process, &code) != 0 && code != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
}

std::wstring randomPart()
{
    static constexpr wchar_t digits[] = L"0123456789abcdef";
    std::wstring part;
    for (int word = 0; word < 2; ++word) {
        unsigned int value = 0;
        if (rand_s(&value) != 0)
            value = GetTickCount() ^ static_cast<unsigned int>(
                                          reinterpret_cast<std::uintptr_t>(&part));
        for (int digit = 0; digit < 8; ++digit, value >>= 4)
            part += digits[value & 15];
    }
    return part;
}

}  // namespace

void removeLeftovers(const std::wstring& target)
{
    const std::wstring prefix = temporaryPrefix(target);
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((prefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    const std::wstring namePrefix = baseNameOf(prefix);
    std::vector<std::wstring> stale;
    do {
        const std::wstring name = found.cFileName;
        const unsigned long owner =
            temporaryOwner(narrow(name), narrow(namePrefix));
        if (owner > 0 && processIsGone(owner))
            stale.push_back(directoryOf(target) + L"\\" + name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    for (const auto& path : stale)
        DeleteFileW(path.c_str());
}

FileHandle createBeside(const SaveTarget& target, bool,
                        std::string& temporary, Outcome& failed)
{
    const std::wstring prefix = temporaryPrefix(wide(target.name));
    for (int attempt = 0; attempt < temporaryNamesToTry; ++attempt) {
        const std::wstring path =
            prefix + wide(temporaryName("", GetCurrentProcessId(),
                                        narrow(randomPart())));
        const HANDLE file =
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            temporary = narrow(path);
            return reinterpret_cast<FileHandle>(file);
        }
        if (GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    // Only a folder that refuses the user new files calls for the old one
    // to be rewritten in place; any other cause fails the save.
    const bool refused = GetLastError() == ERROR_ACCESS_DENIED;
    failed = failedBySystem(refused ? Step::notPossible : Step::failed);
    return noFile;
}
