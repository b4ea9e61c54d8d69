// Saving a file so that no kill, crash or failing disk leaves it half
// written, on every platform: the policy, over the platform's own steps.
//
// The platform reports what it finds at the name; the save works out from
// that, once, which plan applies: the new content goes into a temporary
// file beside the old one, with all the old file's attributes, is flushed
// to the disk, and then takes the old file's place in one step, so that
// the name holds either the old content whole or the new content whole at
// every moment. Where that would break what the user relies on (other
// links to the file, another program holding it), the file is rewritten in
// place instead, and its old bytes are put back if any step fails; but
// never a file whose name others could have made. The save says it saved
// only once it has seen the name hold the file it wrote, on the disk.
#include "file.h"

#include "file_steps.h"

namespace {

// How often a failed rewrite in place tries again to leave one content
// whole, the old one first, before it gives up.
constexpr int repairRounds = 3;

enum class Plan { refuse, writeInPlace, replace };

// What a save does with what it found at the name.
struct SavePlan {
    Plan plan = Plan::refuse;
    std::string refusal;
    // A new file of the user's own, not a copy of the old one's owner,
    // mode and attributes: the old one is another user's.
    bool asNew = false;
    // The old level cannot be read back to be put back: it keeps its file
    // until the new one is safe, which only a swap of names does.
    bool onlyBySwap = false;
    // Where the system cannot replace the file here.
    Plan otherwise = Plan::refuse;
    std::string otherwiseRefusal;
};

constexpr const char* writeOnlyNotRewritten =
    "write-only: its old content cannot be read, to be put back should the "
    "rewrite fail";

SavePlan planned(Plan plan, const std::string& refusal = {})
{
    SavePlan made;
    made.plan = plan;
    made.refusal = refusal;
    return made;
}

// The save's own words for each fact that stops it at the name.
struct Stop {
    Found found;
    const char* refusal;
};
constexpr Stop stops[] = {
    {Found::linkInSharedDirectory,
     "a link in a directory others may write is not followed"},
    {Found::notRegularFile, "not a regular file"},
    {Found::readOnlyForEveryone, "read-only for everyone"},
    {Found::readOnlyOrNotOnDisk, "read-only, or not a file on a disk"},
};

// The one place that decides what a save does.
SavePlan planSave(const SaveTarget& target)
{
    if (target.found == Found::unreachable)
        return planned(Plan::refuse, target.cause);
    for (const Stop& stop : stops)
        if (target.found == stop.found)
            return planned(Plan::refuse, stop.refusal);
    if (target.found == Found::absent)
        return planned(Plan::replace);
    const bool canBePutBack =
        target.readable && target.size <= oldContentAtMost;
    SavePlan plan = planned(Plan::replace);
    plan.onlyBySwap = target.namesNeedFlush && !canBePutBack;
    // Where others may add names, another link to the file, or the file
    // itself (neither the user's nor the system's), may be theirs: a name
    // they could have made is only replaced, by a file of the user's own
    // where it was another's.
    if ((target.otherLinks || target.owner != Owner::user) &&
        target.othersMayAddNames) {
        plan.asNew = target.owner != Owner::user;
        plan.otherwiseRefusal = strangersFileNotWrittenInto;
        return plan;
    }
    // A replacement would part the other links from the level.
    if (target.otherLinks || target.heldElsewhere)
        return target.readable ? planned(Plan::writeInPlace)
                               : planned(Plan::refuse, writeOnlyNotRewritten);
    if (target.readable)
        plan.otherwise = Plan::writeInPlace;
    else
        plan.otherwiseRefusal = writeOnlyNotRewritten;
    return plan;
}

Outcome putWhole(FileHandle file, const std::string& content)
{
    Outcome outcome = writeWhole(file, content);
    if (outcome)
        outcome = cutTo(file, content.size());
    if (outcome)
        outcome = flushToDisk(file);
    return outcome;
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

// The new file took the name, but may not keep it. The old level, read
// through the old file still open, is written back into the new one, found
// through the name only once it is seen to be the very file written (never
// another that took the name meanwhile). Either way the save failed:
// nothing proves the new level lasts.
Outcome putOldLevelBack(const SaveTarget& target, const FileIdentity& written,
                        Outcome failed, const std::string& keptAs)
{
    std::string old;
    const FileHandle file = target.readable &&
                                    readWhole(target.file, old, oldContentAtMost)
                                ? openPlaced(target, written)
                                : noFile;
    std::string now;
    if (file != noFile && readWhole(file, now, oldContentAtMost) &&
        putOneWhole(file, old, now) == Stands::first) {
        closeFile(file);
        return failed;
    }
    if (file != noFile)
        closeFile(file);
    // Under the temporary name, the next save would take it for what a
    // killed save left: it gets a name of its own, the one the user is told.
    if (std::string kept; !keptAs.empty()) {
        keepOldBeside(target, keptAs, kept);
        failed.cause +=
            "; the old level is kept as " + (kept.empty() ? keptAs : kept);
    }
    return failed;
}

// The one proof of a save, on every path: the name, looked up afresh, holds
// the file written, the directory's names are on the disk, and the new file
// kept open, if any, closed without a failure to store it.
Outcome provenSaved(SaveTarget& target, const FileIdentity& written)
{
    Outcome checked = checkName(target, written);
    if (checked)
        checked = flushNames(target);
    if (checked)
        checked = closeKept(target);
    return checked;
}

// The new file has the name; unless the name is seen to hold it, and the
// names are on the disk, that is undone. The old file is given its name
// back where a swap kept it; else its level is put back into the new file.
Outcome makeLast(SaveTarget& target, const std::string& temporary,
                 const FileIdentity& written, bool swapped)
{
    const Outcome checked = provenSaved(target, written);
    if (checked.step == Step::nameChanged) {
        // Nothing is written into what another program put there.
        if (swapped)
            swapBack(target, temporary);
        return {Step::failed, checked.cause};
    }
    if (checked) {
        if (swapped)  // the old file, now under the temporary name
            removeBeside(target, temporary);
        return checked;
    }
    const Outcome failed{Step::failed, checked.cause};
    if (swapped) {
        if (!swapBack(target, temporary))
            return putOldLevelBack(target, written, failed, temporary);
        removeBeside(target, temporary);
    } else if (target.found == Found::absent) {
        removeNew(target);
    } else {
        return putOldLevelBack(target, written, failed, "");
    }
    flushNames(target);
    return failed;
}

Outcome replaceWhole(SaveTarget& target, const SavePlan& plan,
                     const std::string& content)
{
    std::string temporary;
    Outcome created;
    const FileHandle file =
        createBeside(target, plan.asNew, temporary, created);
    if (file == noFile)
        return created;
    const auto abandon = [&](const Outcome& failed) {
        closeFile(file);
        removeBeside(target, temporary);
        return failed;
    };
    FileIdentity written;
    Outcome step = writeWhole(file, content);
    // After the write, which takes the set-user and set-group bits away
    // from a file written by anyone but root.
    if (step)
        step = copyAttributes(target, file, plan.asNew, written);
    if (step)
        step = flushToDisk(file);
    if (!step)
        return abandon(step);
    if (const Outcome named = nameBeside(target, file, temporary); !named) {
        abandon(named);
        // An unnamed file that the system could not name after all: once
        // more, with a named one, which the system then gives.
        return named.step == Step::notPossible
                   ? replaceWhole(target, plan, content)
                   : named;
    }
    // Closing can report what a network file system failed to store; where
    // the file stays open to mark it as a running save's, that comes with
    // the proof.
    if (const Outcome closed = closeWritten(target, file); !closed) {
        removeBeside(target, temporary);
        return closed;
    }
    bool swapped = false;
    if (const Outcome placed = putInPlace(target, temporary, plan.asNew,
                                          plan.onlyBySwap, swapped);
        !placed)
        return placed;
    return makeLast(target, temporary, written, swapped);
}

// The old bytes are read first and put back on any failure; should the
// disk refuse that too, the new ones are tried again, so that the file
// holds one of the two whole whenever the disk lets it.
Outcome rewriteInPlace(SaveTarget& target, const std::string& content)
{
    std::string cause;
    const FileHandle file = openForRewrite(target, cause);
    if (file == noFile)
        return {Step::failed, cause};
    std::string old;
    Outcome step = readWhole(file, old, oldContentAtMost);
    if (step)
        step = reserveRoom(file, old.size(), content.size());
    if (step) {
        step = putWhole(file, content);
        if (!step && putOneWhole(file, old, content) == Stands::second)
            step = {};
    }
    // Another who may write the directory may have moved the file away
    // meanwhile and put his own under the name: the level is not where the
    // user will look for it. Unproven, the old level is put back.
    if (step) {
        step = provenSaved(target, target.identity);
        if (!step)
            putOneWhole(file, old, content);
    }
    // The data is on the disk or put back; closing cannot change that.
    closeForRewrite(target, file);
    if (step.step == Step::nameChanged)
        step.step = Step::failed;
    return step;
}

// Exactly the plan it is handed: the way chosen, or where the system
// turns out not to allow a replacement here, the way the plan gave for
// that (never a replacement again).
Outcome carryOut(const SavePlan& plan, SaveTarget& target,
                 const std::string& content)
{
    Outcome outcome;
    switch (plan.plan) {
    case Plan::refuse:
        return {Step::failed, plan.refusal};
    case Plan::writeInPlace:
        return rewriteInPlace(target, content);
    case Plan::replace:
        outcome = replaceWhole(target, plan, content);
        break;
    }
    if (outcome.step != Step::notPossible || target.found != Found::present)
        return outcome;
    if (plan.otherwise == Plan::writeInPlace)
        return rewriteInPlace(target, content);
    return {Step::failed, plan.otherwiseRefusal};
}

}  // namespace

SaveResult replaceFileContent(const std::string& name,
                              const std::string& content)
{
    SaveTarget target = findSaveTarget(name);
    const Outcome outcome = carryOut(planSave(target), target, content);
    closeSaveTarget(target);
    return {outcome.step == Step::done, outcome.cause};
}
