/*
 * A window that plays one recording: LPlayDialog opens the item's sound source, and a waveform
 * source when it has one, drives an LSoundPlayer from the transport buttons, keys and position
 * slider, and shows the player's reports in the time, meter, slider and waveform. positionMs_ is
 * the position the controls share; every stop the window makes itself is wrapped in selfStop_ so
 * the stop and position reports ignore it. Rewind and forward play the source through a cue-review
 * filter while held, and EndCueReview returns to the state before. LTrackPlayDialog is the
 * resizable form: its OnCreate builds and sizes the controls, restores the device and volume,
 * registers for reports and starts playing, and it turns the start and end commands into moves to
 * the previous or next track.
 */
#include "app/program/play/LPlayDialog.h"

#include "app/program/play/LFlowLayout.h"
#include "gui/framework/LScreens.h"

#include "app/program/startup/LAcceleratorTables.h"
#include "audio/devices/LSoundOutputDevices.h"
#include "audio/effects/LCueReviewSoundFilter.h"
#include "foundation/dates/LDurationText.h"
#include "foundation/log/LLog.h"
#include "foundation/settings/LSettings.h"
#include "gui/controls/LControlStyles.h"
#include "gui/controls/LPaintControl.h"
#include "gui/framework/LMessageBox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

// Used both as the level the meter shows for silence and as the volume VolumeDb reports when the
// slider is at its bottom.
constexpr int kSilenceDb = -127;

struct TransportButton
{
    int id;
    int image;
    const char* tooltip;
};

// Button i is placed i * kButtonStep from the left, so this order is the order on screen.
const TransportButton kTransport[] = {
    {kPlayPlay, 336, "Play"},         {kPlayPause, 335, "Pause"},
    {kPlayStop, 338, "Stop"},         {kPlayGoToStart, 332, "Go to Start"},
    {kPlayRewind, 337, "Rewind"},     {kPlayForward, 333, "Forward"},
    {kPlayGoToEnd, 334, "Go to End"},
};

// The player's controls, in points.
constexpr double kWaveHeight = 70;
constexpr double kMargin = 8;
constexpr double kButtonWidth = 34;
// Buttons 34 wide, 38 apart, leave 4 points between them.
constexpr double kButtonStep = 38;
constexpr double kTimeWidth = 168;
constexpr double kLevelsWidth = 100;
constexpr double kDeviceWidth = 190;
constexpr double kRowGap = 12;
// Each row the transport parts wrap onto adds this much height.
constexpr double kRowHeight = 38;

} // namespace

// For 3725430 ms: h = 1, m = 62 % 60 = 2, s = 3725 % 60 = 5, cs = 430 / 10 = 43, giving
// "1:02:05.43". The buffer must hold 40 bytes.
void LPlayDialog::FormatTime(int64_t ms, char* text)
{
    const int64_t h = ms / 3600000;
    const int m = static_cast<int>(ms / 60000 % 60);
    const int s = static_cast<int>(ms / 1000 % 60);
    const int cs = static_cast<int>(ms % 1000 / 10);
    std::snprintf(text, 40, "%lld:%.2d:%.2d.%.2d", static_cast<long long>(h), m, s, cs);
}

// 164 with a waveform, 88 without: the waveform's 70 and its 6-point gap come off.
int LPlayDialogHeight(bool waveform)
{
    return waveform ? 148 + 16 : 148 + 16 - static_cast<int>(kWaveHeight + 6);
}

LPlayDialog::LPlayDialog(LPlayItem* item) : item_(item) {}

LPlayDialog::~LPlayDialog()
{
    // No report may reach a half-destroyed window.
    player_.SetListener(nullptr, nullptr);
    // Stopped before the displays are destroyed so no playback runs against them.
    player_.Stop();
    waveform_.StopLoading();
    Unregister();
    waveform_.Destroy();
    meter_.Destroy();
    time_.Destroy();
    buttons_.Detach();
}

int64_t LPlayDialog::MsToFrames(int64_t ms, int64_t rate)
{
    // Splits seconds from milliseconds so ms * rate is never formed whole: 2500 ms at 44100 gives
    // 2 * 44100 + 500 * 44100 / 1000 = 110250 frames.
    return ms / 1000 * rate + ms % 1000 * rate / 1000;
}

// A two-second window starting one second before f, moved back so it ends at the file's end: at
// rate 1000 and length 5000, f = 4500 gives 3500, then 5000 - 2000 = 3000; f = 300 gives 0.
int64_t LPlayDialog::WaveformStartFor(int64_t f, int64_t rate, int64_t length)
{
    int64_t start = std::max<int64_t>(f - rate, 0);
    if (start + 2 * rate > length)
        start = length - 2 * rate;
    // A file shorter than the two seconds shows from its start.
    return std::max<int64_t>(start, 0);
}

