// The restoration chain: its settings, its tools in their order, the DC
// offset tool, and restoring the saved files of a recording in place.

#include "audio/core/LSoundSamples.h"
#include "audio/effects/LDbGain.h"
#include "audio/effects/LRestorationChain.h"
#include "audio/effects/LRestorationTasks.h"
#include "audio/effects/LSpeedChangeSoundFilter.h"
#include "audio/formats/LAudioFileOpener.h"
#include "audio/formats/wav/LWavCodecSettings.h"
#include "audio/formats/wav/LWaveFormatBlock.h"
#include "audio/restore/RestoreTestSignals.h"
#include "foundation/files/LFileSystem.h"
#include "foundation/settings/LSettings.h"
#include "foundation/threads/LLocalProcessContext.h"
#include "support/TempHome.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sstream>

using namespace quorin::test;

namespace {

// The setting keys in kRestorationSection, one per tool, that SetAllTools writes. "Equalization"
// is the key the RIAA flag is read from, as the click/pop and RIAA test shows.
const char* const kTools[] = {"DCOffset", "HPF", "ClickPop", "NoiseReduce", "Equalization", "Normalization"};

// Process context that records the texts it is sent and can ask for a stop. Level-0 texts go to
// titles, which the tests compare with the tool names the chain announces.
class RecordingContext : public LLocalProcessContext
{
public:
    explicit RecordingContext(int stopAfter = -1) : stopAfter_(stopAfter) {}
    // A negative stopAfter never stops and never counts polls, because the && short-circuits.
    // Otherwise the first stopAfter polls answer false and every later one true. With 2, polls 0
    // and 1 go on and poll 2 stops; with 0, the very first poll stops.
    bool IsStopRequested() override { return stopAfter_ >= 0 && polls_++ >= stopAfter_; }
    void Message(const char* text) override { messages.push_back(text); }
    // Texts at any level other than 0 are dropped, so titles holds only level-0 texts.
    void MessageLevel(const char* text, int level) override
    {
        if (level == 0)
            titles.push_back(text);
    }
    std::vector<std::string> titles;
    std::vector<std::string> messages;

private:
    int stopAfter_;
    int polls_ = 0;
};

// Writes the same value to every tool key. The tests use "1", "0" and "" here, and "" and "0" are
// not always treated alike.
void SetAllTools(const char* value)
{
    for (const char* name : kTools)
        LSettingsSetString(kRestorationSection, name, value);
}

// Binary mode keeps the bytes exact, so a WAV file can be compared with its earlier contents. A
// file that cannot be opened yields an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Skips every name starting with '.', which covers "." and "..". Sorting makes the result
// independent of readdir's order, so it can be compared with a literal list. A folder that cannot
// be opened gives an empty list.
std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Adds nothing of its own; the chain tests run under TempHomeTest's setup.
class RestorationChainTest : public TempHomeTest
{
};

} // namespace

TEST_F(RestorationChainTest, OneRuleForWhetherAToolIsOn)
{
    // Each row stores one value as both the HPF tool and the Vinyl source setting. Missing or
    // empty turns the tool off but still counts as vinyl. "0" and "00" turn both off, while " 0"
    // turns both on.
    struct Case
    {
        const char* value; // null: missing
        bool tool;
        bool vinyl;
    } cases[] = {{nullptr, false, true}, {"", false, true},   {"0", false, false}, {"00", false, false},
                 {"1", true, true},      {"yes", true, true}, {" 0", true, true}};
    for (const Case& c : cases) {
        if (c.value) {
            LSettingsSetString(kRestorationSection, "HPF", c.value);
            LSettingsSetString(kRecordingSourceSection, "Vinyl", c.value);
        } else {
            LSettingsDelete(kRestorationSection, "HPF");
            LSettingsDelete(kRecordingSourceSection, "Vinyl");
        }
        EXPECT_EQ(LReadRestorationFlags().highPass, c.tool) << (c.value ? c.value : "(missing)");
        // Only HPF is stored here, so Any() is expected to follow the HPF value alone.
        EXPECT_EQ(LReadRestorationFlags().Any(), c.tool) << (c.value ? c.value : "(missing)");
        EXPECT_EQ(IsVinylRecording(), c.vinyl) << (c.value ? c.value : "(missing)");
    }
}

