// One reading of the restoration settings: what the Audio Settings page of
// Preferences shows for a source and connection, what the wizard's
// restoration page offers, and what a queued conversion (a session take)
// does to the samples are the same, with nothing stored and with each
// choice stored, for vinyl through an amplifier, vinyl direct phono and tape.

#include "PreferencesTestSupport.h"
#include "audio/devices/DeviceTestSupport.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

#include "app/program/preferences/PreferencesSheet.h"
#include "app/program/wizard/TrackRestoration.h"
#include "app/queue/ConvertRecordingJob.h"
#include "app/queue/ProcessQueueRecord.h"
#include "audio/effects/LRestorationChain.h"
#include "audio/formats/LAudioFileOpener.h"
#include "foundation/settings/LSettings.h"
#include "foundation/threads/LLocalProcessContext.h"
#include "gui/framework/LCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace quorin::test;

namespace {

using Page = AudioPreferencesPage;

// Returns the stored text, or "<absent>" when LSettingsGetString reports failure, so a check can
// compare a stored value and its absence with one string comparison. With nothing stored for
// Vinyl, the RIAA check below sees "<absent>", which is not "0", and so treats the source as
// vinyl.
std::string Setting(const char* section, const char* name)
{
    char text[260] = {};
    return LSettingsGetString(section, name, "<absent>", text) ? text : "<absent>";
}

// A null value deletes the setting so that a case can mean "nothing stored". An empty string is
// stored as it is, which the "normalization stored empty" case relies on to differ from null.
void Store(const char* section, const char* name, const char* value)
{
    if (value == nullptr)
        LSettingsDelete(section, name);
    else
        LSettingsSetString(section, name, value);
}

// Reads the whole file as interleaved samples: the vector holds length times channels values,
// while Read is given the length in frames. The one-second stereo take at 44100 Hz gives 88200
// values.
std::vector<int32_t> Samples(const std::string& path)
{
    LSoundSourcePtr source;
    LOpenAudioFileSource(source, path.c_str());
    std::vector<int32_t> samples;
    // An unreadable file yields an empty vector, which SetUp's ASSERT_FALSE and the size check
    // after each conversion both catch.
    if (source->GetStatus() != kSoundStatusOk)
        return samples;
    samples.resize(static_cast<size_t>(source->GetLength() * source->GetChannels()));
    source->Seek(0);
    source->Read(samples.data(), source->GetLength());
    return samples;
}

// Root mean square over every channel's samples together. An empty vector gives 0 instead of
// dividing by zero.
double Rms(const std::vector<int32_t>& samples)
{
    double sum = 0;
    for (int32_t s : samples)
        sum += static_cast<double>(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// Largest absolute sample, starting from 0, so an empty vector gives 0.
int32_t Peak(const std::vector<int32_t>& samples)
{
    int32_t peak = 0;
    for (int32_t s : samples)
        peak = std::max(peak, std::abs(s));
    return peak;
}

// The six boxes as a page shows them.
using Boxes = LRestorationFlags;

// Gathers the six boxes into one LRestorationFlags so two openings of the page can be compared
// whole with == and the wizard's reading field by field.
Boxes Shown(Page& page)
{
    Boxes shown;
    shown.dcOffset = page.GetCheck(Page::kDcOffsetCheck);
    shown.highPass = page.GetCheck(Page::kHighPassCheck);
    shown.clickPop = page.GetCheck(Page::kClickPopCheck);
    shown.noiseReduction = page.GetCheck(Page::kNoiseReduceCheck);
    shown.riaa = page.GetCheck(Page::kRiaaCheck);
    shown.normalize = page.GetCheck(Page::kNormalizeCheck);
    return shown;
}

// Each test gets a private home with a fake default line input, the Music/Quorin folders and a
// one-second test take that every case converts.
class RestorationSettingsTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        if (!HaveTool("sox"))
            GTEST_SKIP() << "sox is not installed (make deps installs it)";
        GuiApp();
        unsetenv("QUORIN_DRIVES");
        fake_.backend.AddInput(MakeDevice("line", "Line In", 2, "pci"));
        fake_.backend.SetDefaultInput("line");
        // The parent folder is made first because mkdir does not create missing parents.
        mkdir(home_.Path("Music").c_str(), 0755);
        mkdir(home_.Path("Music/Quorin").c_str(), 0755);
        // A 100 Hz tone 20 dB below full scale: the RIAA playback curve
        // lifts it by about 13 dB against 1 kHz, which passes as it is.
        ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(dir_.Path("take.wav")) +
                             " synth 1 sine 100 vol 0.1"),
                  0);
        // The unconverted samples are the reference for every gain, peak and identity check.
        take_ = Samples(dir_.Path("take.wav"));
        ASSERT_FALSE(take_.empty());
    }

    // The take converted as the queue converts a session's take.
    std::vector<int32_t> Converted()
    {
        ProcessQueueRecord record;
        record.Reset();
        // The source is kept, because every case in the loop converts the same take.wav.
        record.deleteSource = 0;
        const std::string output = dir_.Path("out");
        EXPECT_TRUE(SetQueueText(record.sourcePath, dir_.Path("take.wav").c_str()));
        EXPECT_TRUE(SetQueueText(record.outputFolder, output.c_str()));
        EXPECT_TRUE(SetQueueText(record.outputExtension, ".wav"));
        EXPECT_TRUE(SetQueueText(record.durationText, "0:00:01.00"));
        LLocalProcessContext context;
        EXPECT_EQ(ConvertRecordingJob(&context, record), kJobDone);
        std::vector<int32_t> samples = Samples(record.destinationPath);
        // The output folder is removed after reading, so the next case's conversion starts without
        // an earlier result in place.
        RemoveTree(output);
        return samples;
    }

    FakeDevices fake_;
    // Records any message box shown; a case fails if the Preferences sheet raised one.
    BoxAnswerer boxes_;
    TempDir dir_;
    std::vector<int32_t> take_;
};

} // namespace

