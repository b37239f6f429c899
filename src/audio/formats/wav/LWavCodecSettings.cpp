/*
 * Builds the WAV encoder dialog's pull-down items, turns a preset or a stored format block into
 * dialog choices, and maps choices back to a preset. LWavStoreEncoderChoices writes the choices
 * both to the "WavSettings" values and to a LWaveFormatBlock; LWavStoredCustomChoices reads that
 * block and those auto flags back. A "Match Source" item still carries a concrete value (2
 * channels, 44100 Hz), which is what reaches the block, while the auto flags record that it
 * follows the source. The block itself is read from and written to the ".wff" file whole.
 */
#include "audio/formats/wav/LWavCodecSettings.h"

#include "audio/formats/wav/LWavHeaders.h"
#include "foundation/files/LFileSystem.h"
#include "foundation/files/LPath.h"
#include "foundation/platform/LStandardFolders.h"
#include "foundation/settings/LSettings.h"

#include <cstdio>
#include <cstring>

const char* const kWavPresetTexts[kWavPresetCount] = {
    "Auto (Preserves Original Format)", "Custom", "High Quality (CD/DVD Quality)",
    "Medium Quality (AM Radio Quality)", "Low Quality (Telephone Quality)"};

const char* const kWavEncodingTexts[kWavEncodingCount] = {"PCM", "GSM", "A-LAW", "MU-LAW"};

namespace {

// Ascending order matters: LWavRateItems keeps a prefix of this list, so a 22050 Hz source offers
// 6000 through 22050 (five rates) after "Match Source".
const uint32_t kRates[] = {6000, 8000, 11025, 16000, 22050, 32000, 44100, 48000, 64000, 88200, 96000, 192000};
// List order, so 16 bits is the first size item.
const uint32_t kSizes[] = {16, 8, 24, 32};

LWavChoiceItem Item(uint32_t value, const char* suffix)
{
    char text[64];
    // A 32-bit value plus a short suffix fits the buffer, e.g. 44100 and " Hz" give "44100 Hz".
    std::snprintf(text, sizeof text, "%u%s", value, suffix);
    return LWavChoiceItem{text, value, false};
}

LWavChoiceItem MatchSource(uint32_t value)
{
    return LWavChoiceItem{"Match Source", value, true};
}

LWavChoiceItem ChannelItem(uint32_t count)
{
    // Any count other than 1 is labelled "Stereo"; callers here pass only 1 or 2.
    return LWavChoiceItem{count == 1 ? "Mono" : "Stereo", count, false};
}

} // namespace

uint16_t LWavEncodingTag(int encoding)
{
    switch (encoding) {
    case kWavEncodingGsm:
        return static_cast<uint16_t>(kWavTagGsm610);
    case kWavEncodingAlaw:
        return static_cast<uint16_t>(kWavTagAlaw);
    case kWavEncodingMulaw:
        return static_cast<uint16_t>(kWavTagMulaw);
    default:
        return static_cast<uint16_t>(kWavTagPcm);
    }
}

std::vector<LWavChoiceItem> LWavChannelItems(int sourceChannels)
{
    std::vector<LWavChoiceItem> items;
    // "Match Source" is filtered by its value 2 like Stereo, so a mono source (1) leaves only
    // "Mono", and a stereo source drops "Mono"; a count of 0 or less keeps all three.
    for (LWavChoiceItem item : {MatchSource(2), ChannelItem(1), ChannelItem(2)})
        if (sourceChannels <= 0 || static_cast<uint32_t>(sourceChannels) == item.value)
            items.push_back(item);
    return items;
}

std::vector<LWavChoiceItem> LWavRateItems(int sourceRate)
{
    // "Match Source" is listed whatever the source rate.
    std::vector<LWavChoiceItem> items{MatchSource(44100)};
    for (uint32_t rate : kRates)
        if (sourceRate <= 0 || rate <= static_cast<uint32_t>(sourceRate))
            items.push_back(Item(rate, " Hz"));
    return items;
}

std::vector<LWavChoiceItem> LWavSizeItems()
{
    std::vector<LWavChoiceItem> items;
    for (uint32_t bits : kSizes)
        items.push_back(Item(bits, " bits Integer"));
    return items;
}