// RIAA equalization is on unless stored "0", and click/pop reduction off
// unless stored on; whatever is stored, the first runs only for vinyl
// connected direct phono and the second only for vinyl.
TEST_F(RestorationChainTest, TheSourceDecidesClickPopAndRiaa)
{
    // Worked rows: with Vinyl missing (counted as vinyl) and Amp "0" (direct phono), RIAA runs
    // although nothing is stored, while click/pop stays off. An empty Amp counts as not direct
    // phono, so RIAA is off even when stored "1". Vinyl "0" turns both off whatever is stored.
    struct Case
    {
        const char* vinyl; // null: missing
        const char* amp;
        const char* stored; // both tools' value, null: missing
        bool clickPop;
        bool riaa;
    } cases[] = {
        {nullptr, nullptr, nullptr, false, false},
        {nullptr, "0", nullptr, false, true},
        {"1", "0", "", false, true},
        {"1", "0", "0", false, false},
        {"1", "0", "1", true, true},
        {"1", "1", "1", true, false},
        {"1", "", "1", true, false},
        {"0", "0", "1", false, false},
        {"0", "1", nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.vinyl ? c.vinyl : "-") + "/" + (c.amp ? c.amp : "-") + "/" +
                     (c.stored ? c.stored : "-"));
        // A null value deletes the key, so the missing case is tested apart from an empty string.
        auto store = [](const char* section, const char* name, const char* value) {
            if (value)
                LSettingsSetString(section, name, value);
            else
                LSettingsDelete(section, name);
        };
        store(kRecordingSourceSection, "Vinyl", c.vinyl);
        store(kRecordingSourceSection, "Amp", c.amp);
        store(kRestorationSection, "ClickPop", c.stored);
        store(kRestorationSection, "Equalization", c.stored);
        const LRestorationFlags flags = LReadRestorationFlags();
        EXPECT_EQ(flags.clickPop, c.clickPop);
        EXPECT_EQ(flags.riaa, c.riaa);
        LRestorationTools tools;
        LReadRestorationSettings(tools);
        EXPECT_EQ(tools.clickPop, c.clickPop);
        EXPECT_EQ(tools.riaa, c.riaa);
        // A restoration is requested exactly when either tool is on in this table.
        EXPECT_EQ(IsRestorationRequested(), c.clickPop || c.riaa);
        RecordingContext context;
        // A short source of 4410 frames (0.1 s) is enough, because only the titles the chain
        // announces are checked.
        LSoundSourcePtr source = MakeSource(44100, 2, MusicLike(44100, 2, 4410, -12));
        ASSERT_EQ(ApplyRestorationChain(&context, source), 0);
        // Each tool, when on, must be announced exactly once.
        EXPECT_EQ(std::count(context.titles.begin(), context.titles.end(), "RIAA Equalization"),
                  c.riaa ? 1 : 0);
        EXPECT_EQ(std::count(context.titles.begin(), context.titles.end(), "Click Pop Remover"),
                  c.clickPop ? 1 : 0);
    }
}

TEST_F(RestorationChainTest, SpeedCorrectionOnlyForVinyl)
{
    // Only vinyl gets a speed correction, with a missing Vinyl counted as vinyl. Speed "1" maps to
    // 33 at 45 and "2" to 78 at 45. "0", "3" and a missing speed all give normal speed.
    struct Case
    {
        const char* vinyl;
        const char* speed;
        int32_t want;
    } cases[] = {{nullptr, "1", kRecordingSpeed33At45}, {"1", "2", kRecordingSpeed78At45},
                 {"1", "0", kRecordingSpeedNormal},     {"0", "1", kRecordingSpeedNormal},
                 {"0", "2", kRecordingSpeedNormal},     {"1", "3", kRecordingSpeedNormal},
                 {"1", nullptr, kRecordingSpeedNormal}};
    for (const Case& c : cases) {
        if (c.vinyl)
            LSettingsSetString(kRecordingSourceSection, "Vinyl", c.vinyl);
        else
            LSettingsDelete(kRecordingSourceSection, "Vinyl");
        if (c.speed)
            LSettingsSetString(kRecordingSourceSection, "RecordingSpeed", c.speed);
        else
            LSettingsDelete(kRecordingSourceSection, "RecordingSpeed");
        EXPECT_EQ(GetRecordingSpeedCorrection(), c.want);
    }
}

