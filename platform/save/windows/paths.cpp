/*
 * Converts text between UTF-8 and UTF-16 with the two-call Win32 pattern of measuring first and
 * then filling. It also splits a path at its last slash of either kind and turns a name into a
 * whole path. followLinks builds on isLink and fullPath: a reparse point is opened and asked for
 * its final path, and every failure falls back to fullPath of the name as given.
 */
#include "paths.h"

#include <windows.h>

std::wstring wide(const std::string& text)
{
    // Called without a buffer, it only measures the text; length counts UTF-16 units and is 0 for
    // empty text or a failed conversion, which yields an empty string.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(),
                                           static_cast<int>(text.size()),
                                           nullptr, 0);
    std::wstring converted(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                        converted.data(), length);
    return converted;
}

std::wstring directoryOf(const std::wstring& path)
{
    // Either separator counts, so "a/b\c.txt" splits at the backslash into "a/b" and "c.txt".
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

std::wstring baseNameOf(const std::wstring& path)
{
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring fullPath(const std::wstring& name)
{
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = GetFullPathNameW(name.c_str(),
                                    static_cast<DWORD>(path.size()),
                                    path.data(), nullptr);
    // When the buffer is short, GetFullPathNameW returns the size it needs, terminator included,
    // rather than the characters written.
    if (length >= path.size()) {
        path.resize(length + 1);
        length = GetFullPathNameW(name.c_str(), static_cast<DWORD>(path.size()),
                                  path.data(), nullptr);
    }
    // Zero means failure, and a result that still does not fit means the name grew between the
    // calls; either way the name comes back unchanged.
    if (length == 0 || length >= path.size())
        return name;
    path.resize(length);
    return path;
}

std::string narrow(const std::wstring& text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(),
                                           static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string converted(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                        converted.data(), length, nullptr, nullptr);
    return converted;
}

bool isLink(const std::wstring& name)
{
    const DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::wstring followLinks(const std::wstring& name)
{
    if (!isLink(name))
        return fullPath(name);
    // Without FILE_FLAG_OPEN_REPARSE_POINT the system follows the link, so this handle is to the
    // target and needs no access rights.
    const HANDLE file =
        CreateFileW(name.c_str(), 0,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return fullPath(name);
    std::wstring target(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(
        file, target.data(), static_cast<DWORD>(target.size()), 0);
    if (length >= target.size()) {
        target.resize(length + 1);
        length = GetFinalPathNameByHandleW(
            file, target.data(), static_cast<DWORD>(target.size()), 0);
    }
    CloseHandle(file);
    if (length == 0 || length >= target.size())
        return fullPath(name);
    target.resize(length);
    return target;
}