// An absent setting reads as 0; with the range -60..0, a stored -127 (the silent level OnDestroy
// saves) comes back as -60.
int LPlayDialog::StoredVolume(int bottom, int top)
{
    // Levels above the slider's top would play louder than the file itself.
    return std::clamp(LSettingsGetInt("Player", "VolumeDB", 0), bottom, top);
}

// Button 1 is always set; buttons 2 and 3 only when given. Returns the number of the button
// pressed.
int LPlayDialog::ShowBox(const char* text, const char* title, int64_t style, const char* button1,
                         const char* button2, const char* button3)
{
    LMessageBox box(GetView(), text, title);
    box.style = style;
    box.SetButton(1, button1);
    if (button2 != nullptr)
        box.SetButton(2, button2);
    if (button3 != nullptr)
        box.SetButton(3, button3);
    return box.Show();
}

void LPlayDialog::PlaceControl(int id, double x, double y, double w, double h)
{
    const double s = GetScaleFactor();
    // Rounds to the nearest pixel: 34 points at scale 1.5 become 51.
    auto px = [s](double points) { return static_cast<int>(points * s + 0.5); };
    SetControlRect(id, px(x), px(y), px(w), px(h));
}

// Adds every control and then lays them out at the default waveform height; returns the height
// used in points, truncated. The slider runs 0..1000, the position as thousandths of the length.
int LPlayDialog::CreatePlayerControls(double x, double y, double w)
{
    AddGroupBox(kPlayFrame, "");
    if (HasWaveform())
        LAddPaintControl(this, kPlayWaveform);
    LTrackBarStyle sliderStyle;
    AddTrackBar(kPlayPositionSlider, sliderStyle);
    SetTrackBarRange(kPlayPositionSlider, 0, 1000);
    SetTrackBarCommand(kPlayPositionSlider, kPlayPositionCommand);
    for (const TransportButton& button : kTransport) {
        AddCoolImageButton(button.id);
        SetButtonImage(button.id, button.image);
    }
    LAddPaintControl(this, kPlayTime);
    LAddPaintControl(this, kPlayMeter);
    AddVolumeSlider(kPlayVolume);
    AddPullDownList(kPlayDeviceList, kPlayDeviceCommand);
    return static_cast<int>(LayoutPlayerControls(x, y, w, kWaveHeight));
}

// The transport row's four parts: the buttons, the time display, the levels
// (meter over volume, taking what the row leaves) and the output list. A
// narrow window puts them on more rows.
std::vector<LFlowItem> LPlayDialog::TransportItems()
{
    // 7 * 38 - 4 = 262: the last button needs only its own width, not a full step.
    const double buttons = std::size(kTransport) * kButtonStep - (kButtonStep - kButtonWidth);
    return {{buttons, false}, {kTimeWidth, false}, {kLevelsWidth, true}, {kDeviceWidth, false}};
}

double LPlayDialog::PlayerControlsHeight(double w, double waveHeight) const
{
    // Must follow LayoutPlayerControls' steps: 8 above, waveform plus 6, slider 26, then 38 per
    // row. At w = 300 the room of 284 gives three rows, so with a 70-point waveform the height is
    // 8 + 76 + 26 + 114 = 224.
    const int rows = LFlowRowCount(LFlowItems(TransportItems(), w - 2 * kMargin, kRowGap));
    return 8 + (HasWaveform() ? waveHeight + 6 : 0) + 26 + rows * kRowHeight;
}

