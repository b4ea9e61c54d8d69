// The steps a save is made of, as each platform takes them; the save itself
// (save.cpp) puts them together the same way everywhere. Files are handles
// of the platform's own kind, held in a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using FileHandle = std::intptr_t;
constexpr FileHandle noFile = -1;

// What the platform finds at the name: the file, or no file, or the fact
// that stops it there, which the save answers with a refusal (save.cpp).
enum class Found {
    present,
    absent,
    unreachable,            // a call failed: the cause is the system's
    linkInSharedDirectory,  // a link, in a directory others may write
    notRegularFile,         // a directory, a device, a FIFO...
    readOnlyForEveryone,    // no write permission for anyone, root too
    readOnlyOrNotOnDisk,    // Windows: a read-only file, or not a disk's
};

// What tells a file from every other on its system, for the check that a
// name holds the file the save wrote; all zero where the system has no
// such numbers to give.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long number = 0;
};

// Who owns a file: the user the save works for, the system (root, or the
// system's own accounts), or another user.
enum class Owner { user, system, another };

// What the platform finds at the name a save writes, once the name has been
// followed to its file as the rules for links allow: facts, from which the
// save works out what to do (save.cpp). The platform keeps the file's
// directory (and the file, where it exists and may be written) open, so
// that no name can be swapped under the save between its steps.
struct SaveTarget {
    Found found = Found::unreachable;
    std::string cause;  // the system's words, where unreachable
    FileHandle directory = noFile;
    std::string name;      // within the directory
    FileHandle file = noFile;
    // The new file, where an open descriptor marks it as a running save's
    // (POSIX's lock): kept open past its rename up to the save's proof, so
    // that no other save takes it for what a killed one left.
    FileHandle runningMark = noFile;
    // Where the directory's names last only once the directory is flushed,
    // a flush that may fail after the new file took the name.
    bool namesNeedFlush = true;
    // The old file's facts.
    Owner owner = Owner::user;
    bool otherLinks = false;
    // Another program holds it open and would keep it from being replaced.
    bool heldElsewhere = false;
    // Whether anyone but the user may add, remove or rename names in the
    // directory: any of them could have put the file under this name.
    // Asked only for a file with other links or not the user's, where it
    // decides anything (false otherwise).
    bool othersMayAddNames = false;
    // false: open for writing alone; its old content cannot be read back.
    bool readable = true;
    unsigned long long size = 0;
    FileIdentity identity;
    // The user the save works for, as the platform numbers users (-1 where
    // it names them otherwise).
    long long user = -1;
    // The old file's owner, group and mode, as the platform numbers them.
    long long ownerNumber = -1;
    long long group = -1;
    unsigned mode = 0;
};

// notLasting: the new file took the old one's name, but it may not keep
// it; nameChanged: another program put something else under a name of the
// save's meanwhile.
enum class Step { done, failed, notPossible, notLasting, nameChanged };

// What a step answers: done, or why not, in the system's words or the
// save's own.
struct Outcome {
    Step step = Step::done;
    std::string cause;
    explicit operator bool() const { return step == Step::done; }
};

// The cause of the call that failed last, in the system's words; taken by
// a step at once, where its call failed.
std::string systemFailure();
inline Outcome failedBySystem(Step step = Step::failed)
{
    return {step, systemFailure()};
}
// Done where the step's calls succeeded; else failed, with the cause of the
// one that did not.
inline Outcome doneOrFailed(bool succeeded)
{
    return succeeded ? Outcome{} : failedBySystem();
}

// The save's own cause for a name others could have made, on every
// platform.
constexpr const char* strangersFileNotWrittenInto =
    "another user's file, or one with other links, in a directory others "
    "may write, is not written into";

// Follows the name (through symbolic links no one else can have put in
// its way) to the file the save is to write, and tells what stops it
// there: read-only, not a regular file, or met through a link that is not
// to be followed. Removes what this user's killed saves left there.
SaveTarget findSaveTarget(const std::string& name);
void closeSaveTarget(SaveTarget& target);

