// Following a name to the file it stands for, one part at a time, each
// looked up in a directory held open, and through symbolic links only as
// their rules allow.
#pragma once

#include <sys/stat.h>

#include <string>

// Whether anyone but the user may add, remove or rename names in a
// directory, by its status: its owner, when that is neither the user nor
// root (who may do anything anywhere); anyone
// its group bits let in, whoever holds the group (listed in the group file
// or as a primary group: a directory its group may write is shared); any
// user an access list lets in, whose rights its mask shows in the group
// bits; anyone at all.
bool othersMayWrite(const struct stat& status, uid_t user);

// Walks a name to the directory of its last part. In a directory others
// may write, sticky or not, no link is followed, whoever made it (a
// stricter rule than Linux's fs.protected_symlinks); a chain of more than
// 40 links is refused as a loop. Returns the directory, open,
// with the last part's name and status (st_mode 0 where it does not
// exist); -1 with errno set where the walk stops, and sharedLink set where
// it stopped at a link in a directory others may write.
int walkTo(const std::string& path, uid_t user, std::string& last,
           struct stat& status, bool& sharedLink);