double LPlayDialog::LayoutPlayerControls(double x, double y, double w, double waveHeight)
{
    double row = y + 8;
    if (HasWaveform()) {
        PlaceControl(kPlayWaveform, x + kMargin, row, w - 2 * kMargin, waveHeight);
        row += waveHeight + 6;
    }
    PlaceControl(kPlayPositionSlider, x + kMargin, row, w - 2 * kMargin, 22);
    row += 26;

    // The same room and gap as PlayerControlsHeight, so both agree on the row count.
    const std::vector<LFlowPlace> places = LFlowItems(TransportItems(), w - 2 * kMargin, kRowGap);
    auto left = [&](size_t part) { return x + kMargin + places[part].x; };
    // Parts in the same row share a top; each later row is kRowHeight lower.
    auto top = [&](size_t part) { return row + places[part].row * kRowHeight; };
    for (size_t i = 0; i < std::size(kTransport); ++i)
        PlaceControl(kTransport[i].id, left(0) + static_cast<double>(i) * kButtonStep, top(0), kButtonWidth,
                     30);
    PlaceControl(kPlayTime, left(1), top(1) - 1, kTimeWidth, 32);
    // Meter and volume share part 2 and its width after stretching.
    PlaceControl(kPlayMeter, left(2), top(2), places[2].width, 12);
    PlaceControl(kPlayVolume, left(2), top(2) + 14, places[2].width, 18);
    // The list keeps to the right edge of its row.
    const double deviceLeft = places[3].x == 0 ? left(3) : x + w - kMargin - kDeviceWidth;
    PlaceControl(kPlayDeviceList, deviceLeft, top(3) + 2, kDeviceWidth, 26);
    // The frame encloses everything placed above, and its height is what the caller gets back.
    row += LFlowRowCount(places) * kRowHeight;
    PlaceControl(kPlayFrame, x, y, w, row - y);
    return row - y;
}

void LPlayDialog::OnCreate()
{
    SetTitle(item_->title);
    item_->OpenSource(&playSource_);
    if (HasWaveform())
        item_->OpenWaveformSource(&waveSource_);
    // The rate is only read from a source that opened; otherwise rate_ keeps its earlier value.
    if (HasOpenSource())
        rate_ = playSource_->GetRate();
}

void LPlayDialog::ShowSilence()
{
    // One channel at the silent level.
    LSoundLevelRecord silence;
    silence.count = 1;
    silence.levels[0] = kSilenceDb;
    meter_.SetLevels(&silence);
}

bool LPlayDialog::HasOpenSource() const
{
    return playSource_->GetStatus() == kSoundStatusOk;
}

void LPlayDialog::ComputeLength()
{
    // A source that did not open gives a length of 0.
    lengthMs_ =
        HasOpenSource() ? LSoundPlayer::FramesToMs(playSource_->GetLength(), playSource_->GetRate()) : 0;
}

void LPlayDialog::LoadWaveform()
{
    // Before the controls exist the waveform control is not attached, so loading waits for
    // OnCreate's call.
    if (!HasWaveform() || !controlsMade_)
        return;
    waveform_.SetSource(waveSource_);
    waveform_.SetWidth(waveform_.GetWidth());
    // Centres the new view on the current position.
    ShowPosition(positionMs_);
}

void LPlayDialog::OnDestroy()
{
    // The key handler goes first so no key can start playing while the window closes.
    SetKeyHandler(nullptr);
    waveform_.StopLoading();
    // The stop here is the window's own, not the end of the file.
    selfStop_ = true;
    player_.Stop();
    selfStop_ = false;
    buttons_.Detach();
    char text[16];
    // A slider at its bottom saves -127, the silent level.
    std::snprintf(text, sizeof(text), "%d", std::min(VolumeDb(), 127));
    LSettingsSetString("Player", "VolumeDB", text);
    Unregister();
    playSource_.Reset();
    waveSource_.Reset();
}

int LPlayDialog::VolumeDb() const
{
    const int level = volume_.GetLevel();
    // The slider's bottom means silence, not its own level.
    if (level <= volume_.BottomLevel())
        return kSilenceDb;
    // Kept in -127..127 so ApplyVolume's int8_t cast keeps the value.
    return std::clamp(level, -127, 127);
}

void LPlayDialog::ApplyVolume()
{
    player_.GetDevice().SetVolumeDb(static_cast<int8_t>(VolumeDb()));
}

bool LPlayDialog::IsPlaying() const
{
    // Only the device's playing bit counts.
    return (const_cast<LSoundPlayer&>(player_).GetDevice().GetState() & kPlayerDevicePlaying) != 0;
}

void LPlayDialog::Play()
{
    if (!HasOpenSource())
        return;
    std::vector<LSoundOutDeviceEntry> outputs;
    // Checked before each start: an empty device list shows a warning and nothing plays.
    if (!LSoundOutDeviceList::Build(outputs) || outputs.empty()) {
        ShowBox("There are no audio playback devices available. Please check your audio settings.",
                "No Playback Devices", LMessageBoxWarningStyle, "OK");
        return;
    }
    // Within 100 ms of the end starts again from the top: at length 10000, position 9950 restarts
    // at 0.
    if (positionMs_ + 100 > lengthMs_)
        positionMs_ = 0;
    playSource_->Seek(MsToFrames(positionMs_, playSource_->GetRate()));
    rate_ = playSource_->GetRate();
    // A stop the player reports while starting is the window's own, not the end of the file.
    selfStop_ = true;
    const bool started = player_.Play(playSource_);
    selfStop_ = false;
    // Volume is applied only to a device that started.
    if (started)
        ApplyVolume();
    UpdateControls();
}

