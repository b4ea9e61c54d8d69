// Names on Windows: between the program's UTF-8 and the system's UTF-16,
// split into folder and name, made whole, and followed through links.
#pragma once

#include <string>

std::wstring wide(const std::string& text);
std::string narrow(const std::wstring& text);

// The folder a path names its file in ("." for none), and the file's name.
std::wstring directoryOf(const std::wstring& path);
std::wstring baseNameOf(const std::wstring& path);

// The whole path of a name, as ReplaceFileW wants both its names.
std::wstring fullPath(const std::wstring& name);

// Whether a name is a symbolic link or another reparse point.
bool isLink(const std::wstring& name);

// The file a symbolic link stands for; any other name as its whole path.
std::wstring followLinks(const std::wstring& name);