void LWavItemsForEncoding(int encoding, int sourceChannels, int sourceRate,
                          std::vector<LWavChoiceItem>& channels, std::vector<LWavChoiceItem>& rates,
                          std::vector<LWavChoiceItem>& sizes)
{
    switch (encoding) {
    case kWavEncodingGsm:
        // GSM 6.10 is mono at 8000 Hz; its size list stays as it was (hidden).
        channels = {ChannelItem(1)};
        rates = {Item(8000, " Hz")};
        break;
    case kWavEncodingAlaw:
    case kWavEncodingMulaw:
        channels = LWavChannelItems(sourceChannels);
        rates = LWavRateItems(sourceRate);
        // Sizes shrink to the single 8-bit item, while channels and rates follow the source as for
        // PCM.
        sizes = {Item(8, " bits Integer")};
        break;
    default:
        channels = LWavChannelItems(sourceChannels);
        rates = LWavRateItems(sourceRate);
        sizes = LWavSizeItems();
        break;
    }
}

const char* LWavChannelName(int channels)
{
    switch (channels) {
    case 1:
        return "Mono";
    case 2:
        return "Stereo";
    case 6:
        return "5.1";
    case 8:
        return "7.1";
    default:
        return nullptr;
    }
}

LWavEncoderChoices LWavPresetChoices(int preset, const LWavEncoderChoices& current, int codecIndex)
{
    // Starting from current lets Custom keep the user's items, and the fixed presets keep fields
    // they do not set.
    LWavEncoderChoices c = current;
    c.preset = preset;
    switch (preset) {
    case kWavPresetAuto:
        c.encoding = kWavEncodingPcm;
        c.channels = MatchSource(2);
        c.rate = MatchSource(44100);
        c.size = Item(16, " bits Integer");
        break;
    case kWavPresetHigh:
        c.encoding = kWavEncodingPcm;
        c.channels = ChannelItem(2);
        c.rate = Item(44100, " Hz");
        c.size = Item(16, " bits Integer");
        break;
    case kWavPresetMedium:
        c.encoding = kWavEncodingPcm;
        c.channels = ChannelItem(2);
        c.rate = Item(22050, " Hz");
        c.size = Item(16, " bits Integer");
        break;
    case kWavPresetLow:
        c.encoding = kWavEncodingPcm;
        c.channels = ChannelItem(1);
        c.rate = Item(8000, " Hz");
        c.size = Item(8, " bits Integer");
        break;
    default:
        c.preset = kWavPresetCustom;
        // The stored default of -1 (or any index outside the four) keeps the current encoding.
        if (codecIndex >= 0 && codecIndex < kWavEncodingCount)
            c.encoding = codecIndex;
        if (c.encoding == kWavEncodingGsm) {
            c.channels = ChannelItem(1);
            c.rate = Item(8000, " Hz");
        } else if (c.encoding != kWavEncodingPcm) {
            c.size = Item(8, " bits Integer");
        }
        break;
    }
    return c;
}

LWavEncoderChoices LWavStoredCustomChoices(const LWaveFormatBlock& block, const LWavEncoderChoices& current)
{
    LWavEncoderChoices c = current;
    c.preset = kWavPresetCustom;
    int encoding = -1;
    // Maps the block's tag back to an encoding index by trying all four; an unmatched tag leaves
    // -1.
    for (int e = 0; e < kWavEncodingCount; ++e)
        if (LWavEncodingTag(e) == block.formatTag)
            encoding = e;
    if (encoding < 0 || block.sampleRate < 1 || block.channels == 0)
        return c;
    c.encoding = encoding;
    // GSM has fixed mono/8000 Hz items, so its auto flags are ignored.
    const bool followsSource = encoding != kWavEncodingGsm;
    if (followsSource && LSettingsGetInt(kWavSettingsSection, "ChansAuto", 0) == 1)
        c.channels = MatchSource(2);
    else if (block.channels == 1 || block.channels == 2)
        c.channels = ChannelItem(block.channels);
    if (followsSource && LSettingsGetInt(kWavSettingsSection, "SampleRateAuto", 0) == 1)
        c.rate = MatchSource(44100);
    else
        c.rate = Item(block.sampleRate, " Hz");
    // GSM and a zero bit count keep the current size item.
    if (encoding != kWavEncodingGsm && block.bitsPerSample > 0)
        c.size = Item(block.bitsPerSample, " bits Integer");
    return c;
}