void LPlayDialog::Pause()
{
    if (IsPlaying()) {
        // Takes the position from the device's frames before stopping, so a later Play resumes
        // there.
        positionMs_ = LSoundPlayer::FramesToMs(player_.GetDevice().GetPosition(), rate_);
        selfStop_ = true;
        player_.Stop();
        selfStop_ = false;
    } else {
        // Pausing while nothing plays resets the position to the start.
        positionMs_ = 0;
    }
    paused_ = true;
    ShowPosition(positionMs_);
    UpdateControls();
}

void LPlayDialog::Stop()
{
    selfStop_ = true;
    player_.Stop();
    selfStop_ = false;
    paused_ = false;
    // ShowPosition also sets positionMs_ to 0.
    ShowPosition(0);
}

void LPlayDialog::GoToStart()
{
    const bool playing = IsPlaying();
    if (playing) {
        selfStop_ = true;
        player_.Stop();
        selfStop_ = false;
    }
    // Sets positionMs_ to 0 before Play seeks, so playback restarts from the top.
    ShowPosition(0);
    if (playing)
        Play();
}

void LPlayDialog::GoToEnd()
{
    selfStop_ = true;
    player_.Stop();
    selfStop_ = false;
    // A later Play from here restarts at 0 by Play's 100 ms rule.
    ShowPosition(std::max<int64_t>(lengthMs_, 0));
}

void LPlayDialog::PlayLastSeconds()
{
    selfStop_ = true;
    player_.Stop();
    selfStop_ = false;
    if (!HasOpenSource())
        return;
    ComputeLength();
    // Length 10000 starts at 7000; a file of three seconds or less plays from the start.
    positionMs_ = lengthMs_ > 3000 ? lengthMs_ - 3000 : 0;
    paused_ = false;
    Play();
}

void LPlayDialog::StartRewind()
{
    // Held keys repeat; a rewind already running ignores them.
    if (rewinding_)
        return;
    // Ends a forward wind first, resuming playback if that wind had interrupted it.
    EndCueReview();
    if (!HasOpenSource())
        return;
    playingBeforeCue_ = false;
    if (IsPlaying()) {
        positionMs_ = LSoundPlayer::FramesToMs(player_.GetDevice().GetPosition(), rate_);
        selfStop_ = true;
        player_.Stop();
        selfStop_ = false;
        paused_ = false;
        // Remembered so EndCueReview resumes normal playback when the wind ends.
        playingBeforeCue_ = true;
    }
    if (positionMs_ <= 0)
        positionMs_ = 0;
    playSource_->Seek(MsToFrames(positionMs_, playSource_->GetRate()));
    LSoundSourcePtr cue(new LCueReviewSoundFilter(playSource_, -0.5, -7.0, 8000, false));
    // On failure the box is shown and rewinding_ stays false, so the next press tries again.
    if (!player_.Play(cue)) {
        ShowBox("There was an unknown problem when starting the sound device.", "Sound Device Error",
                LMessageBoxCriticalStyle, "OK");
        return;
    }
    ApplyVolume();
    rewinding_ = true;
}

void LPlayDialog::StartForward()
{
    // Same steps as StartRewind, winding forward; the filter is fed from the current position.
    if (forwarding_)
        return;
    EndCueReview();
    if (!HasOpenSource())
        return;
    playingBeforeCue_ = false;
    if (IsPlaying()) {
        positionMs_ = LSoundPlayer::FramesToMs(player_.GetDevice().GetPosition(), rate_);
        selfStop_ = true;
        player_.Stop();
        selfStop_ = false;
        paused_ = false;
        playingBeforeCue_ = true;
    }
    playSource_->Seek(MsToFrames(positionMs_, playSource_->GetRate()));
    LSoundSourcePtr cue(new LCueReviewSoundFilter(playSource_, 1.5, 7.0, 8000, false));
    if (!player_.Play(cue)) {
        ShowBox("There was an unknown problem when starting the sound device.", "Sound Device Error",
                LMessageBoxCriticalStyle, "OK");
        return;
    }
    ApplyVolume();
    forwarding_ = true;
}

