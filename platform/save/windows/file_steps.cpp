// The save's steps on Windows.
//
// A replacement takes the old file's place with ReplaceFileW, which keeps
// the old file's attributes, security and named streams; a new file is
// moved into place. A file with several links, or one that another program
// holds open without sharing its deletion, is rewritten in place.

// rand_s, the system's random source, is declared only on request.
#define _CRT_RAND_S
#include <stdlib.h>

#include "file.h"
#include "file_steps.h"
#include "paths.h"
#include "shared_places.h"
#include "temporary_name.h"

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

namespace {

HANDLE handleOf(FileHandle file)
{
    return reinterpret_cast<HANDLE>(file);
}

FileHandle fileOf(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE ? noFile
                                          : reinterpret_cast<FileHandle>(handle);
}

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

// Removes what saves of this file that were killed left behind.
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

bool moveTo(HANDLE file, LONGLONG offset)
{
    LARGE_INTEGER position{};
    position.QuadPart = offset;
    return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) != 0;
}

bool mayBeDeleted(const std::wstring& path)
{
    const HANDLE file =
        CreateFileW(path.c_str(), DELETE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

}  // namespace

void prepareFileWrites() {}

SaveTarget findSaveTarget(const std::string& name)
{
    SaveTarget target;
    // In a folder others may write, a link is followed only when the user
    // or the system made it: not even the folder owner's, who could point
    // it at any file of the user's.
    const std::wstring given = fullPath(wide(name));
    if (isLink(given) && othersMayWrite(directoryOf(given))) {
        if (!isTrusted(ownerOf(given))) {
            target.refusal = strangersLinkNotFollowed;
            return target;
        }
    }
    const std::wstring path = followLinks(given);
    target.name = narrow(path);
    removeLeftovers(path);

    // Only a file on a disk that this process may write is saved over:
    // opening it for writing asks the system, and a read-only attribute is
    // refused even where the system would let the user write it. A chain
    // of links that loops fails to open, and is refused.
    const HANDLE probe = CreateFileW(
        path.c_str(), GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            target.found = Found::absent;
        else
            target.refusal = systemFailure();
        return target;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool usable =
        GetFileType(probe) == FILE_TYPE_DISK &&
        GetFileInformationByHandle(probe, &information) != 0 &&
        (information.dwFileAttributes &
         (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0;
    CloseHandle(probe);
    if (!usable) {
        target.refusal = "read-only, or not a file on a disk";
        return target;
    }
    target.found = Found::present;
    // A replacement would part the other links from the level, and cannot
    // take a file that another program holds open without sharing its
    // deletion.
    target.replaceable =
        information.nNumberOfLinks == 1 && mayBeDeleted(path);
    // Where others may write, another link to the file, or the file itself
    // (neither the user's nor the system's), may be theirs: a name they
    // could have made is only replaced, by a file of the user's own where
    // it was another's.
    const std::wstring owner = ownerOf(path);
    const bool anotherUsers = !isTrusted(owner);
    if ((information.nNumberOfLinks > 1 || anotherUsers) &&
        othersMayWrite(directoryOf(path))) {
        target.replaceable = true;
        target.rewritable = false;
        target.replacedAsNew = owner != theUser();
    }
    return target;
}

void closeSaveTarget(SaveTarget&) {}

FileHandle createBeside(const SaveTarget& target, std::string& temporary)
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
            return fileOf(file);
        }
        if (GetLastError() != ERROR_FILE_EXISTS)
            return noFile;
    }
    return noFile;
}

// Every new file has its name from the start here.
Step nameBeside(const SaveTarget&, FileHandle, std::string&)
{
    return Step::done;
}

// ReplaceFileW carries the old file's security and named streams over
// itself; its attributes (hidden, system) are given to the new file first,
// since not every ReplaceFileW keeps them.
Step copyAttributes(const SaveTarget& target, FileHandle temporary,
                    FileIdentity&)
{
    if (target.found != Found::present || target.replacedAsNew)
        return Step::done;
    constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD attributes = GetFileAttributesW(wide(target.name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Step::failed;
    FILE_BASIC_INFO basic{};  // times of 0 are left as they are
    basic.FileAttributes = (attributes & kept) != 0 ? attributes & kept
                                                    : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(handleOf(temporary), FileBasicInfo,
                                      &basic, sizeof basic) != 0
               ? Step::done
               : Step::notPossible;
}

// The names are changed by path here, and ReplaceFileW may give the result
// the old file's identity: no identity is compared.
bool readIdentity(FileHandle, FileIdentity&)
{
    return true;
}

Step putInPlace(const SaveTarget& target, const std::string& temporary,
                const FileIdentity&)
{
    const std::wstring from = wide(temporary);
    const std::wstring to = wide(target.name);
    // A new file of the user's own, with its folder's rights, not the old
    // one's.
    if (target.found != Found::present || target.replacedAsNew) {
        if (MoveFileExW(from.c_str(), to.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return Step::done;
        DeleteFileW(from.c_str());
        return Step::failed;
    }
    if (ReplaceFileW(to.c_str(), from.c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        return Step::done;
    // Without a backup name this failure means the old file is gone and the
    // new content is still under its temporary name: finish the move.
    if (GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT)
        return MoveFileExW(from.c_str(), to.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   ? Step::done
                   : Step::failed;
    DeleteFileW(from.c_str());
    return Step::notPossible;
}

void removeBeside(const SaveTarget&, const std::string& temporary)
{
    const DWORD cause = GetLastError();  // of the failure this cleans up after
    DeleteFileW(wide(temporary).c_str());
    SetLastError(cause);
}

std::string systemFailure()
{
    wchar_t* text = nullptr;
    const DWORD code = GetLastError();
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
            FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length > 0 ? std::wstring(text, length) : L"";
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\r' ||
                                message.back() == L'\n' ||
                                message.back() == L'.'))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(code) : narrow(message);
}

FileHandle openPlaced(const SaveTarget&)
{
    return noFile;  // a replacement that did not last is never reported here
}

FileHandle openForRewrite(const SaveTarget& target)
{
    return fileOf(CreateFileW(
        wide(target.name).c_str(), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

void closeForRewrite(const SaveTarget&, FileHandle file)
{
    CloseHandle(handleOf(file));
}

bool writeWhole(FileHandle handle, const std::string& content)
{
    const HANDLE file = handleOf(handle);
    if (!moveTo(file, 0))
        return false;
    std::size_t done = 0;
    while (done < content.size()) {
        DWORD written = 0;
        if (!WriteFile(file, content.data() + done,
                       static_cast<DWORD>(content.size() - done), &written,
                       nullptr) ||
            written == 0)
            return false;
        done += written;
    }
    return true;
}

bool readWhole(FileHandle handle, std::string& content, std::size_t atMost)
{
    const HANDLE file = handleOf(handle);
    if (!moveTo(file, 0))
        return false;
    char buffer[4096];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr))
            return false;
        if (got == 0)
            return true;
        if (content.size() + got > atMost) {
            SetLastError(ERROR_FILE_TOO_LARGE);
            return false;
        }
        content.append(buffer, got);
    }
}

bool cutTo(FileHandle handle, std::size_t length)
{
    const HANDLE file = handleOf(handle);
    return moveTo(file, static_cast<LONGLONG>(length)) &&
           SetEndOfFile(file) != 0;
}

bool flushToDisk(FileHandle file)
{
    return FlushFileBuffers(handleOf(file)) != 0;
}

bool reserveRoom(FileHandle handle, std::size_t oldLength, std::size_t length)
{
    if (length <= oldLength)
        return true;
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(length);
    return SetFileInformationByHandle(handleOf(handle), FileAllocationInfo,
                                      &allocation, sizeof allocation) != 0 ||
           GetLastError() != ERROR_DISK_FULL;
}

bool closeFile(FileHandle file)
{
    return CloseHandle(handleOf(file)) != 0;
}
