// The save's steps on Windows.
//
// A replacement takes the old file's place with ReplaceFileW, which keeps
// the old file's attributes, security and named streams; a new file is
// moved into place. A file with several links, or one that another program
// holds open without sharing its deletion, is rewritten in place.

#include "file.h"
#include "file_steps.h"
#include "paths.h"
#include "shared_places.h"
#include "temporary_files.h"

#include <windows.h>

#include <string>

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

namespace {

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& information)
{
    return {information.dwVolumeSerialNumber,
            (static_cast<unsigned long long>(information.nFileIndexHigh)
             << 32) |
                information.nFileIndexLow};
}

Owner ownerKind(const std::wstring& owner)
{
    if (owner == theUser())
        return Owner::user;
    return isTrusted(owner) ? Owner::system : Owner::another;
}

// The old file's facts; who may add names to its folder is asked only for
// a file with other links or not the user's, where it decides anything.
void describeOldFile(SaveTarget& target, const std::wstring& path,
                     const BY_HANDLE_FILE_INFORMATION& information)
{
    target.found = Found::present;
    target.identity = identityOf(information);
    target.size =
        (static_cast<unsigned long long>(information.nFileSizeHigh) << 32) |
        information.nFileSizeLow;
    target.otherLinks = information.nNumberOfLinks > 1;
    // A replacement cannot take a file that another program holds open
    // without sharing its deletion.
    target.heldElsewhere = !mayBeDeleted(path);
    target.owner = ownerKind(ownerOf(path));
    if (target.otherLinks || target.owner != Owner::user)
        target.othersMayAddNames = othersMayWrite(directoryOf(path));
}

}  // namespace

SaveTarget findSaveTarget(const std::string& name)
{
    SaveTarget target;
    // The names are moved by path, each in one step that lasts at once.
    target.namesNeedFlush = false;
    // In a folder others may write, any of them could have put a link
    // under the name, or moved one there, whoever made it: no link is
    // followed there.
    const std::wstring given = fullPath(wide(name));
    if (isLink(given) && othersMayWrite(directoryOf(given))) {
        target.found = Found::linkInSharedDirectory;
        return target;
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
            target.cause = systemFailure();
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
        target.found = Found::readOnlyOrNotOnDisk;
        return target;
    }
    describeOldFile(target, path, information);
    return target;
}

void closeSaveTarget(SaveTarget&) {}

// Every new file has its name from the start here.
Outcome nameBeside(const SaveTarget&, FileHandle, std::string&)
{
    return {};
}