void LPlayDialog::EndCueReview()
{
    if (!rewinding_ && !forwarding_)
        return;
    // A forward wind that ran past the end stops at the length.
    if (forwarding_ && positionMs_ >= lengthMs_)
        positionMs_ = lengthMs_;
    if (IsPlaying()) {
        selfStop_ = true;
        player_.Stop();
        selfStop_ = false;
        paused_ = false;
    }
    // Cleared before ShowPosition and Play so later stop reports count again and the buttons show
    // normal playback.
    rewinding_ = forwarding_ = false;
    ShowPosition(positionMs_);
    if (playingBeforeCue_) {
        playingBeforeCue_ = false;
        // Resumes from where the wind left positionMs_, through OnPlayPosition's reports.
        Play();
    }
}

void LPlayDialog::SeekToMs(int64_t ms)
{
    // Clamped into 0..length; a negative length counts as 0.
    ms = std::clamp<int64_t>(ms, 0, std::max<int64_t>(lengthMs_, 0));
    // Not playing, only the position and displays move; the next Play starts there.
    if (!IsPlaying()) {
        ShowPosition(ms);
        return;
    }
    selfStop_ = true;
    player_.Stop();
    selfStop_ = false;
    positionMs_ = ms;
    Play();
    ShowPosition(ms);
}

void LPlayDialog::ShowPosition(int64_t ms)
{
    // The one place that stores the shown position: negatives become 0.
    if (ms < 0)
        ms = 0;
    positionMs_ = ms;
    char text[40];
    FormatTime(ms, text);
    time_.SetText(text);
    // Thousandths of the length: 2500 ms of 10000 gives 250.
    const int slider = lengthMs_ > 0 ? static_cast<int>(static_cast<double>(ms) / lengthMs_ * 1000) : 0;
    // Before the controls exist only the time and positionMs_ change.
    if (controlsMade_)
        SetTrackBarPos(kPlayPositionSlider, std::clamp(slider, 0, 1000));
    if (HasWaveform() && controlsMade_) {
        const int64_t f = MsToFrames(ms, rate_);
        waveCursor_ = f;
        waveStart_ = WaveformStartFor(f, rate_, waveSource_->GetLength());
        // Shows two seconds of frames from waveStart_, with the cursor at the position.
        waveform_.SetView(f, waveStart_, 2 * static_cast<int64_t>(rate_));
    }
}

void LPlayDialog::ChangeDevice()
{
    const bool playing = IsPlaying();
    if (playing) {
        positionMs_ = LSoundPlayer::FramesToMs(player_.GetDevice().GetPosition(), rate_);
        selfStop_ = true;
        player_.Stop();
        selfStop_ = false;
    }
    // No selection (a negative index) picks the first device.
    const int index = std::max(GetPullDownSelection(kPlayDeviceList), 0);
    // The name is stored, not the index, and is looked up again by name in OnCreate.
    LSettingsSetString("Player", "Device", LSoundOutDeviceList::GetName(index).c_str());
    LPlaybackDeviceSel selection;
    selection.device = index;
    player_.GetDevice().SetDevice(selection);
    ApplyVolume();
    // The user changed where the sound goes, not whether it plays.
    if (playing)
        Play();
}

void LPlayDialog::UpdateControls()
{
    if (!controlsMade_)
        return;
    // Winding is not normal playback, so Play stays unchecked while it runs.
    const bool playing = IsPlaying() && !rewinding_ && !forwarding_;
    buttons_.SetChecked(kPlayPlay, playing);
    buttons_.SetChecked(kPlayPause, paused_);
    // Stop shows checked only when nothing plays, nothing is paused and no wind runs.
    buttons_.SetChecked(kPlayStop, !paused_ && !playing && !rewinding_ && !forwarding_);
    buttons_.SetChecked(kPlayRewind, rewinding_);
    buttons_.SetChecked(kPlayForward, forwarding_);
}

void LPlayDialog::OnCommand(int command, int extra)
{
    switch (command) {
    case kPlayVolume:
        ApplyVolume();
        break;
    case kPlayPlay:
        SetFocus(kPlayPlay);
        if (!IsPlaying()) {
            paused_ = false;
            Play();
        }
        break;
    case kPlayPause:
        if (!paused_)
            Pause();
        break;
    case kPlayStop:
        Stop();
        // After stopping, returns to the start; GoToStart does not restart playback since nothing
        // plays now.
        GoToStart();
        break;
    case kPlayGoToStart:
        GoToStart();
        break;
    case kPlayRewind:
        StartRewind();
        break;
    case kPlayForward:
        StartForward();
        break;
    case kPlayGoToEnd:
        GoToEnd();
        break;
    case kPlayPositionCommand:
        // Thousandths back to milliseconds: 250 of length 10000 gives 2500.
        SeekToMs(lengthMs_ * GetTrackBarPos(kPlayPositionSlider) / 1000);
        break;
    case kPlayClose:
        // Closing returns at once, skipping the button refresh at the end.
        SendCommand(kCommandOK);
        return;
    case kPlayLastSeconds:
        PlayLastSeconds();
        break;
    case kPlayToggle:
        if (!IsPlaying()) {
            paused_ = false;
            Play();
        } else {
            Pause();
        }
        break;
    case kPlayRewindUp:
    case kPlayForwardUp:
        EndCueReview();
        break;
    case kPlayDeviceCommand:
        ChangeDevice();
        break;
    default:
        LWindow::OnCommand(command, extra);
        return;
    }
    // Every handled command refreshes the buttons while the window shows.
    if (IsVisible())
        UpdateControls();
}