int LWavMatchPreset(const LWavEncoderChoices& c)
{
    if (c.encoding != kWavEncodingPcm)
        return kWavPresetCustom;
    // Auto needs both items to follow the source; a mix of "Match Source" and fixed values falls
    // to Custom.
    if (c.channels.matchSource && c.rate.matchSource && c.size.value == 16)
        return kWavPresetAuto;
    if (!c.channels.matchSource && !c.rate.matchSource) {
        if (c.channels.value == 2 && c.size.value == 16 && c.rate.value == 44100)
            return kWavPresetHigh;
        if (c.channels.value == 2 && c.size.value == 16 && c.rate.value == 22050)
            return kWavPresetMedium;
        if (c.channels.value == 1 && c.size.value == 8 && c.rate.value == 8000)
            return kWavPresetLow;
    }
    return kWavPresetCustom;
}

void LWavStoreEncoderChoices(const LWavEncoderChoices& c, LWaveFormatBlock& block)
{
    const bool isAuto = c.preset == kWavPresetAuto;
    LSettingsSetInt(kWavSettingsSection, "Preset", c.preset);
    const char* autoText = isAuto ? "1" : "0";
    LSettingsSetString(kWavSettingsSection, "FormatAuto", autoText);
    bool rateAuto = isAuto, channelsAuto = isAuto;
    if (isAuto) {
        // Auto leaves the block's rate and channels as they were and does not update "CodecIndex".
        block.formatTag = static_cast<uint16_t>(kWavTagPcm);
        block.bitsPerSample = 16;
    } else {
        // Every encoding that lists "Match Source" keeps following the
        // source when it is chosen (GSM has no such items).
        if (c.preset == kWavPresetCustom && c.encoding != kWavEncodingGsm) {
            // High, Medium and Low never set the auto flags, since their items are fixed values.
            channelsAuto = c.channels.matchSource;
            rateAuto = c.rate.matchSource;
        }
        const uint16_t tag = LWavEncodingTag(c.encoding);
        // GSM is stored with 0 bits per sample; the other codings take the chosen size.
        const uint16_t bits = c.encoding == kWavEncodingGsm ? 0 : static_cast<uint16_t>(c.size.value);
        // The low byte carries the channel count; the derived fields follow the coding.
        LSetWaveFormatBlock(block, tag, c.rate.value, static_cast<uint16_t>(c.channels.value & 0xFF), bits);
        LSettingsSetInt(kWavSettingsSection, "CodecIndex", c.encoding);
    }
    LSettingsSetString(kWavSettingsSection, "SampleRateAuto", rateAuto ? "1" : "0");
    LSettingsSetString(kWavSettingsSection, "ChansAuto", channelsAuto ? "1" : "0");
}

int LWavStoredPreset()
{
    int preset = LSettingsGetInt(kWavSettingsSection, "Preset", kWavPresetAuto);
    // A stored value outside the five presets falls back to Auto.
    return preset >= 0 && preset < kWavPresetCount ? preset : kWavPresetAuto;
}

int LWavStoredCodecIndex()
{
    return LSettingsGetInt(kWavSettingsSection, "CodecIndex", -1);
}

bool LGetWavCodecSettingsPath(char* path)
{
    char folder[kLPathSize];
    // Cleared first so that a failure leaves an empty path.
    path[0] = '\0';
    return LGetAppDataFolder(folder) && LPathCombine(path, folder, "WavCodec.wff", "");
}

bool LLoadWavCodecSettings(LWaveFormatBlock& block, const char* path)
{
    char extension[kLPathSize];
    // The extension check is case-sensitive, so only ".wff" is accepted.
    if (!path || !LPathGetExtension(extension, path) || std::strcmp(extension, ".wff") != 0 ||
        !LFileExists(path))
        return false;
    // Read into a copy so that the caller's block is untouched on a failed read or rejected
    // content.
    LWaveFormatBlock copy;
    if (!LReadFileExact(path, &copy, sizeof copy, 100))
        return false;
    // A zero tag, rate or channel count is treated as no stored format.
    if (copy.formatTag == 0 || copy.sampleRate < 1 || copy.channels == 0)
        return false;
    block = copy;
    return true;
}

bool LSaveWavCodecSettings(const LWaveFormatBlock& block, const char* path)
{
    return path && LWriteFileExact(path, &block, sizeof block, 100);
}
