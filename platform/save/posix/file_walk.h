// Following a name to the file it stands for, one part at a time, each
// looked up in a directory held open, and through symbolic links only as
// their rules allow.
#pragma once

#include <sys/stat.h>

#include <string>

// The user the save works for (the effective one), as the walk of the
// save under way found it.
uid_t theUser();

// Whether anyone but the user may write in a directory, open and with its
// status: its owner, when that is someone else; its group, unless that is
// the user's own private group and no access list makes its bits a mask
// of other users' rights; anyone at all.
bool othersMayWrite(int directory, const struct stat& status);

// Walks a name to the directory of its last part. In a directory others
// may write, sticky or not, a link is followed only when the user or root
// made it (not even the directory's owner's, unlike Linux's
// fs.protected_symlinks, whatever the system's setting); a chain of
// more than 40 links is refused as a loop. Returns the directory, open,
// with the last part's name and status (st_mode 0 where it does not
// exist); -1 with errno set on a refusal, and the refusal's cause where it
// is the walk's own rule.
int walkTo(const std::string& path, std::string& last, struct stat& status,
           std::string& refusal);
