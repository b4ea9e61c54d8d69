// The one file the editor writes, saved so that no kill, crash or failing
// disk leaves it half written, and so that no one else can turn the save
// against its user. The policy is the same on every platform (save.cpp);
// each platform takes its steps in a source file of its own.
#pragma once

#include <string>

// Sets what the whole program's file writes need, at its start: past a
// file-size limit a write is to fail, not end the program.
void prepareFileWrites();

// Replaces the whole content of the named file.
//
// The name is followed through symbolic links, but only through those its
// user could follow by hand: in a directory that anyone but the user may
// write (/tmp, a team's folder, another user's, one its group may write),
// no link is followed, whoever made it: any of those users could have put
// it under the name. A loop or too long a chain is refused. A file that may not be written
// (read-only for everyone, root too), or that is not a regular file, is
// refused and left alone.
//
// The new content is written beside the file with everything the old file
// has (mode, owner and group, access lists, extended attributes) and put in
// its place in one step. A file with several links, or one whose attributes
// cannot all be carried over, or in a directory that takes no new file, is
// rewritten in place instead; but in a directory others may write, never a
// file with other links or another user's (it is replaced, or refused).
//
// What became of a save: whether the new content is safely on the disk,
// and where it is not, why, in the system's words or a short sentence of
// the save's own ("Permission denied", "a link in a directory others may
// write is not followed").
struct SaveResult {
    bool saved = false;
    std::string cause;
    explicit operator bool() const { return saved; }
};

// Saved once the name, looked up afresh, is seen to hold the new file, and
// the file and the directory's names are on the disk. Not saved, the old
// content is whole under its name, or the cause says where it is kept;
// with one exception: rewritten in place, when the disk
// refuses every attempt to put back either the old or the new content, the
// file may hold a mix of the two (and a kill in the middle of a rewrite in
// place can leave the new content followed by the old one's tail).
SaveResult replaceFileContent(const std::string& name,
                              const std::string& content);