bool LPlayDialog::OnKeyDown(LKey key)
{
    // A held arrow repeats; the cue already runs and ignores the repeats.
    return TranslateAccelerator(key, LPlayAcceleratorTable, kPlayAcceleratorCount);
}

bool LPlayDialog::OnKeyUp(LKey key)
{
    // Releasing the arrow ends only the wind that arrow started.
    if (key.code == LKey::FromVirtualKey(kVKLeft).code && rewinding_) {
        SendCommand(kPlayRewindUp);
        return true;
    }
    if (key.code == LKey::FromVirtualKey(kVKRight).code && forwarding_) {
        SendCommand(kPlayForwardUp);
        return true;
    }
    return false;
}

bool LPlayDialog::LeavesKeyToControl(LKey key) const
{
    // Space pauses what plays; stopped or paused, the focused button takes it
    // (Space on a control without a use for it still plays).
    return key.code == LKey::FromCharacter(u' ').code && !IsPlaying();
}

void LPlayDialog::OnInterWinMessage(uint32_t eventId, int64_t data1, int64_t data2)
{
    (void)data1;
    // Only waveform clicks are handled; data2 is the clicked frame.
    if (eventId != kPlayWaveformClick)
        return;
    waveform_.SetMarker(data2);
    // The frame becomes milliseconds at the playing rate before seeking.
    SeekToMs(LSoundPlayer::FramesToMs(data2, rate_));
}

void LPlayDialog::SetUpButtons()
{
    buttons_.Attach(this);
    std::vector<ToolTipEntry> tips = {{kPlayDeviceList, "Playback Device"}, {kPlayVolume, "Volume"}};
    for (const TransportButton& button : kTransport) {
        const char* text = button.tooltip;
        // The tooltip names the track move only when the item has a previous or next track,
        // matching LTrackPlayDialog::OnCommand.
        if (button.id == kPlayGoToStart && (item_->flags & LPlayItem::kHasPrevious) != 0)
            text = "Go to Start / Previous Track";
        if (button.id == kPlayGoToEnd && (item_->flags & LPlayItem::kHasNext) != 0)
            text = "Go to End / Next Track";
        tips.push_back({button.id, text});
        buttons_.SetBorderOnHover(button.id, true);
    }
    // Winding runs while the button is held.
    buttons_.SetCommands(kPlayRewind, kPlayRewindUp, kPlayRewind, true);
    buttons_.SetCommands(kPlayForward, kPlayForwardUp, kPlayForward, true);
    // The accelerator table lets the tooltips show each command's key.
    SetToolTips(tips.data(), static_cast<int>(tips.size()), LPlayAcceleratorTable, kPlayAcceleratorCount);
}

// ---- Player reports ----

void LPlayDialog::OnPlayStopped(void*)
{
    // The window's own stops, and the winds (which never end on their own),
    // are not the end of the file.
    if (selfStop_ || rewinding_ || forwarding_)
        return;
    // Reached only for stops the window did not make and no wind caused.
    ShowSilence();
    paused_ = false;
    ShowPosition(0);
    if (IsVisible())
        UpdateControls();
}

void LPlayDialog::OnPlayPosition(const int64_t* milliseconds, void*)
{
    // While winding, the player maps what it plays back to the file's frames.
    // A report made while the window stops the player itself is stale.
    if (milliseconds != nullptr && !selfStop_)
        ShowPosition(*milliseconds);
}

void LPlayDialog::OnPlayLevels(const LSoundLevelRecord* levels, void*)
{
    // Levels arriving after playback stopped are dropped so they do not cover the silence shown.
    if (levels != nullptr && IsPlaying())
        meter_.SetLevels(levels);
}