TEST_F(RestorationChainTest, ToolsRunInTheirOrder)
{
    // Vinyl is left unset, which counts as vinyl, so click/pop and speed correction are allowed.
    SetAllTools("1");
    // A record player connected direct phono: every tool may run.
    LSettingsSetString(kRecordingSourceSection, "Amp", "0");
    // Speed "1" adds the 45-to-33 conversion, which must come between the high-pass filter and
    // click/pop removal.
    LSettingsSetString(kRecordingSourceSection, "RecordingSpeed", "1");
    RecordingContext context;
    LSoundSourcePtr source = MakeSource(44100, 2, MusicLike(44100, 2, 44100, -12));
    ASSERT_EQ(ApplyRestorationChain(&context, source), 0);
    // DC offset and Normalize each announce two titles. The order here is the order in which the
    // chain is required to run its tools.
    const std::vector<std::string> want = {
        "DC Offset",         "DC Offset Correction", "High Pass Filter",  "45To33RPM convert",
        "Click Pop Remover", "Noise Reduction",      "RIAA Equalization", "Normalize",
        "Normalizing"};
    EXPECT_EQ(context.titles, want);
    char status[260] = {};
    WorkerStatus().GetStatusText(status);
    // The status shown afterwards is the last tool's.
    EXPECT_STREQ(status, "Normalize...");
    EXPECT_EQ(source->GetStatus(), kSoundStatusOk);
    EXPECT_EQ(source->GetRate(), 44100);
    // Slowed to the record's own speed, and normalized to 80 % of full scale.
    const int64_t length = source->GetLength();
    // 45 / 33⅓ = 1.35, so one second at 44100 Hz grows to about 59535 frames. The tolerance is 4
    // frames.
    EXPECT_NEAR(static_cast<double>(length), 44100 * 1.35, 4);
    source->Seek(0);
    const std::vector<int32_t> out = ReadAll(source, length);
    // 0.8 × 524272 ≈ 419418, allowed to be off by 1 % of full scale.
    EXPECT_NEAR(LSamplePeak(out.data(), length, 2), 0.8 * 524272, 0.01 * 524272);
}

TEST_F(RestorationChainTest, NothingOnLeavesTheSourceAlone)
{
    // With Vinyl "0", neither "" nor "0" may run a tool. The speed setting is ignored too, so the
    // source pointer must stay the same object.
    for (const char* value : {"", "0"}) {
        SetAllTools(value);
        LSettingsSetString(kRecordingSourceSection, "Vinyl", "0");
        LSettingsSetString(kRecordingSourceSection, "RecordingSpeed", "1");
        RecordingContext context;
        LSoundSourcePtr source = MakeSource(44100, 1, {1, 2, 3});
        LSoundSource* before = source.Get();
        EXPECT_EQ(ApplyRestorationChain(&context, source), 0);
        EXPECT_EQ(source.Get(), before);
        EXPECT_TRUE(context.titles.empty());
    }
}

TEST_F(RestorationChainTest, FailedSourceStopsBeforeAnyTool)
{
    SetAllTools("1");
    LSoundSourcePtr source;
    LSetFailedSource(source, kSoundStatusCannotOpen);
    RecordingContext context;
    // A failed source returns 2, unlike a stop, which returns 1 elsewhere, and no tool is
    // announced.
    EXPECT_EQ(ApplyRestorationChain(&context, source), 2);
    EXPECT_TRUE(context.titles.empty());
}

