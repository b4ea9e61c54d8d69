// The steps a save is made of, as each platform takes them; the save itself
// (save.cpp) puts them together the same way everywhere. Files are handles
// of the platform's own kind, held in a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using FileHandle = std::intptr_t;
constexpr FileHandle noFile = -1;

enum class Found { refused, absent, present };

// The file a save writes, once its name has been followed to it as the
// rules for links allow. The platform keeps the file's directory (and the
// file, where it exists) open, so that no name can be swapped under the
// save between its steps.
struct SaveTarget {
    Found found = Found::refused;
    FileHandle directory = noFile;
    std::string name;      // within the directory
    FileHandle file = noFile;
    bool replaceable = true;  // false: renaming would part it from its links
    // false: a name others could have made (in a directory others may
    // write, a file with other links or of another user's): never written
    // into, only replaced.
    bool rewritable = true;
    // The replacement is a new file of the user's own, not a copy of the
    // old one's owner, mode and attributes: the old one is another user's.
    bool replacedAsNew = false;
    // false: open for writing alone; its old content cannot be read back.
    bool readable = true;
    // The old file's owner, group and mode, as the platform numbers them.
    long long owner = -1;
    long long group = -1;
    unsigned mode = 0;
    std::string refusal;  // why the file is refused, where it is
};

// The cause of the call that failed last, in the system's words. The steps
// leave it as their failing call set it, whatever they clean up after it.
std::string systemFailure();

// The save's own causes for names others could have made, on every
// platform.
constexpr const char* strangersLinkNotFollowed =
    "a link another user made, in a directory others may write, is not "
    "followed";
constexpr const char* strangersFileNotWrittenInto =
    "another user's file, or one with other links, in a directory others "
    "may write, is not written into";

// Follows the name (through symbolic links a stranger cannot have planted)
// to the file the save is to write, and refuses a file that may not be
// written: read-only, not a regular file, or met through a link that is
// not to be followed. Removes what this user's killed saves left there.
SaveTarget findSaveTarget(const std::string& name);
void closeSaveTarget(SaveTarget& target);

// notLasting: the new file took the old one's name, but the directory's
// flush failed and the old entry could not be kept to be put back.
// nameChanged: another program put something else under the new file's
// name meanwhile; the old file is left with the target's name where it can
// be.
enum class Step { done, failed, notPossible, notLasting, nameChanged };

// The save's cause where another program changed a name under it.
constexpr const char* nameChangedDuringTheSave =
    "another program changed the names in its directory during the save";

// What tells a file from every other on its system, for the check that a
// name holds the file the save wrote; all zero where the system has no
// such numbers to give. false where they cannot be read.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long number = 0;
};
bool readIdentity(FileHandle file, FileIdentity& identity);

// A new, empty file beside the target, no one else's: unnamed where the
// system allows (temporary is then empty), so that a kill leaves nothing;
// else under a name of the save's own.
FileHandle createBeside(const SaveTarget& target, std::string& temporary);
// Gives an unnamed new file, written and flushed, a name beside the target;
// a named one keeps its own. notPossible where the system cannot name it
// after all: the save starts again with a named file.
Step nameBeside(const SaveTarget& target, FileHandle temporary,
                std::string& name);
// Gives the new file everything the old one has besides its bytes: owner,
// mode, access lists, extended attributes; and reads, on the way, the new
// file's identity. notPossible where something cannot be carried over.
Step copyAttributes(const SaveTarget& target, FileHandle temporary,
                    FileIdentity& written);
// Puts the written and flushed temporary file in the target's place, in
// one step, and makes that step last, once the target's name is seen to
// hold the file written. notPossible where the system does not allow it
// here; either way the temporary name is gone after failed.
Step putInPlace(const SaveTarget& target, const std::string& temporary,
                const FileIdentity& written);
void removeBeside(const SaveTarget& target, const std::string& temporary);
// The file that now has the target's name, open to be read and written.
FileHandle openPlaced(const SaveTarget& target);

// The old file, open to be read and written in place; noFile where it
// cannot be. closeForRewrite closes what openForRewrite opened.
FileHandle openForRewrite(const SaveTarget& target);
void closeForRewrite(const SaveTarget& target, FileHandle file);

bool writeWhole(FileHandle file, const std::string& content);
// A level file is a few kilobytes; an old file far larger is not read into
// memory to be put back, and not rewritten in place.
constexpr std::size_t oldContentAtMost = 1 << 20;

// Reads the whole file; false where it holds more than atMost bytes (the
// system's cause: the file is too large).
bool readWhole(FileHandle file, std::string& content, std::size_t atMost);
bool cutTo(FileHandle file, std::size_t length);
// Hands the file's data to the disk, past any cache the system can reach.
bool flushToDisk(FileHandle file);
// Makes sure of the room for a longer content before an old byte is
// overwritten, without changing the file's length; false only when the
// room is surely not there.
bool reserveRoom(FileHandle file, std::size_t oldLength, std::size_t length);
bool closeFile(FileHandle file);