void LPlayDialog::OnPlayError(int32_t code, void*)
{
    // The sound output failed (the sound server died or the device went):
    // the player has stopped. The window shows it stopped, and the log keeps
    // why, so a silence the user hears is never without a trace.
    LLogWarningF("Playback stopped: the sound output failed (error %d)", static_cast<int>(code));
    // Unlike the end of a file, the position is kept where it was.
    ShowSilence();
    paused_ = false;
    if (IsVisible())
        UpdateControls();
}

// ---- LTrackPlayDialog ----

LTrackPlayDialog::LTrackPlayDialog(LPlayItem* item, int* result)
    : LPlayDialog(item), result_(result), resizer_(this)
{
}

void LTrackPlayDialog::CreateControls()
{
    // Laid out at the default width; OnResize lays them out again for the real size.
    CreatePlayerControls(kMargin, kMargin, kTrackPlayDialogWidth - 2 * kMargin);
}

void LTrackPlayDialog::LayoutControls(double w, double h)
{
    // The waveform takes the height the other controls leave.
    const double inner = w - 2 * kMargin;
    // PlayerControlsHeight with a zero waveform still counts the 6-point gap. At 500 x 400 points
    // the inner width 484 gives two rows and 8 + 6 + 26 + 76 = 116, so the waveform gets 400 - 16
    // - 116 = 268, never less than 70.
    const double wave = h - 2 * kMargin - PlayerControlsHeight(inner, 0);
    LayoutPlayerControls(kMargin, kMargin, inner, std::max(kWaveHeight, wave));
}

double LTrackPlayDialog::NarrowestWidth() const
{
    // The widest part plus a margin on each side of the window and of the frame: 262 + 32 = 294.
    return LFlowNarrowest(TransportItems()) + 4 * kMargin;
}

double LTrackPlayDialog::NeededHeight(double w) const
{
    // The height the controls need at width w with the waveform at its least height.
    return 2 * kMargin + PlayerControlsHeight(w - 2 * kMargin, kWaveHeight);
}

// The window may be sized: the waveform takes the height, the transport
// row the width, wrapping onto more rows when narrow. It opens at 80 x 30
// text units (80 x 12 without a waveform) and goes down to 40 x 15
// (40 x 6), except where its controls need more: the rows a narrow width
// makes keep the window that much higher.
int LTrackPlayDialog::UpdateMinimumSize(double w)
{
    const double s = GetScaleFactor();
    const double cw = CharWidthPx() / s, ch = CharHeightPx() / s;
    // 40 character widths, or more when a transport part is wider.
    const double minW = std::max(40 * cw, NarrowestWidth());
    // Worked out at the current width (never less than the minimum), because a narrower width
    // wraps more rows and needs more height.
    const double minH = std::max((HasWaveform() ? 15 : 6) * ch, NeededHeight(std::max(w, minW)));
    const int heightPx = static_cast<int>(std::ceil(minH * s));
    SetMinSize(static_cast<int>(std::ceil(minW * s)), heightPx);
    return heightPx;
}

void LTrackPlayDialog::OnResize(int width, int height)
{
    // Sizes reported before OnCreate has made the controls are ignored.
    if (!controlsMade_)
        return;
    const double s = GetScaleFactor();
    // A width that wraps the controls onto more rows makes the window as
    // much higher.
    const int minHeight = UpdateMinimumSize(width / s);
    // A window shorter than the rows at this width is grown to fit them.
    if (height < minHeight) {
        height = minHeight;
        ResizeWindow(width, height);
    }
    LayoutControls(width / s, height / s);
}