TEST(DcOffsetTool, RemovesOffsetsOfAnySizeExactly)
{
    // a = 2^18 = 262144.
    const int32_t a = 1 << 18;
    // The offsets near INT32_MAX and INT32_MIN still fit once v is added, because |v| ≤ a. The
    // test therefore checks that the mean is formed without overflowing.
    for (int32_t offset : {100, -100, 7777777, INT32_MAX - a, INT32_MIN + a}) {
        std::vector<int32_t> samples;
        std::vector<int32_t> want;
        for (int f = 0; f < 30000; ++f) {
            // Frame pairs carry -x then +x, with x = a shifted right by 0–6 bits. Every pair sums
            // to 0, and 30000 frames make 15000 whole pairs, so the true mean of each channel is
            // exactly the offset it was given.
            const int32_t v = (f % 2 ? a : -a) >> ((f / 2) % 7); // each pair sums to 0
            samples.push_back(v + offset);
            // The second channel gets -offset/2, so each channel has its own offset to remove.
            samples.push_back(v - offset / 2);
            want.push_back(v);
        }
        LSoundSourcePtr source = MakeSource(44100, 2, samples);
        LLocalProcessContext context;
        ASSERT_EQ(RunDcOffsetTool(&context, source), 0);
        // The tool must hand the source back rewound to the start.
        EXPECT_EQ(source->GetPosition(), 0);
        const std::vector<int32_t> out = ReadAll(source, 30000);
        for (int f = 0; f < 30000; ++f) {
            ASSERT_EQ(out[f * 2], want[f]) << offset << " frame " << f;
            ASSERT_EQ(out[f * 2 + 1], want[f]) << offset << " frame " << f;
        }
    }
}

TEST(DcOffsetTool, EmptySourceGetsNoOffsetAndStopIsHonoured)
{
    LLocalProcessContext context;
    LSoundSourcePtr empty = MakeSource(44100, 1, {});
    // An empty source is not an error.
    EXPECT_EQ(RunDcOffsetTool(&context, empty), 0);
    LSoundSourcePtr source = MakeSource(44100, 1, std::vector<int32_t>(100000, 5));
    LSoundSource* before = source.Get();
    // Stops on the third poll, which must come before 100000 frames are done. Returning 1 means
    // the source is left unreplaced.
    RecordingContext stopping(2);
    EXPECT_EQ(RunDcOffsetTool(&stopping, source), 1);
    EXPECT_EQ(source.Get(), before);
}

TEST(RiaaTool, StopBeforeTheCurveLeavesTheSource)
{
    LSoundSourcePtr source = MakeSource(44100, 1, std::vector<int32_t>(1000, 5));
    LSoundSource* before = source.Get();
    // Stops on the very first poll, so the RIAA curve is never applied.
    RecordingContext stopping(0);
    EXPECT_EQ(RunRiaaTool(&stopping, source), 1);
    EXPECT_EQ(source.Get(), before);
}

TEST(SpeedTasks, ConversionsWrapTheSource)
{
    RecordingContext context;
    LSoundSourcePtr source = MakeSource(44100, 2, std::vector<int32_t>(88200, 0));
    EXPECT_EQ(Convert45To33Rpm(&context, source), 0);
    auto* slow = dynamic_cast<LSpeedChangeSoundFilter*>(source.Get());
    ASSERT_NE(slow, nullptr);
    // 44100 × 1.35 = 59535, the same factor seen in the chain's length.
    EXPECT_EQ(slow->GetResampledRate(), 59535);
    // A second conversion wraps the already wrapped source. The titles then record both
    // conversions, in order.
    EXPECT_EQ(Convert78To45Rpm(&context, source), 0);
    EXPECT_EQ(context.titles, (std::vector<std::string>{"45To33RPM convert", "78To45RPM convert"}));
}