// The save's cause where another program changed a name under it.
constexpr const char* nameChangedDuringTheSave =
    "another program changed the names in its directory during the save";

// A new, empty file beside the target, no one else's: unnamed where the
// system allows (temporary is then empty), so that a kill leaves nothing;
// else under a name of the save's own. asNew: a new file of the user's
// own, not a replacement with the old one's mode. Where none can be made,
// failed says why: notPossible only where the directory refuses the user
// new names, failed for any passing cause (no space, no inodes, no quota).
FileHandle createBeside(const SaveTarget& target, bool asNew,
                        std::string& temporary, Outcome& failed);
// Done with writing the new file: it is closed, or where an open
// descriptor marks it as a running save's, kept open in the target up to
// the proof of the save, past its rename; closeKept closes it then, and
// its answer is part of the proof (a network file system may report there
// what it failed to store).
Outcome closeWritten(SaveTarget& target, FileHandle temporary);
Outcome closeKept(SaveTarget& target);
// Gives an unnamed new file, written and flushed, a name beside the target;
// a named one keeps its own. notPossible where the system cannot name it
// after all: the save starts again with a named file.
Outcome nameBeside(const SaveTarget& target, FileHandle temporary,
                   std::string& name);
// Gives the new file everything the old one has besides its bytes (unless
// asNew): owner, mode, access lists, extended attributes; and reads, on the
// way, the new file's identity. notPossible where something cannot be
// carried over.
Outcome copyAttributes(const SaveTarget& target, FileHandle temporary,
                       bool asNew, FileIdentity& written);
// Gives the written and flushed temporary file the target's name, in one
// step: swapped with the old file where the system can (swapped is then
// true, and the old file has the temporary name), else renamed over it
// unless onlyBySwap. notPossible where the system does not allow it here;
// after failed or notPossible the temporary name is gone.
Outcome putInPlace(const SaveTarget& target, const std::string& temporary,
                   bool asNew, bool onlyBySwap, bool& swapped);
// Whether the target's name, looked up afresh without following a link,
// holds the file written: nameChanged where it holds another.
Outcome checkName(const SaveTarget& target, const FileIdentity& written);
// Makes the directory's names last on the disk; failed where they may not
// (a file system with no such flush answers done).
Outcome flushNames(const SaveTarget& target);
// Swaps back the names putInPlace swapped.
Outcome swapBack(const SaveTarget& target, const std::string& temporary);
// Gives the old file, left under the temporary name where the swap back
// failed, a name beside the target that no save's clean-up ever takes
// (kept); false where it keeps the temporary name.
bool keepOldBeside(const SaveTarget& target, const std::string& temporary,
                   std::string& kept);
void removeBeside(const SaveTarget& target, const std::string& temporary);
// Takes the target's name away again from a new file that may not keep it.
void removeNew(const SaveTarget& target);
// The file that now has the target's name, open to be read and written,
// once it is seen to be the file written; noFile otherwise.
FileHandle openPlaced(const SaveTarget& target, const FileIdentity& written);

// The old file, open to be read and written in place; noFile where it
// cannot be. closeForRewrite closes what openForRewrite opened.
FileHandle openForRewrite(const SaveTarget& target, std::string& cause);
void closeForRewrite(const SaveTarget& target, FileHandle file);

Outcome writeWhole(FileHandle file, const std::string& content);
// A level file is a few kilobytes; an old file far larger is not read into
// memory to be put back, and not rewritten in place.
constexpr std::size_t oldContentAtMost = 1 << 20;

// Reads the whole file; failed where it holds more than atMost bytes.
Outcome readWhole(FileHandle file, std::string& content, std::size_t atMost);
Outcome cutTo(FileHandle file, std::size_t length);
// Hands the file's data to the disk, past any cache the system can reach.
Outcome flushToDisk(FileHandle file);
// Makes sure of the room for a longer content before an old byte is
// overwritten, without changing the file's length; failed only when the
// room is surely not there.
Outcome reserveRoom(FileHandle file, std::size_t oldLength, std::size_t length);
Outcome closeFile(FileHandle file);