void LTrackPlayDialog::OnCreate()
{
    LPlayDialog::OnCreate();
    CreateControls();
    // Set before OnResize, ShowPosition and LoadWaveform run, which all do nothing while it is
    // false.
    controlsMade_ = true;

    const double s = GetScaleFactor();
    const double cw = CharWidthPx() / s, ch = CharHeightPx() / s;
    auto px = [s](double points) { return static_cast<int>(std::ceil(points * s)); };
    LSetWindowResizable(GetView(), true);
    // 80 character widths unless a transport part needs more.
    const double defaultW = std::max(80 * cw, std::max(40 * cw, NarrowestWidth()));
    const double defaultH = std::max((HasWaveform() ? 30 : 12) * ch, NeededHeight(defaultW));
    UpdateMinimumSize(defaultW);
    // At its default size first: the content then fills the window, and
    // the placement adds nothing around it.
    SetClientSize(px(defaultW), px(defaultH));
    // Restores the saved size and place, with the default and minimum sizes passed in points
    // converted to pixels.
    RestoreWindowPlacement(PlacementSection(), px(defaultW), px(defaultH),
                           px(std::max(40 * cw, NarrowestWidth())),
                           px(std::max((HasWaveform() ? 15 : 6) * ch, NeededHeight(defaultW))), false);
    int w = 0, h = 0;
    GetWindowSize(&w, &h);
    SetResizableHandler(&resizer_);
    // Lays out and enforces the minimum for whatever size the placement gave.
    OnResize(w, h);

    meter_.Attach(this, kPlayMeter);
    ShowSilence();
    time_.Attach(this, kPlayTime);
    if (HasWaveform())
        waveform_.Attach(this, kPlayWaveform);
    volume_.Attach(this, kPlayVolume);
    // The slider spans -60..0, so StoredVolume clamps the saved level into it.
    volume_.SetRange(-60, 0);
    volume_.SetLevel(StoredVolume(-60, 0));

    FillPlaybackDeviceList(kPlayDeviceList);
    char device[260] = {};
    LSettingsGetString("Player", "Device", LSoundOutDeviceList::kDefaultName, device);
    // A stored "[Default Sound Out]" is read as the list's own default name.
    if (std::strcmp(device, "[Default Sound Out]") == 0)
        std::snprintf(device, sizeof(device), "%s", LSoundOutDeviceList::kDefaultName);
    // The index found is used for both the list and the device.
    const int index = LSoundOutDeviceList::Find(device);
    SelectPullDownItem(kPlayDeviceList, index);
    LPlaybackDeviceSel selection;
    selection.device = index;
    player_.GetDevice().SetDevice(selection);
    ApplyVolume();

    SetUpButtons();

    player_.SetListener(this, nullptr);
    // The listener and registration come before Play, so the first reports reach the window.
    Register(this, 0);
    // The player's keys come before the focused control's: Space pauses and
    // the arrows wind though a button or the slider has the focus.
    SetWindowKeys(LPlayAcceleratorTable, kPlayAcceleratorCount);
    SetKeyHandler(this);
    CreateTooltip();

    // Length first: LoadWaveform and ShowPosition both use it, and Play's start rule does too.
    ComputeLength();
    LoadWaveform();
    ShowPosition(0);
    Play();
}

void LTrackPlayDialog::OnDestroy()
{
    SetResizableHandler(nullptr);
    // The placement is saved while the window still has its size, before the base class tears
    // down.
    SaveWindowPlacement(PlacementSection());
    LPlayDialog::OnDestroy();
}

void LTrackPlayDialog::GoToTrack(int which, bool tellTarget)
{
    // The caller learns which track to move to through result_: 2 for previous, 3 for next.
    if (result_ != nullptr)
        *result_ = which;
    EndDialog(kCommandCancel);
    // Only track moves from commands tell the parent window; 2 posts message 4, any other value 3.
    if (tellTarget && GetParentWindow() != nullptr)
        LPostWindowMessage(GetParentWindow()->GetView(), which == 2 ? 4 : 3, 0, 0);
}

void LTrackPlayDialog::OnCommand(int command, int extra)
{
    const uint16_t flags = item_->flags;
    if (command == kPlayGoToEnd && (flags & LPlayItem::kHasNext) != 0) {
        // Without kNextAtEndOnly the next track comes at once; with it, only from within 1 ms of
        // the end (position 9999 of length 10000), otherwise Go to End just moves to the end.
        if ((flags & LPlayItem::kNextAtEndOnly) == 0 || positionMs_ >= lengthMs_ - 1) {
            GoToTrack(3, true);
            return;
        }
    }
    // In the first 999 ms Go to Start moves to the previous track; later it returns to the start
    // of this one.
    if (command == kPlayGoToStart && (flags & LPlayItem::kHasPrevious) != 0 && positionMs_ <= 999) {
        GoToTrack(2, true);
        return;
    }
    if (command == kPlayStop)
        stoppedByUser_ = true;
    LPlayDialog::OnCommand(command, extra);
}

bool LTrackPlayDialog::OnKeyDown(LKey key)
{
    // F5 is swallowed here and reaches neither the accelerators nor the window.
    if (key.code == LKey::FromVirtualKey(kVKF5).code)
        return true;
    // Page Up and Page Down move tracks without posting to the parent window.
    if (key.code == LKey::FromVirtualKey(kVKPageUp).code && (item_->flags & LPlayItem::kHasPrevious) != 0) {
        GoToTrack(2, false);
        return true;
    }
    if (key.code == LKey::FromVirtualKey(kVKPageDown).code && (item_->flags & LPlayItem::kHasNext) != 0) {
        GoToTrack(3, false);
        return true;
    }
    return LPlayDialog::OnKeyDown(key);
}