namespace {

class RestoreSavedFilesTest : public TempHomeTest
{
protected:
    // Creates three one-second, 16-bit stereo sine files, each shifted by +0.2 of full scale, in
    // the save folder. The folder sits under the recording folder, which must not lie inside the
    // output folder.
    void SetUp() override
    {
        if (!HaveTool("sox"))
            GTEST_SKIP() << "sox is not installed (make deps installs it)";
        output_ = home_.Path("output");
        LSettingsSetString("Settings", "AppOutputFolder", output_.c_str());
        char recording[260] = {};
        ASSERT_TRUE(GetRecordingFolder(recording));
        // The wizard's working folder is private, apart from the output folder.
        EXPECT_EQ(std::string(recording).rfind(output_, 0), std::string::npos);
        EXPECT_NE(std::string(recording).find("/Quorin/Recording"), std::string::npos);
        save_ = std::string(recording) + "/save";
        ASSERT_EQ(RunCommand("mkdir -p '" + save_ + "'"), 0);
        // Tracks with a DC offset that the DC tool takes away.
        for (const char* name : {"a.wav", "b.wav", "c.wav"})
            ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 '" + save_ + "/" + name +
                                 "' synth 1 sine 300 vol 0.3 dcshift 0.2"),
                      0);
        names_.Add("a.wav");
        names_.Add("b.wav");
        names_.Add("c.wav");
    }

    std::string Path(const char* name) const { return save_ + "/" + name; }

    // The mean of the first channel, in full scale.
    double Mean(const char* name)
    {
        LSoundSourcePtr source;
        LOpenAudioFileSource(source, Path(name).c_str());
        EXPECT_EQ(source->GetStatus(), kSoundStatusOk);
        const std::vector<int32_t> all = ReadAll(source, source->GetLength());
        double sum = 0;
        for (size_t i = 0; i < all.size(); i += 2)
            sum += all[i];
        // Averages the even-index samples, which are the first channel of these stereo files, over
        // the frame count. Dividing by 524288 gives a fraction of full scale, about 0.2 for the
        // shifted originals.
        return sum / (all.size() / 2) / 524288.0;
    }

    std::string output_;
    std::string save_;
    LStringList names_;
};

} // namespace

// Only settings that all say "0" leave the files alone; to this step an
// empty setting counts as on, so settings never written pass every file
// through the chain (which then runs no tool) into the user's WAV format.
TEST_F(RestoreSavedFilesTest, OnlySettingsThatAllSayZeroTouchNothing)
{
    char codec[260] = {};
    ASSERT_TRUE(LGetWavCodecSettingsPath(codec));
    LWaveFormatBlock wide;
    // Saves 24-bit as the user's WAV format, so a rewritten file reads 24 in soxi while an
    // untouched one still reads 16.
    LSetWaveFormatBlock(wide, 1, 44100, 2, 24);
    ASSERT_TRUE(LSaveWavCodecSettings(wide, codec));
    const std::string before = ReadFile(Path("a.wav"));
    const double mean = Mean("a.wav");
    struct Case
    {
        const char* value;
        bool rewritten;
    } cases[] = {{"0", false}, {"", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.value + "\"");
        SetAllTools(c.value);
        // Only "0" counts as all off for saved files; "" counts as on here, although the chain's
        // flags treat it as off.
        EXPECT_EQ(AreAllRestorationSettingsOff(), !c.rewritten);
        EXPECT_FALSE(LReadRestorationFlags().Any()) << "the chain itself runs no tool";
        RecordingContext context;
        EXPECT_EQ(RestoreSavedFiles(&context, names_), 0);
        for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
            EXPECT_EQ(CaptureCommand("soxi -b '" + Path(name) + "'"), c.rewritten ? "24\n" : "16\n") << name;
            // No DC tool runs in either case, so the 0.2 offset must survive the rewrite to 24
            // bits.
            EXPECT_NEAR(Mean(name), mean, 0.001) << name;
        }
        if (!c.rewritten) {
            // With everything "0", the file must be byte-identical, not merely equal in sound.
            EXPECT_EQ(ReadFile(Path("a.wav")), before);
        }
    }
}

TEST_F(RestoreSavedFilesTest, FilesAreRestoredInPlace)
{
    SetAllTools("0");
    LSettingsSetString(kRestorationSection, "DCOffset", "1");
    // Confirms the offset is there before the run, so the zero mean afterwards shows the DC tool
    // ran.
    EXPECT_NEAR(Mean("b.wav"), 0.2, 0.01);
    RecordingContext context;
    ASSERT_EQ(RestoreSavedFiles(&context, names_), 0);
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        EXPECT_NEAR(Mean(name), 0.0, 0.001) << name;
    // Only the three names remain, so no working file is left beside the restored ones.
    EXPECT_EQ(FolderEntries(save_), (std::vector<std::string>{"a.wav", "b.wav", "c.wav"}));
    // sox reads what we wrote.
    EXPECT_EQ(CaptureCommand("soxi -r '" + Path("a.wav") + "'"), "44100\n");
}