TEST_F(RestorationSettingsTest, WhatThePagesShowIsWhatTheConversionDoes)
{
    struct Case
    {
        const char* what;
        const char* vinyl; // stored values, null: nothing stored
        const char* amp;
        const char* equalization;
        const char* other; // a setting of another tool
        const char* otherValue;
        int connection; // chosen on the page: -1 as stored, 0 via amp, 1 direct phono
        bool riaa;      // shown (and done)
        bool normalize;
    } cases[] = {
        {"fresh, direct phono chosen", nullptr, nullptr, nullptr, nullptr, nullptr, 1, true, false},
        {"fresh, as it is (through an amplifier)", nullptr, nullptr, nullptr, nullptr, nullptr, -1, false,
         false},
        {"direct phono stored", "1", "0", nullptr, nullptr, nullptr, -1, true, false},
        {"direct phono, RIAA stored off", "1", "0", "0", nullptr, nullptr, -1, false, false},
        {"direct phono, RIAA stored on", "1", "0", "1", nullptr, nullptr, -1, true, false},
        {"through an amplifier, RIAA stored on", "1", "1", "1", nullptr, nullptr, -1, false, false},
        {"tape, RIAA stored on", "0", "0", "1", nullptr, nullptr, -1, false, false},
        {"tape, click/pop stored on", "0", "1", nullptr, "ClickPop", "1", -1, false, false},
        {"direct phono chosen back, RIAA stored off", "1", "1", "0", nullptr, nullptr, 1, false, false},
        {"normalization stored on", nullptr, nullptr, nullptr, "Normalization", "1", -1, false, true},
        {"normalization stored empty", nullptr, nullptr, nullptr, "Normalization", "", -1, false, false},
    };
    // Every case first clears the six restoration keys and NormalizeLevel, so values stored by an
    // earlier case or by the page do not carry over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name :
             {"DCOffset", "HPF", "ClickPop", "NoiseReduce", "Equalization", "Normalization"})
            LSettingsDelete("AudioRestoration", name);
        LSettingsDelete("Settings", "NormalizeLevel");
        Store("RecordingSource", "Vinyl", c.vinyl);
        Store("RecordingSource", "Amp", c.amp);
        Store("AudioRestoration", "Equalization", c.equalization);
        if (c.other != nullptr)
            Store("AudioRestoration", c.other, c.otherValue);

        Boxes chosen;
        PreferencesSheet first;
        ASSERT_TRUE(RunSheet<PreferencesSheet>(first, "Quorin Preferences", 1, [&](PreferencesSheet& sheet) {
            Page& audio = sheet.Audio();
            // A connection of -1 leaves the page as the stored settings open it. Otherwise the
            // pull-down item is selected and kConnectionChanged is sent, as a user's change would
            // send it.
            if (c.connection >= 0) {
                audio.SelectPullDownItem(Page::kConnectionList, c.connection);
                audio.SendCommand(Page::kConnectionChanged);
            }
            chosen = Shown(audio);
            // The RIAA box is enabled only when the source is not stored as "0" (tape) and the
            // connection is direct phono, either chosen here or left as stored with Amp "0". In
            // "tape, RIAA stored on" it is disabled; with nothing stored and nothing chosen, Amp
            // reads "<absent>", so it is disabled too.
            EXPECT_EQ(
                audio.IsControlEnabled(Page::kRiaaCheck),
                Setting("RecordingSource", "Vinyl") != "0" &&
                    (c.connection == 1 || (c.connection < 0 && Setting("RecordingSource", "Amp") == "0")));
            sheet.SendCommand(kCommandOK);
        }));
        EXPECT_EQ(chosen.riaa, c.riaa);
        EXPECT_EQ(chosen.normalize, c.normalize);
        // Click/pop is never shown checked for a tape source, even when ClickPop is stored as "1".
        EXPECT_FALSE(chosen.clickPop && Setting("RecordingSource", "Vinyl") == "0");
        EXPECT_TRUE(boxes_.Seen().empty()) << boxes_.Last();
        // An untouched OK stores no restoration choice.
        EXPECT_EQ(Setting("AudioRestoration", "Equalization"), c.equalization ? c.equalization : "<absent>");

        // Opened again, the page shows the same; so does the wizard.
        PreferencesSheet second;
        bool shownAgain = false;
        // The second sheet is closed with Cancel, so RunSheet is expected to report false.
        // shownAgain proves that the comparison inside the callback actually ran.
        EXPECT_FALSE(
            RunSheet<PreferencesSheet>(second, "Quorin Preferences", 1, [&](PreferencesSheet& sheet) {
                EXPECT_TRUE(Shown(sheet.Audio()) == chosen);
                shownAgain = true;
                sheet.SendCommand(kCommandCancel);
            }));
        EXPECT_TRUE(shownAgain);
        // The wizard reads the same settings and must agree with the page on each of the six
        // choices.
        const RestorationChoices wizard = ReadRestorationChoices();
        EXPECT_EQ(wizard.riaa, chosen.riaa);
        EXPECT_EQ(wizard.clickPop, chosen.clickPop);
        EXPECT_EQ(wizard.normalize, chosen.normalize);
        EXPECT_EQ(wizard.dcOffset, chosen.dcOffset);
        EXPECT_EQ(wizard.noiseReduction, chosen.noiseReduction);
        EXPECT_EQ(wizard.highPass, chosen.highPass);

        // And the conversion does what the page showed.
        const std::vector<int32_t> out = Converted();
        // The conversion must keep the sample count, or the gain and identity checks below would
        // compare different lengths.
        ASSERT_EQ(out.size(), take_.size());
        // Gain in dB from the ratio of RMS levels. An RMS ratio of about 4.47 gives about 13 dB,
        // the middle of the RIAA window.
        const double gainDb = 20 * std::log10(Rms(out) / Rms(take_));
        // RIAA is checked first because it changes the level even when normalization is also
        // shown.
        if (chosen.riaa) {
            EXPECT_GT(gainDb, 9.0);
            EXPECT_LT(gainDb, 17.0);
        } else if (chosen.normalize) {
            // 80 % of full scale, from a tenth.
            EXPECT_NEAR(Peak(out) / static_cast<double>(Peak(take_)), 8.0, 0.2);
        } else {
            // With neither RIAA nor normalization shown, the output must match the take sample for
            // sample.
            EXPECT_TRUE(out == take_) << "changed by " << gainDb << " dB";
        }
    }
}
