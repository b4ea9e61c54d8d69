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

// A level file is a few kilobytes; an old file far larger is not read
// into memory to be put back, and not rewritten in place.
constexpr std::size_t oldContentAtMost = 1 << 20;

// How often a failed rewrite in place tries again to leave one content
// whole, the old one first, before it gives up.
constexpr int repairRounds = 3;

Step replaceWhole(const SaveTarget& target, const std::string& content)
{
    std::string temporary;
    const FileHandle file = createBeside(target, temporary);
    if (file == noFile)
        return Step::notPossible;
    const auto abandon = [&](Step outcome) {
        closeFile(file);
        removeBeside(target, temporary);
        return outcome;
    };
    if (const Step copied = copyAttributes(target, file); copied != Step::done)
        return abandon(copied);
    if (!writeWhole(file, content) || !flushToDisk(file))
        return abandon(Step::failed);
    // Closing can report what a network file system failed to store.
    if (!closeFile(file)) {
        removeBeside(target, temporary);
        return Step::failed;
    }
    return putInPlace(target, temporary);
}

bool putWhole(FileHandle file, const std::string& content)
{
    return writeWhole(file, content) && cutTo(file, content.size()) &&
           flushToDisk(file);
}

// The old bytes are read first and put back on any failure; should the
// disk refuse that too, the new ones are tried again, so that the file
// holds one of the two whole whenever the disk lets it.
bool rewriteInPlace(const SaveTarget& target, const std::string& content)
{
    const FileHandle file = openForRewrite(target);
    if (file == noFile)
        return false;
    std::string old;
    if (!readWhole(file, old, oldContentAtMost) ||
        !reserveRoom(file, old.size(), content.size())) {
        closeForRewrite(target, file);
        return false;
    }
    bool saved = putWhole(file, content);
    for (int round = 0; !saved && round < repairRounds; ++round) {
        if (putWhole(file, old))
            break;
        saved = putWhole(file, content);
    }
    // The data is on the disk or put back; closing cannot change that.
    closeForRewrite(target, file);
    return saved;
}

}  // namespace

bool replaceFileContent(const std::string& name, const std::string& content)
{
    SaveTarget target = findSaveTarget(name);
    bool saved = false;
    if (target.found == Found::present && !target.replaceable) {
        saved = target.rewritable && rewriteInPlace(target, content);
    } else if (target.found != Found::refused) {
        const Step outcome = replaceWhole(target, content);
        if (outcome == Step::notPossible)
            saved = target.found == Found::present && target.rewritable &&
                    rewriteInPlace(target, content);
        else
            saved = outcome == Step::done;
    }
    closeSaveTarget(target);
    return saved;
}