TEST_F(RestoreSavedFilesTest, FailuresLeaveTheOriginals)
{
    SetAllTools("0");
    LSettingsSetString(kRestorationSection, "DCOffset", "1");
    const std::string originals[] = {ReadFile(Path("a.wav")), ReadFile(Path("b.wav")),
                                     ReadFile(Path("c.wav"))};
    // A stop while the first file is being written (its DC pass polls 7
    // times) leaves it as it was, with nothing beside it.
    RecordingContext stopping(10);
    EXPECT_EQ(RestoreSavedFiles(&stopping, names_), 1);
    int untouched = 0;
    // Any file that did change must at least be properly restored. Then untouched must be 3, so
    // the stop left every file as it was.
    for (int i = 0; i < 3; ++i) {
        const char* name = i == 0 ? "a.wav" : (i == 1 ? "b.wav" : "c.wav");
        if (ReadFile(Path(name)) == originals[i])
            ++untouched;
        else
            EXPECT_NEAR(Mean(name), 0.0, 0.001) << name;
    }
    EXPECT_EQ(untouched, 3);
    EXPECT_EQ(FolderEntries(save_), (std::vector<std::string>{"a.wav", "b.wav", "c.wav"}));
    // A file that is missing stops the run; the ones before it stay restored.
    LStringList names;
    names.Add("a.wav");
    names.Add("missing.wav");
    names.Add("b.wav");
    RecordingContext context;
    // The missing second file ends the run with 2. a.wav was already restored, and b.wav is never
    // reached.
    EXPECT_EQ(RestoreSavedFiles(&context, names), 2);
    EXPECT_NEAR(Mean("a.wav"), 0.0, 0.001);
    EXPECT_EQ(ReadFile(Path("b.wav")), originals[1]);
    EXPECT_EQ(FolderEntries(save_), (std::vector<std::string>{"a.wav", "b.wav", "c.wav"}));
}

TEST(RestorationTools, EveryToolHandlesOddRatesAndChannelCounts)
{
    quorin::test::TempHome home; // normalize spools to the caches folder
    LRestorationTools all;
    // Every tool on at once, in a combination the saved settings could not produce.
    all.dcOffset = all.highPass = all.clickPop = all.noiseReduction = all.riaa = all.normalize = true;
    for (int32_t rate : {300, 8000, 22050, 48000, 96000}) {
        for (int32_t channels : {1, 2, 3}) {
            for (int32_t speed : {kRecordingSpeedNormal, kRecordingSpeed33At45, kRecordingSpeed78At45}) {
                LRestorationTools tools = all;
                tools.speed = speed;
                // Half a second plus 123 frames, for example 273 frames at 300 Hz.
                const int64_t frames = rate / 2 + 123;
                LSoundSourcePtr source =
                    MakeSource(rate, static_cast<uint8_t>(channels), MusicLike(rate, channels, frames, -6));
                LLocalProcessContext context;
                ASSERT_EQ(ApplyRestorationTools(&context, source, tools), 0) << rate << " Hz " << channels;
                EXPECT_EQ(source->GetStatus(), kSoundStatusOk);
                // Speed conversion changes the length but must keep the reported rate and the
                // channel count.
                EXPECT_EQ(source->GetRate(), rate);
                EXPECT_EQ(source->GetChannels(), channels);
                const int64_t length = source->GetLength();
                if (speed == kRecordingSpeedNormal) {
                    EXPECT_EQ(length, frames);
                }
                source->Seek(0);
                // Reads in chunks of 777 frames.
                const std::vector<int32_t> out = ReadAll(source, length, 777);
                // No tool chain may push a sample past 524272, at any rate, channel count or
                // speed.
                EXPECT_LE(LSamplePeak(out.data(), length, channels), 524272) << rate << " Hz " << channels;
            }
        }
    }
}
