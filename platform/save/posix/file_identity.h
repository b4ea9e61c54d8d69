// A file as the POSIX save steps hold and tell it: the descriptor behind a
// handle, and the numbers that tell a file from every other.
#pragma once

#include <sys/stat.h>

#include "file_steps.h"

inline int descriptor(FileHandle handle)
{
    return static_cast<int>(handle);
}

inline FileIdentity identityOf(const struct stat& status)
{
    return {static_cast<unsigned long long>(status.st_dev),
            static_cast<unsigned long long>(status.st_ino)};
}

// Whether a status is that of the file: the one comparison of identities.
inline bool isFile(const struct stat& status, const FileIdentity& file)
{
    const FileIdentity found = identityOf(status);
    return found.device == file.device && found.number == file.number;
}
