// MP3 encoder settings: the record's defaults, what stored texts load as, the
// texts it saves, and the rules a variable-bit-rate record must pass.

#include "audio/formats/mp3/LMp3EncoderOptions.h"
#include "foundation/settings/LSettings.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using quorin::test::TempHomeTest;

namespace {

// Adds nothing to TempHomeTest; every test below reads and writes the MP3 section through
// LSettings under that fixture.
class Mp3EncoderOptions : public TempHomeTest
{
};

std::string Stored(const char* name)
{
    char value[260];
    LSettingsGetString(kMp3EncoderSection, name, "<none>", value);
    return value;
}

// Compares all thirteen fields, VersionStr as a C string, so a field that Load or Save skips fails
// under its own name.
void ExpectSame(const LMp3EncoderOptions& a, const LMp3EncoderOptions& b)
{
    EXPECT_EQ(a.ConstantBitRate, b.ConstantBitRate);
    EXPECT_EQ(a.CBRBitRate, b.CBRBitRate);
    EXPECT_EQ(a.HighQuality, b.HighQuality);
    EXPECT_EQ(a.VBRMinBitRate, b.VBRMinBitRate);
    EXPECT_EQ(a.VBRMaxBitRate, b.VBRMaxBitRate);
    EXPECT_EQ(a.VBRQuality, b.VBRQuality);
    EXPECT_EQ(a.ErrorProtection, b.ErrorProtection);
    EXPECT_EQ(a.ChannelMode, b.ChannelMode);
    EXPECT_STREQ(a.VersionStr, b.VersionStr);
    EXPECT_EQ(a.Quality, b.Quality);
    EXPECT_EQ(a.BitRateControlMethod, b.BitRateControlMethod);
    EXPECT_EQ(a.Lowpass, b.Lowpass);
    EXPECT_EQ(a.ABRBitRate, b.ABRBitRate);
}

TEST_F(Mp3EncoderOptions, NothingStoredLoadsTheDefaults)
{
    // Every field must be written by Load, whatever the record held before.
    LMp3EncoderOptions loaded;
    // Each value differs from the default checked below (CBRBitRate 64 against 192, VersionStr
    // "old" against empty), so any field Load leaves untouched makes ExpectSame fail.
    loaded.ConstantBitRate = false;
    loaded.CBRBitRate = 64;
    loaded.HighQuality = false;
    loaded.VBRMinBitRate = 8;
    loaded.VBRMaxBitRate = 8;
    loaded.VBRQuality = 0;
    loaded.ErrorProtection = true;
    loaded.ChannelMode = 3;
    std::strcpy(loaded.VersionStr, "old");
    loaded.Quality = 0;
    loaded.BitRateControlMethod = 0;
    loaded.Lowpass = 9;
    loaded.ABRBitRate = 9;
    loaded.Load();
    const LMp3EncoderOptions defaults;
    ExpectSame(loaded, defaults);
    EXPECT_TRUE(defaults.ConstantBitRate);
    EXPECT_EQ(defaults.CBRBitRate, 192);
    EXPECT_TRUE(defaults.HighQuality);
    EXPECT_EQ(defaults.VBRMinBitRate, 32);
    EXPECT_EQ(defaults.VBRMaxBitRate, 320);
    EXPECT_EQ(defaults.VBRQuality, 4);
    EXPECT_FALSE(defaults.ErrorProtection);
    EXPECT_EQ(defaults.ChannelMode, 0);
    EXPECT_EQ(defaults.Quality, 3);
    EXPECT_EQ(defaults.BitRateControlMethod, 1);
    EXPECT_EQ(defaults.Lowpass, 0);
    EXPECT_EQ(defaults.ABRBitRate, 0);
    EXPECT_STREQ(defaults.VersionStr, "");
}

TEST_F(Mp3EncoderOptions, SaveWritesEveryFieldAsTextAndLoadsItBack)
{
    // Every value differs from its default, so a field that Save does not write, or Load does not
    // read, would come back as the default and fail at 112.
    LMp3EncoderOptions saved;
    saved.ConstantBitRate = false;
    saved.CBRBitRate = 96;
    saved.HighQuality = false;
    saved.VBRMinBitRate = 64;
    saved.VBRMaxBitRate = 256;
    saved.VBRQuality = 7;
    saved.ErrorProtection = true;
    saved.ChannelMode = 2;
    std::strcpy(saved.VersionStr, "3.100");
    saved.Quality = 9;
    saved.BitRateControlMethod = 2;
    saved.Lowpass = 17;
    saved.ABRBitRate = 200;
    saved.Save();

    // Flags are stored as "0" or "1", numbers as decimal text, and VersionStr as the text itself.
    const std::vector<std::pair<const char*, const char*>> texts = {
        {"ConstantBitRate", "0"},      {"CBRBitRate", "96"},     {"HighQuality", "0"},
        {"VBRMinBitRate", "64"},       {"VBRMaxBitRate", "256"}, {"VBRQuality", "7"},
        {"ErrorProtection", "1"},      {"ChannelMode", "2"},     {"Quality", "9"},
        {"BitRateControlMethod", "2"}, {"Lowpass", "17"},        {"ABRBitRate", "200"},
        {"VersionStr", "3.100"},
    };
    // The streamed name labels a failure with the key whose text differs.
    for (const auto& [name, text] : texts)
        EXPECT_EQ(Stored(name), text) << name;

    LMp3EncoderOptions loaded;
    loaded.Load();
    ExpectSame(loaded, saved);

    // And the defaults survive a round trip as well.
    LMp3EncoderOptions().Save();
    EXPECT_EQ(Stored("ConstantBitRate"), "1");
    EXPECT_EQ(Stored("ErrorProtection"), "0");
    EXPECT_EQ(Stored("VersionStr"), "");
    // Reuses the record that still holds the saved values, so this also checks that Load
    // overwrites every one of them.
    loaded.Load();
    ExpectSame(loaded, LMp3EncoderOptions());
}

TEST_F(Mp3EncoderOptions, StoredTextsLoadByTheRules)
{
    // what names the case in the trace, stored lists the key and text pairs written before
    // loading, and check is a capture-free lambda taken as a plain function pointer.
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, const char*>> stored;
        void (*check)(const LMp3EncoderOptions&);
    };
    const Case cases[] = {
        {"only a leading 0 turns constant bit rate off",
         {{"ConstantBitRate", "no"}, {"HighQuality", "0x"}},
         [](const LMp3EncoderOptions& o) {
             EXPECT_TRUE(o.ConstantBitRate);
             EXPECT_FALSE(o.HighQuality);
         }},
        {"an empty flag counts as on, an empty CRC flag as off",
         {{"ConstantBitRate", ""}, {"HighQuality", ""}, {"ErrorProtection", ""}},
         [](const LMp3EncoderOptions& o) {
             EXPECT_TRUE(o.ConstantBitRate);
             EXPECT_TRUE(o.HighQuality);
             EXPECT_FALSE(o.ErrorProtection);
         }},
        {"any CRC text but a leading 0 turns it on",
         {{"ErrorProtection", "no"}},
         [](const LMp3EncoderOptions& o) { EXPECT_TRUE(o.ErrorProtection); }},
        {"a VBR minimum below 32 is raised when the maximum is above 160",
         {{"VBRMinBitRate", "8"}, {"VBRMaxBitRate", "320"}},
         [](const LMp3EncoderOptions& o) {
             // With a maximum of 320, above 160, a stored minimum of 8 is raised to 32. The next
             // case shows that a maximum of exactly 160 leaves it at 8.
             EXPECT_EQ(o.VBRMinBitRate, 32);
             EXPECT_EQ(o.VBRMaxBitRate, 320);
         }},
        {"and kept with a maximum of 160",
         {{"VBRMinBitRate", "8"}, {"VBRMaxBitRate", "160"}},
         [](const LMp3EncoderOptions& o) { EXPECT_EQ(o.VBRMinBitRate, 8); }},
        {"a bitrate that is not listed is kept as stored",
         {{"CBRBitRate", "100"}, {"VBRMinBitRate", "36"}, {"VBRMaxBitRate", "150"}},
         [](const LMp3EncoderOptions& o) {
             // Load keeps unlisted rates such as 100 as stored; mapping to a listed rate is
             // LMp3NearestListedBitrate's job, tested at 248.
             EXPECT_EQ(o.CBRBitRate, 100);
             EXPECT_EQ(o.VBRMinBitRate, 36);
             EXPECT_EQ(o.VBRMaxBitRate, 150);
         }},
        {"a bitrate of 0 or text that is no number reads as 0",
         {{"CBRBitRate", "0"}, {"VBRMinBitRate", "abc"}, {"VBRMaxBitRate", "-5"}},
         [](const LMp3EncoderOptions& o) {
             EXPECT_EQ(o.CBRBitRate, 0);
             // -5 keeps its low 16 bits (65531), so the minimum must rise to 32.
             EXPECT_EQ(o.VBRMaxBitRate, 65531);
             EXPECT_EQ(o.VBRMinBitRate, 32);
         }},
        {"numbers keep the low bits of their field",
         {{"CBRBitRate", "65664"}, {"ABRBitRate", "300"}, {"ChannelMode", "259"}, {"VBRQuality", "258"}},
         [](const LMp3EncoderOptions& o) {
             EXPECT_EQ(o.CBRBitRate, 128); // 65536 + 128
             // The 8-bit field keeps 300 - 256 = 44; likewise 259 gives 3 and 258 gives 2 below.
             EXPECT_EQ(o.ABRBitRate, 44);
             EXPECT_EQ(o.ChannelMode, 3);
             EXPECT_EQ(o.VBRQuality, 2);
         }},
        {"an empty number gives its default",
         {{"CBRBitRate", ""}, {"Quality", ""}, {"BitRateControlMethod", ""}},
         [](const LMp3EncoderOptions& o) {
             // Unlike "abc", which reads as 0, an empty text falls back to the field's default:
             // 192, 3 and 1.
             EXPECT_EQ(o.CBRBitRate, 192);
             EXPECT_EQ(o.Quality, 3);
             EXPECT_EQ(o.BitRateControlMethod, 1);
         }},
        {"the version text keeps at most 9 bytes, whole characters only",
         {{"VersionStr", "LAME3.100 and more"}},
         [](const LMp3EncoderOptions& o) { EXPECT_STREQ(o.VersionStr, "LAME3.100"); }},
        {"a character that does not fit whole is left out",
         {{"VersionStr", "12345678\xC3\xA9"}},
         [](const LMp3EncoderOptions& o) { EXPECT_STREQ(o.VersionStr, "12345678"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All thirteen keys are deleted before each case, so texts from the previous case cannot
        // leak in; keys a case does not list load as if never stored. In the last case the two
        // escaped bytes form one character that would end at byte 10, past the 9-byte limit, so it
        // is dropped whole.
        for (const char* name : {"ConstantBitRate", "CBRBitRate", "HighQuality", "VBRMinBitRate",
                                 "VBRMaxBitRate", "VBRQuality", "ErrorProtection", "ChannelMode", "Quality",
                                 "BitRateControlMethod", "Lowpass", "ABRBitRate", "VersionStr"})
            LSettingsDelete(kMp3EncoderSection, name);
        for (const auto& [name, text] : c.stored)
            LSettingsSetString(kMp3EncoderSection, name, text);
        LMp3EncoderOptions loaded;
        loaded.Load();
        c.check(loaded);
    }
}

TEST_F(Mp3EncoderOptions, SavingAFullVersionFieldWithoutTerminator)
{
    LMp3EncoderOptions options;
    // The memset leaves VersionStr with no terminator; Save must still stop after 9 bytes.
    std::memset(options.VersionStr, 'v', sizeof options.VersionStr);
    options.Save();
    EXPECT_EQ(Stored("VersionStr"), "vvvvvvvvv");
}

// A plain TEST with no home fixture; only the three fields set per case vary from the defaults.
TEST(Mp3EncoderOptionsRules, ValidationOfVariableBitRateLimits)
{
    struct Case
    {
        bool constant;
        uint16_t low, high;
        LMp3OptionsCheck expected;
    };
    // In variable mode a minimum below 32 with a maximum above 160 is too far apart; 160 itself
    // passes. A maximum below the minimum is refused, but equal limits pass, and constant mode
    // passes either way.
    const Case cases[] = {
        {false, 16, 192, kMp3OptionsVbrTooFarApart},
        {false, 16, 161, kMp3OptionsVbrTooFarApart},
        {false, 16, 160, kMp3OptionsValid},
        {false, 32, 320, kMp3OptionsValid},
        {false, 128, 64, kMp3OptionsVbrMaxBelowMin},
        {false, 8, 320, kMp3OptionsVbrTooFarApart}, // the first rule is asked first
        {false, 64, 64, kMp3OptionsValid},
        {true, 16, 192, kMp3OptionsValid}, // constant mode checks neither
        {true, 128, 64, kMp3OptionsValid},
    };
    for (const Case& c : cases) {
        LMp3EncoderOptions options;
        options.ConstantBitRate = c.constant;
        options.VBRMinBitRate = c.low;
        options.VBRMaxBitRate = c.high;
        // The streamed text shows the mode flag and the limits of the failing case.
        EXPECT_EQ(options.Validate(), c.expected) << c.constant << " " << c.low << "-" << c.high;
    }
    EXPECT_STREQ(
        kMp3VbrTooFarApartText,
        "Your VBR minimum and maximum bitrates are too far apart, which will cause problems with the "
        "encoder. The minimum rate must be above 32 or the maximum rate below 160.");
}

TEST(Mp3EncoderOptionsRules, NearestListedBitrate)
{
    // Midpoints go to the lower listed rate: 12 gives 8 while 13 gives 16, and 104 gives 96 while
    // 105 gives 112. Values outside the list clamp, so -5 gives 8 and 100000 gives 320.
    const std::pair<int64_t, uint16_t> cases[] = {
        {-5, 8},    {0, 8},     {8, 8},     {12, 8},    {13, 16},   {100, 96},  {104, 96},
        {105, 112}, {144, 128}, {145, 160}, {288, 256}, {289, 320}, {320, 320}, {100000, 320},
    };
    for (const auto& [kbps, expected] : cases)
        EXPECT_EQ(LMp3NearestListedBitrate(kbps), expected) << kbps;
    // Every listed rate must map to itself.
    for (uint16_t listed : kMp3ListedBitrates)
        EXPECT_EQ(LMp3NearestListedBitrate(listed), listed);
}

} // namespace
