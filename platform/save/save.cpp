// Saving a file so that no kill, crash or failing disk leaves it half
// written, on every platform: the policy, over the platform's own steps.
//
// The new content goes into a temporary file beside the old one, with all
// the old file's attributes, is flushed to the disk, and then takes the old
// file's place in one step: the name holds either the old content whole or
// the new content whole at every moment. Where that would break what the
// user relies on (other links to the file, an attribute that cannot be
// carried over, a directory that takes no new file), the file is rewritten
// in place instead, and its old bytes are put back if any step fails; but
// never a file whose name others could have made.
#include "file.h"

#include "file_steps.h"

namespace {

// How often a failed rewrite in place tries again to leave one content
// whole, the old one first, before it gives up.
constexpr int repairRounds = 3;

// What went wrong in a step, for the user: the failing call's own cause.
struct Attempt {
    Step step = Step::done;
    std::string cause;
};

Attempt failedBy(Step step)
{
    return {step, systemFailure()};
}

bool putWhole(FileHandle file, const std::string& content)
{
    return writeWhole(file, content) && cutTo(file, content.size()) &&
           flushToDisk(file);
}

enum class Stands { first, second, neither };

// Puts the first content whole into the file; where the disk refuses it,
// the second, then the first again, in rounds, so that the file holds one
// of the two whole whenever the disk lets it.
Stands putOneWhole(FileHandle file, const std::string& first,
                   const std::string& second)
{
    if (putWhole(file, first))
        return Stands::first;
    for (int round = 0; round < repairRounds; ++round) {
        if (putWhole(file, second))
            return Stands::second;
        if (putWhole(file, first))
            return Stands::first;
    }
    return Stands::neither;
}

bool sameFile(const FileIdentity& one, const FileIdentity& other)
{
    return one.device == other.device && one.number == other.number;
}

// The new file took the name, but may not keep it: the directory's flush
// failed. The old level, read through the old file still open, is written
// back into it where it can be, once the name is seen to open the very
// file written (never another that took the name meanwhile). Either way
// the save failed: nothing proves the new level lasts.
Attempt putOldLevelBack(const SaveTarget& target, const FileIdentity& written)
{
    const Attempt failed = failedBy(Step::failed);
    std::string old;
    if (!target.readable || !readWhole(target.file, old, oldContentAtMost))
        return failed;
    const FileHandle file = openPlaced(target);
    if (file == noFile)
        return failed;
    FileIdentity opened;
    std::string now;
    if (readIdentity(file, opened) && sameFile(opened, written) &&
        readWhole(file, now, oldContentAtMost))
        putOneWhole(file, old, now);
    closeFile(file);
    return failed;
}

Attempt replaceWhole(const SaveTarget& target, const std::string& content)
{
    std::string temporary;
    const FileHandle file = createBeside(target, temporary);
    if (file == noFile)
        return failedBy(Step::notPossible);
    const auto abandon = [&](Step step) {
        Attempt failed = failedBy(step);
        closeFile(file);
        removeBeside(target, temporary);
        return failed;
    };
    if (!writeWhole(file, content))
        return abandon(Step::failed);
    // After the write, which takes the set-user and set-group bits away
    // from a file written by anyone but root.
    FileIdentity written;
    if (const Step copied = copyAttributes(target, file, written);
        copied != Step::done)
        return abandon(copied);
    if (!flushToDisk(file))
        return abandon(Step::failed);
    if (const Step named = nameBeside(target, file, temporary);
        named != Step::done) {
        const Attempt failed = abandon(named);
        // An unnamed file that the system could not name after all: once
        // more, with a named one, which the system then gives.
        return named == Step::notPossible ? replaceWhole(target, content)
                                          : failed;
    }
    // Closing can report what a network file system failed to store.
    if (!closeFile(file)) {
        Attempt failed = failedBy(Step::failed);
        removeBeside(target, temporary);
        return failed;
    }
    const Step placed = putInPlace(target, temporary, written);
    if (placed == Step::notLasting)
        return putOldLevelBack(target, written);
    if (placed == Step::nameChanged)
        return {Step::failed, nameChangedDuringTheSave};
    return placed == Step::done ? Attempt{} : failedBy(placed);
}

// The old bytes are read first and put back on any failure; should the
// disk refuse that too, the new ones are tried again, so that the file
// holds one of the two whole whenever the disk lets it.
SaveResult rewriteInPlace(const SaveTarget& target, const std::string& content)
{
    if (!target.readable)
        return {false, "write-only: its old content cannot be read, to be "
                       "put back should the rewrite fail"};
    const FileHandle file = openForRewrite(target);
    if (file == noFile)
        return {false, systemFailure()};
    std::string old;
    if (!readWhole(file, old, oldContentAtMost) ||
        !reserveRoom(file, old.size(), content.size())) {
        SaveResult refused{false, systemFailure()};
        closeForRewrite(target, file);
        return refused;
    }
    if (putWhole(file, content)) {
        closeForRewrite(target, file);
        return {true, {}};
    }
    const std::string cause = systemFailure();
    const Stands stands = putOneWhole(file, old, content);
    // The data is on the disk or put back; closing cannot change that.
    closeForRewrite(target, file);
    return stands == Stands::second ? SaveResult{true, {}}
                                    : SaveResult{false, cause};
}

SaveResult rewriteIfAllowed(const SaveTarget& target,
                            const std::string& content)
{
    if (!target.rewritable)
        return {false, strangersFileNotWrittenInto};
    return rewriteInPlace(target, content);
}

}  // namespace

SaveResult replaceFileContent(const std::string& name,
                              const std::string& content)
{
    SaveTarget target = findSaveTarget(name);
    SaveResult result{false, target.refusal};
    if (target.found == Found::present && !target.replaceable) {
        result = rewriteIfAllowed(target, content);
    } else if (target.found != Found::refused) {
        const Attempt attempt = replaceWhole(target, content);
        if (attempt.step == Step::notPossible &&
            target.found == Found::present)
            result = rewriteIfAllowed(target, content);
        else
            result = {attempt.step == Step::done, attempt.cause};
    }
    closeSaveTarget(target);
    return result;
}