// ReplaceFileW carries the old file's security and named streams over
// itself; its attributes (hidden, system) are given to the new file first,
// since not every ReplaceFileW keeps them.
Outcome copyAttributes(const SaveTarget& target, FileHandle temporary,
                       bool asNew, FileIdentity&)
{
    if (target.found != Found::present || asNew)
        return {};
    constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD attributes = GetFileAttributesW(wide(target.name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return failedBySystem();
    FILE_BASIC_INFO basic{};  // times of 0 are left as they are
    basic.FileAttributes = (attributes & kept) != 0 ? attributes & kept
                                                    : FILE_ATTRIBUTE_NORMAL;
    if (SetFileInformationByHandle(handleOf(temporary), FileBasicInfo, &basic,
                                   sizeof basic) != 0)
        return {};
    return failedBySystem(Step::notPossible);
}

Outcome putInPlace(const SaveTarget& target, const std::string& temporary,
                   bool asNew, bool, bool& swapped)
{
    swapped = false;
    const std::wstring from = wide(temporary);
    const std::wstring to = wide(target.name);
    const auto move = [&] {
        return MoveFileExW(from.c_str(), to.c_str(),
                           MOVEFILE_REPLACE_EXISTING |
                               MOVEFILE_WRITE_THROUGH) != 0;
    };
    const auto gaveUp = [&](Step step) {
        const Outcome failed = failedBySystem(step);
        DeleteFileW(from.c_str());
        return failed;
    };
    // A new file of the user's own, with its folder's rights, not the old
    // one's.
    if (target.found != Found::present || asNew)
        return move() ? Outcome{} : gaveUp(Step::failed);
    if (ReplaceFileW(to.c_str(), from.c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        return {};
    // Without a backup name this failure means the old file is gone and the
    // new content is still under its temporary name: finish the move.
    if (GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT)
        return move() ? Outcome{} : failedBySystem();
    return gaveUp(Step::notPossible);
}

// The names are changed by path here, and ReplaceFileW may give the result
// the old file's identity: no identity is compared, and each move lasts
// once made.
Outcome checkName(const SaveTarget&, const FileIdentity&)
{
    return {};
}

Outcome flushNames(const SaveTarget&)
{
    return {};
}

// Never swapped.
Outcome swapBack(const SaveTarget&, const std::string&)
{
    return {Step::notPossible, {}};
}

// A running save's file is told by its process, not by a handle; and the
// file must be closed to be put in place.
Outcome closeWritten(SaveTarget&, FileHandle temporary)
{
    return closeFile(temporary);
}

Outcome closeKept(SaveTarget&)
{
    return {};
}

// Names are never swapped here: no old file is ever left under a
// temporary name.
bool keepOldBeside(const SaveTarget&, const std::string&, std::string&)
{
    return false;
}

void removeBeside(const SaveTarget&, const std::string& temporary)
{
    DeleteFileW(wide(temporary).c_str());
}

void removeNew(const SaveTarget& target)
{
    DeleteFileW(wide(target.name).c_str());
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

FileHandle openPlaced(const SaveTarget&, const FileIdentity&)
{
    return noFile;  // a replacement that did not last is never reported here
}

// Opened again by its name, and rewritten only where that is still the
// file found.
FileHandle openForRewrite(const SaveTarget& target, std::string& cause)
{
    const HANDLE file = CreateFileW(
        wide(target.name).c_str(), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        cause = systemFailure();
        return noFile;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(file, &information) == 0) {
        cause = systemFailure();
    } else {
        const FileIdentity opened = identityOf(information);
        if (opened.device == target.identity.device &&
            opened.number == target.identity.number)
            return fileOf(file);
        cause = nameChangedDuringTheSave;
    }
    CloseHandle(file);
    return noFile;
}

void closeForRewrite(const SaveTarget&, FileHandle file)
{
    CloseHandle(handleOf(file));
}

Outcome writeWhole(FileHandle handle, const std::string& content)
{
    const HANDLE file = handleOf(handle);
    if (!moveTo(file, 0))
        return failedBySystem();
    std::size_t done = 0;
    while (done < content.size()) {
        DWORD written = 0;
        if (!WriteFile(file, content.data() + done,
                       static_cast<DWORD>(content.size() - done), &written,
                       nullptr))
            return failedBySystem();
        if (written == 0)
            return {Step::failed, "the disk took no more"};
        done += written;
    }
    return {};
}

Outcome readWhole(FileHandle handle, std::string& content, std::size_t atMost)
{
    const HANDLE file = handleOf(handle);
    if (!moveTo(file, 0))
        return failedBySystem();
    char buffer[4096];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr))
            return failedBySystem();
        if (got == 0)
            return {};
        if (content.size() + got > atMost) {
            SetLastError(ERROR_FILE_TOO_LARGE);
            return failedBySystem();
        }
        content.append(buffer, got);
    }
}

Outcome cutTo(FileHandle handle, std::size_t length)
{
    const HANDLE file = handleOf(handle);
    return doneOrFailed(moveTo(file, static_cast<LONGLONG>(length)) &&
                        SetEndOfFile(file) != 0);
}

Outcome flushToDisk(FileHandle file)
{
    return doneOrFailed(FlushFileBuffers(handleOf(file)) != 0);
}

Outcome reserveRoom(FileHandle handle, std::size_t oldLength,
                    std::size_t length)
{
    if (length <= oldLength)
        return {};
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(length);
    return doneOrFailed(
        SetFileInformationByHandle(handleOf(handle), FileAllocationInfo,
                                   &allocation, sizeof allocation) != 0 ||
        GetLastError() != ERROR_DISK_FULL);
}

Outcome closeFile(FileHandle file)
{
    return doneOrFailed(CloseHandle(handleOf(file)) != 0);
}
