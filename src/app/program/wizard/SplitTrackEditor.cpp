#include "app/program/wizard/SplitTrackEditor.h"

#include "app/queue/SplitJoinJobs.h"
#include "foundation/files/LPath.h"
#include "foundation/log/LLog.h"
#include "foundation/threads/LProcessContext.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Hidden: never listed as a track, and emptied with the folder.
constexpr const char* kJoiningMasterName = ".joining-master.wav";

bool IsRegularFile(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

} // namespace

bool DeleteTracks(const WizardTrackFolders& folders, const std::vector<std::string>& names)
{
    std::vector<std::string> order = ListTrackFiles(folders.save);
    bool all = true;
    for (const std::string& name : names) {
        const std::string path = folders.save + "/" + name;
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            LLogWarningF("Cannot delete the track %s", path.c_str());
            all = false;
            continue;
        }
        // The master goes with it: a re-run of the restoration starts from
        // the masters and would bring a deleted track back.
        const std::string master = folders.recording + "/" + name;
        if (unlink(master.c_str()) != 0 && errno != ENOENT) {
            LLogWarningF("Cannot delete the master copy %s: %s", master.c_str(), std::strerror(errno));
            all = false;
        }
        order.erase(std::remove(order.begin(), order.end(), name), order.end());
    }
    // A name given later to another track is not taken for the deleted one.
    StoreTrackOrder(folders, order);
    return all;
}

TrackRenameOutcome RenameTrack(const WizardTrackFolders& folders, const std::string& oldName,
                               const char* typed)
{
    TrackRenameOutcome outcome;
    outcome.check =
        PlanRecordingRename(folders.save.c_str(), oldName.c_str(), typed, nullptr, nullptr, &outcome.newName);
    // The tracks are WAV files the later pages open by their extension: a
    // typed extension is taken only as the track's own, letter for letter
    // (".WAV" for a ".wav" track changes nothing). A name already taken is
    // left as it is too, without a message: the user sees the list
    // unchanged and types another.
    if (outcome.check == RenameCheck::kRename) {
        char oldExtension[kLPathSize] = {};
        char newExtension[kLPathSize] = {};
        LPathGetExtension(oldExtension, oldName.c_str());
        LPathGetExtension(newExtension, outcome.newName.c_str());
        if (std::strcmp(oldExtension, newExtension) != 0)
            outcome.check = RenameCheck::kNothing;
    }
    if (outcome.check == RenameCheck::kExists)
        outcome.check = RenameCheck::kNothing;
    if (outcome.check != RenameCheck::kRename) {
        outcome.newName.clear();
        return outcome;
    }
    std::vector<std::string> order = ListTrackFiles(folders.save);
    const std::string oldWorking = folders.save + "/" + oldName;
    const std::string newWorking = folders.save + "/" + outcome.newName;
    const std::string oldMaster = folders.recording + "/" + oldName;
    const std::string newMaster = folders.recording + "/" + outcome.newName;
    const bool hasMaster = IsRegularFile(oldMaster);
    // Checked before anything moves, so that a refusal changes nothing: the
    // track and its master keep one name.
    if (hasMaster && Exists(newMaster)) {
        outcome.check = RenameCheck::kNothing;
        outcome.newName.clear();
        return outcome;
    }
    if (!RenameWithoutReplacing(oldWorking.c_str(), newWorking.c_str())) {
        outcome.failed = true;
        outcome.newName.clear();
        return outcome;
    }
    if (hasMaster && !RenameWithoutReplacing(oldMaster.c_str(), newMaster.c_str())) {
        if (!RenameWithoutReplacing(newWorking.c_str(), oldWorking.c_str()))
            LLogErrorF("Cannot give the track %s its old name back", newWorking.c_str());
        outcome.failed = true;
        outcome.newName.clear();
        return outcome;
    }
    // The track keeps its place in the side under its new name.
    std::replace(order.begin(), order.end(), oldName, outcome.newName);
    StoreTrackOrder(folders, order);
    return outcome;
}

bool TracksExist(const WizardTrackFolders& folders, const std::vector<std::string>& names)
{
    bool all = true;
    for (const std::string& name : names) {
        const std::string path = folders.save + "/" + name;
        if (!IsRegularFile(path)) {
            LLogErrorF(
                "The specified file \"%s\" does not exist. It may have been moved, renamed or deleted.",
                path.c_str());
            all = false;
        }
    }
    return all;
}

JobOutcome JoinTracks(LProcessContext* context, const WizardTrackFolders& folders, const std::string& first,
                      const std::string& second, std::string* joinedName)
{
    joinedName->clear();
    std::vector<std::string> order = ListTrackFiles(folders.save);
    JoinFilesArgs args;
    for (const std::string& name : {first, second}) {
        const std::string path = folders.save + "/" + name;
        if (!IsRegularFile(path)) {
            LLogErrorF(
                "The specified file \"%s\" does not exist. It may have been moved, renamed or deleted.",
                path.c_str());
            return JobOutcome::kFailed;
        }
        args.inputs.push_back(path);
    }
    // The masters are joined too, first and under a hidden name, so that a
    // re-run of the restoration (which starts from the masters) brings back
    // the joined track and not its two parts. The working copies may hold a
    // restoration already: the master is joined from the masters.
    const std::string firstMaster = folders.recording + "/" + first;
    const std::string secondMaster = folders.recording + "/" + second;
    const bool withMasters = IsRegularFile(firstMaster) && IsRegularFile(secondMaster);
    std::string joinedMaster;
    if (withMasters) {
        JoinFilesArgs masters;
        masters.inputs = {firstMaster, secondMaster};
        masters.outputFolder = folders.recording;
        masters.outputPath = folders.recording + "/" + kJoiningMasterName;
        if (JoinFiles(context, masters) != 0) {
            if (!masters.outputPath.empty())
                unlink(masters.outputPath.c_str());
            return context->IsStopRequested() ? JobOutcome::kCancelled : JobOutcome::kFailed;
        }
        joinedMaster = masters.outputPath;
    } else if (IsRegularFile(firstMaster) || IsRegularFile(secondMaster)) {
        LLogWarningF("Only one of the tracks %s and %s has a master copy; the joined track gets none",
                     first.c_str(), second.c_str());
    }
    args.outputFolder = folders.save;
    const int result = JoinFiles(context, args);
    if (result != 0) {
        // A kept partial result is no track of the user's.
        if (!args.outputPath.empty())
            unlink(args.outputPath.c_str());
        if (!joinedMaster.empty())
            unlink(joinedMaster.c_str());
        return context->IsStopRequested() ? JobOutcome::kCancelled : JobOutcome::kFailed;
    }
    char name[kLPathSize] = {};
    LPathGetFileName(name, args.outputPath.c_str());
    *joinedName = name;
    for (const std::string& path : args.inputs)
        unlink(path.c_str());
    // The joined track takes the place of the first of its parts.
    order.erase(std::remove(order.begin(), order.end(), second), order.end());
    std::replace(order.begin(), order.end(), first, std::string(name));
    StoreTrackOrder(folders, order);
    if (!joinedMaster.empty()) {
        const std::string master = folders.recording + "/" + name;
        if (rename(joinedMaster.c_str(), master.c_str()) != 0) {
            LLogErrorF("Cannot name the joined master copy %s: %s", master.c_str(), std::strerror(errno));
            unlink(joinedMaster.c_str());
        } else {
            unlink(firstMaster.c_str());
            unlink(secondMaster.c_str());
        }
    }
    return JobOutcome::kDone;
}
