#include "app/program/wizard/OutputMethodsPage.h"

#include "app/program/encoders/Mp3EncoderOnDemand.h"

#include "app/program/wizard/WizardLayout.h"
#include "app/program/wizard/WizardPageSupport.h"
#include "app/program/wizard/WizardTasks.h"
#include "foundation/log/LLog.h"
#include "foundation/settings/LSettings.h"
#include "gui/framework/LMessageBox.h"

#include <unistd.h>

OutputMethodsPage::OutputMethodsPage(WizardTrackFolders folders, WizardTrackReceiver* receiver,
                                     WizardSideActions actions)
    : folders_(std::move(folders)), receiver_(receiver), actions_(std::move(actions))
{
}

const LDialogTemplate* OutputMethodsPage::Template()
{
    static const LDialogTemplate dialogTemplate{kWizardPageWidth, 132, "Output Methods", true,
                                                WizardPageBuilder<OutputMethodsPage>};
    return &dialogTemplate;
}

void OutputMethodsPage::Layout()
{
    AddGroupBox(kMethodGroup, "Output Methods");
    WizardPlace(this, kMethodGroup, 18, 14, 604, 108);
    AddRadioButton(kAudioCd, "Burn recorded audio to an audio CD (for listening on a CD player).", 1);
    WizardPlace(this, kAudioCd, 30, 40, 578, 21);
    AddRadioButton(kMp3, "Convert recorded audio files to mp3.", 1);
    WizardPlace(this, kMp3, 30, 66, 578, 21);
    AddRadioButton(kNothing, "Do nothing. I want to do more work on these files.", 1);
    WizardPlace(this, kNothing, 30, 92, 578, 21);
}

void OutputMethodsPage::OnCreate()
{
    CheckMethod(ReadOutputMethod());
}

OutputMethod OutputMethodsPage::CheckedMethod() const
{
    if (GetCheck(kAudioCd))
        return OutputMethod::kAudioCd;
    if (GetCheck(kMp3))
        return OutputMethod::kMp3;
    return OutputMethod::kNothing;
}

void OutputMethodsPage::CheckMethod(OutputMethod method)
{
    SetCheck(kAudioCd, method == OutputMethod::kAudioCd);
    SetCheck(kMp3, method == OutputMethod::kMp3);
    SetCheck(kNothing, method == OutputMethod::kNothing);
}

bool OutputMethodsPage::CanOK()
{
    return PerformOutput();
}

bool OutputMethodsPage::PerformOutput()
{
    handOverFailed_ = false;
    const OutputMethod method = CheckedMethod();
    if (method == OutputMethod::kMp3) {
        // Declined or failed, the install has told the user; the wizard stays
        // with the tracks as they are.
        if (!EnsureMp3EncoderInstalled(GetView()))
            return false;
        Mp3Conversion conversion;
        std::string error;
        WizardConvertToMp3Task convert("Converting to mp3 file.", folders_.save, conversion, error);
        const JobOutcome result = JobOutcomeOf(convert.RunOver(this));
        // A conversion that stops (cancelled, or a track that will not
        // convert) still finishes: the MP3 files made so far go to the list,
        // and the tracks not converted stay in the working folder, which the
        // main window offers to keep once the wizard has closed.
        if (result == JobOutcome::kFailed) {
            const std::string text =
                error + " The tracks converted so far are added to your recordings; the others are kept.";
            LLogWarning(text.c_str());
            Tell(text.c_str());
        }
        const bool handed = HandOver(conversion.tracks, conversion.madeFrom, "Converting to mp3 file.");
        if (!handed) {
            // What was not taken is made again next time from its WAV.
            for (size_t i = 0; i < conversion.tracks.size(); ++i)
                if (!conversion.madeFrom[i].empty())
                    unlink((folders_.save + "/" + conversion.tracks[i]).c_str());
            // A taken MP3 took its WAV with it; the rest keep their WAVs.
            return false;
        }
    } else if (!HandOver(ListTrackFiles(folders_.save), {}, "Saving record files")) {
        return false;
    }
    if (method == OutputMethod::kAudioCd)
        LSettingsSetString("OutputFormat", "WIZARDBURN", "1");
    StoreOutputMethod(method);
    return true;
}

bool OutputMethodsPage::HandOver(const std::vector<std::string>& names,
                                 const std::vector<std::string>& madeFrom, const char* title)
{
    if (receiver_ == nullptr) {
        Tell("The tracks cannot be handed over: there is no main window to take them.");
        return false;
    }
    HandOverReport report;
    WizardAddSavedFilesTask add(title, *receiver_, folders_.save, names, madeFrom, report);
    const JobOutcome result = JobOutcomeOf(add.RunOver(this));
    if (result == JobOutcome::kDone)
        return true;
    if (report.left.empty() && report.landed.size() == names.size())
        return true;
    handOverFailed_ = true;
    // The receiver's own reason: a guess at one (a full or read-only
    // folder) would send the user after the wrong mend.
    std::string text = result == JobOutcome::kCancelled
                           ? "Adding the tracks to your recordings was cancelled."
                       : report.why.empty()
                           ? "Some tracks could not be added to your recordings folder."
                           : "Some tracks could not be added to your recordings folder: " + report.why + ".";
    // ' ' + std::string, not " " + std::string: GCC 12 at -O3 takes the latter
    // for a copy of a string over itself (-Wrestrict, GCC bug 105651).
    text += ' ' + std::to_string(report.landed.size()) + " of " + std::to_string(names.size()) +
            " tracks were added. The others are kept in " + folders_.save +
            ". Click Finish again once that is mended, or choose another output method. If you end the "
            "Wizard, they stay there and its next run offers them.";
    LLogWarning(text.c_str());
    Tell(text.c_str());
    return false;
}

bool OutputMethodsPage::CanCancel()
{
    return !actions_.mayCancel || actions_.mayCancel(this);
}

void OutputMethodsPage::OnHelp()
{
    LOpenHelpTopic("outputformat");
}

void OutputMethodsPage::Tell(const char* text)
{
    TellTrackPageError(this, text);
}
