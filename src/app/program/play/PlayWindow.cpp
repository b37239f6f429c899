/*
 * Runs a modal playback window for one audio file, where the user marks cursor points and asks for
 * the file to be split at them. PlayFileItem holds the file's path and title and opens an MP3 or
 * WAV reader chosen by extension. PlayWindow puts a track length line and a split panel under the
 * player's controls, flowing the panel's controls onto as many rows as the width needs. The point
 * list holds the kNoPoint entry alone when there are no points, and HasCursorPoints,
 * CursorPointTexts and SplitFrames read the points back from its texts. A split or a missing file
 * closes the window and posts a message to the main view, and closingChecked_ lets MayClose skip
 * its question after that.
 */
#include "app/program/play/PlayWindow.h"

#include "app/program/MainDialog.h"
#include "app/program/RecordingFiles.h"
#include "audio/formats/LAudioFileIo.h"
#include "audio/formats/LAudioFileOpener.h"
#include "audio/formats/mp3/LMp3SoundSource.h"
#include "audio/formats/wav/LWavFileOpener.h"
#include "foundation/dates/LDurationText.h"
#include "foundation/files/LFileExists.h"
#include "gui/framework/LMessageBox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <strings.h>
#include <sys/stat.h>

namespace {

constexpr const char* kProductTitle = "Quorin Dizer od OD Udivezeve";
constexpr double kWidth = 882;
constexpr double kHeight = 256;
// The split panel, in points.
constexpr double kPanelInset = 12;
constexpr double kSplitGap = 6;
constexpr double kSplitRowHeight = 34;
constexpr double kPointListWidth = 190;
constexpr double kHelpWidth = 60;
constexpr double kMinimumWave = 70;

// Compares the path's last characters with extension, ignoring case, so "SONG.MP3" matches ".mp3";
// a path shorter than the extension never matches.
bool HasExtension(const char* path, const char* extension)
{
    const size_t n = std::strlen(path), e = std::strlen(extension);
    return n >= e && strcasecmp(path + n - e, extension) == 0;
}

// Deletes the MainSplitRequest whose pointer travels in data1; it is posted together with the
// split message as that message's function for the pointer.
void DeleteSplitRequest(int64_t data1)
{
    delete reinterpret_cast<MainSplitRequest*>(static_cast<intptr_t>(data1));
}

} // namespace

PlayFileItem::PlayFileItem(const char* filePath)
{
    flags = 1;
    std::snprintf(path, sizeof(path), "%s", filePath);
    // The file name without its folder and extension.
    const char* slash = std::strrchr(filePath, '/');
    std::snprintf(title, sizeof(title), "%s", slash != nullptr ? slash + 1 : filePath);
    // Only the last dot is cut, and not a dot at the title's first character: "a/b.c.wav" gives
    // "b.c" and "/x/.hidden" stays ".hidden".
    if (char* dot = std::strrchr(title, '.'); dot != nullptr && dot != title)
        *dot = '\0';
}

// The reader is chosen by the path's extension alone; any other extension leaves *out empty.
void PlayFileItem::OpenSource(LSoundSourcePtr* out)
{
    if (HasExtension(path, ".mp3"))
        *out = LMp3SoundSource::Open(path);
    else if (HasExtension(path, ".wav"))
        LOpenWavSoundSource(*out, path);
    else
        out->Reset();
}

PlayWindow::PlayWindow(LViewHandle mainView, const char* path, int* result)
    : LTrackPlayDialog(&file_, result), file_(path), mainView_(mainView)
{
}

PlayWindow::~PlayWindow() = default;

const LDialogTemplate* PlayWindow::Template()
{
    static const LDialogTemplate dialogTemplate{static_cast<int>(kWidth), static_cast<int>(kHeight), "Play",
                                                true, nullptr};
    return &dialogTemplate;
}

void PlayWindow::CreateControls()
{
    // The player's controls start 8 points in from the top and left and take the width less
    // 8-point margins on both sides.
    CreatePlayerControls(8, 8, kWidth - 16);
    AddStaticText(kPlayTrackLength, "");
    AddGroupBox(kPlaySplitGroup, "Split Files");
    AddPullDownList(kPlayPointList, kPlayGoToPoint);
    AddButtonNoRect(kPlayAddPoint, "Add Cursor Point");
    AddButtonNoRect(kPlayRemovePoint, "Remove Cursor Point");
    AddButtonNoRect(kPlaySplit, "Split File at Cursor Points in List");
    // A worded button: this window's help is a page of its own, not a hint.
    AddButtonNoRect(kCommandHelp, "Help");
    // Places the controls at once for the template's size; later resizes place them through this
    // same method.
    LayoutControls(kWidth, kHeight);
}

// The split panel's controls in their order; a narrow window puts them on
// more rows.
std::vector<LFlowItem> PlayWindow::SplitItems()
{
    // Widths in points, in the same order as the ids list in LayoutControls: point list, Add,
    // Remove, Split, Help.
    return {{kPointListWidth}, {150}, {170}, {250}, {kHelpWidth}};
}

double PlayWindow::SplitPanelHeight(double inner)
{
    const int rows = LFlowRowCount(LFlowItems(SplitItems(), inner - 2 * kPanelInset, kSplitGap));
    // The track length line, the panel (its title, the rows, its foot) and
    // the window's margin.
    return 26 + 22 + rows * kSplitRowHeight + 12 + 6;
}

void PlayWindow::LayoutControls(double w, double h)
{
    const double inner = w - 16;
    // The waveform gets what is left after the player's controls without a waveform and the split
    // panel; the next line holds it at no less than kMinimumWave.
    const double wave = h - 8 - PlayerControlsHeight(inner, 0) - SplitPanelHeight(inner);
    const double top = 8 + LayoutPlayerControls(8, 8, inner, std::max(kMinimumWave, wave));
    PlaceControl(kPlayTrackLength, 16, top + 4, std::min(400.0, inner - 16), 20);
    const std::vector<LFlowPlace> places = LFlowItems(SplitItems(), inner - 2 * kPanelInset, kSplitGap);
    // The group box sits under the 26-point length line and spans its title (22), the rows and a
    // 12-point foot, matching SplitPanelHeight without the length line and margin.
    PlaceControl(kPlaySplitGroup, 8, top + 26, inner, 22 + LFlowRowCount(places) * kSplitRowHeight + 12);
    const double row = top + 48;
    const int ids[] = {kPlayPointList, kPlayAddPoint, kPlayRemovePoint, kPlaySplit, kCommandHelp};
    for (size_t i = 0; i < std::size(ids); ++i) {
        double left = 8 + kPanelInset + places[i].x;
        // Help keeps to the right edge of its row.
        if (ids[i] == kCommandHelp && places[i].x > 0)
            left = 8 + inner - kPanelInset - kHelpWidth;
        const double y = row + places[i].row * kSplitRowHeight;
        if (ids[i] == kPlayPointList)
            PlaceControl(ids[i], left, y + 1, kPointListWidth, 26);
        else
            PlaceControl(ids[i], left, y, places[i].width, 28);
    }
}

double PlayWindow::NarrowestWidth() const
{
    // The wider of the transport row plus margins and the split panel's narrowest flow plus
    // margins and both panel insets.
    return std::max(LFlowNarrowest(TransportItems()) + 32,
                    LFlowNarrowest(SplitItems()) + 16 + 2 * kPanelInset);
}

double PlayWindow::NeededHeight(double w) const
{
    // Uses kMinimumWave for the waveform, the same floor LayoutControls keeps.
    return 8 + PlayerControlsHeight(w - 16, kMinimumWave) + SplitPanelHeight(w - 16);
}

void PlayWindow::OnCreate()
{
    LTrackPlayDialog::OnCreate();
    if (!LFileExists(file_.path)) {
        char text[800];
        std::snprintf(text, sizeof(text),
                      "This music file path: %s doesn't exist! It must have been removed by another program.",
                      file_.path);
        // The outcome is set before the box, so it is already known while the box is up.
        outcome_ = kMissing;
        ShowBox(text, kProductTitle, LMessageBoxCriticalStyle, "OK");
        // The main view is asked to reload its list, since the file it listed is gone.
        LPostWindowMessage(mainView_, kPlayMessageReloadList, 0, 0);
        // Marks the closing as checked, so MayClose asks about cursor points no more on the way
        // out.
        closingChecked_ = true;
        EndDialog(1);
        return;
    }
    if (!HasOpenSource()) {
        // A file the readers refuse: the caller says it cannot be played.
        outcome_ = kUnplayable;
        closingChecked_ = true;
        EndDialog(1);
        return;
    }
    char length[40], text[80];
    FormatTime(lengthMs_, length);
    std::snprintf(text, sizeof(text), "Track Length: %s", length);
    SetControlText(kPlayTrackLength, text);
    // Starts the list with the kNoPoint entry alone, the form HasCursorPoints reads as no points.
    DeleteAllPullDownItems(kPlayPointList);
    AddPullDownItem(kPlayPointList, kNoPoint);
    SelectPullDownItem(kPlayPointList, 0);
    if (GetPullDownItemCount(kPlayDeviceList) > 0 && GetPullDownSelection(kPlayDeviceList) < 0)
        SelectPullDownItem(kPlayDeviceList, 0);
    LoadWaveform();
    UpdateControls();
    // Said once the window shows its waveform and controls.
    TellUnreadPart();
}

void PlayWindow::TellUnreadPart()
{
    // The file's facts say it, every frame of an MP3 walked: a frame count
    // borne out at a few points can hide a change of rate between them.
    uint8_t status = 0;
    int error = 0;
    struct stat described = {};
    const int fd = LOpenAudioFileForReading(file_.path, status, error, &described);
    // A file that cannot be opened here gets no message.
    if (fd < 0)
        return;
    LSoundSourcePtr facts;
    LAudioFileInfo info;
    // The duration kept is frames / rate * 1000, truncated: 441000 frames at 44100 give 10000 ms.
    // It is kept only when the read's status is ok and its rate positive.
    LOpenAudioFileFacts(facts, fd, file_.path, &info, described.st_size);
    // Walked whole: the list and the lengths kept for the next start take it.
    if (facts->GetStatus() == kSoundStatusOk && facts->GetRate() > 0)
        KeepWalkedRecordingDuration(
            file_.path, described,
            static_cast<int64_t>(static_cast<double>(facts->GetLength()) / facts->GetRate() * 1000.0),
            info.unreadPart);
    if (info.unreadPart.empty())
        return;
    // The length shown, what plays and what a split writes end where the
    // reading ends: said before the user takes it for the whole file.
    char text[1400];
    std::snprintf(text, sizeof text, "This file can be played and split only in part: %s.",
                  info.unreadPart.c_str());
    ShowBox(text, kProductTitle, LMessageBoxWarningStyle, "OK");
}

bool PlayWindow::HasCursorPoints() const
{
    const int count = GetPullDownItemCount(kPlayPointList);
    // Two or more items are always points; one item is a point unless its text is kNoPoint, and an
    // empty list has none.
    if (count > 1)
        return true;
    if (count < 1)
        return false;
    char text[260] = {};
    GetPullDownItemText(kPlayPointList, 0, text);
    return std::strcmp(text, kNoPoint) != 0;
}

std::vector<std::string> PlayWindow::CursorPointTexts() const
{
    std::vector<std::string> texts;
    if (!HasCursorPoints())
        return texts;
    const int count = GetPullDownItemCount(kPlayPointList);
    for (int i = 0; i < count; ++i) {
        char text[260] = {};
        GetPullDownItemText(kPlayPointList, i, text);
        texts.push_back(text);
    }
    return texts;
}

std::vector<int64_t> PlayWindow::SplitFrames() const
{
    std::vector<int64_t> frames;
    const int64_t rate = playSource_->GetRate();
    for (const std::string& text : CursorPointTexts()) {
        int64_t ms = 0;
        LParseDuration(&ms, text.c_str());
        // Each text is parsed back to milliseconds and turned into frames at the play rate.
        frames.push_back(MsToFrames(ms, rate));
    }
    std::sort(frames.begin(), frames.end());
    // Sorted and with duplicates removed, so two texts that name the same frame give one split.
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

void PlayWindow::AddCursorPoint()
{
    const int64_t rate = playSource_->GetRate();
    const int64_t n = playSource_->GetLength();
    const int64_t p = MsToFrames(positionMs_, rate);
    // A position past the source's end, or a rate of zero or less, adds nothing.
    if (p > n || rate <= 0)
        return;
    // To the nearest millisecond, so a point set at a time reads that time;
    // the frame the text stands for is what the checks below look at.
    int64_t ms = (p * 1000 + rate / 2) / rate;
    const int64_t frame = MsToFrames(ms, rate);
    // Rounding can turn a position near the start into frame 0: p = 10 at 44100 gives 0 ms and is
    // refused here.
    if (p == 0 || frame <= 0) {
        ShowBox(
            "Sorry, you can't add a cursor at the start because splitting here would only create an empty "
            "track.",
            "Add Cursor Point", LMessageBoxInformationalStyle, "OK");
        return;
    }
    // Likewise a position rounded onto or past the last frame counts as the end.
    if (p == n || frame >= n) {
        ShowBox("Sorry, you can't add a cursor at the end because splitting here would only create an empty "
                "track.",
                "Add Cursor Point", LMessageBoxInformationalStyle, "OK");
        return;
    }
    char text[40];
    LFormatDurationMs(&ms, text);
    // A time already listed, compared as text ignoring case, is not added twice.
    for (const std::string& item : CursorPointTexts())
        if (strcasecmp(item.c_str(), text) == 0)
            return;
    if (!HasCursorPoints())
        DeleteAllPullDownItems(kPlayPointList);
    const int index = AddPullDownItem(kPlayPointList, text);
    // Selects the index AddPullDownItem answers, or the last item when that index is negative.
    SelectPullDownItem(kPlayPointList, index >= 0 ? index : GetPullDownItemCount(kPlayPointList) - 1);
}

void PlayWindow::RemoveCursorPoint()
{
    const int selected = GetPullDownSelection(kPlayPointList);
    // While only kNoPoint is listed there is nothing to remove.
    if (selected < 0 || !HasCursorPoints())
        return;
    DeletePullDownItem(kPlayPointList, selected);
    if (GetPullDownItemCount(kPlayPointList) <= 0)
        AddPullDownItem(kPlayPointList, kNoPoint);
    SelectPullDownItem(kPlayPointList, 0);
}

void PlayWindow::GoToSelectedPoint()
{
    if (!HasCursorPoints())
        return;
    char text[260] = {};
    GetPullDownSelectedText(kPlayPointList, text);
    int64_t ms = 0;
    LParseDuration(&ms, text);
    SeekToMs(ms);
    ShowPosition(ms);
}

void PlayWindow::SplitAtCursorPoints()
{
    if (!HasCursorPoints()) {
        // With no points the hint appears at the Add button and the window stays open.
        ShowBubbleTip(kPlayAddPoint, "Please add one or more split points");
        return;
    }
    auto* request = new MainSplitRequest{file_.path, SplitFrames()};
    // Both flags are set before EndDialog, so a MayClose check on this closing answers true
    // without asking.
    splitRequested_ = true;
    closingChecked_ = true;
    EndDialog(kCommandOK);
    // Posted: the split runs once this window is gone, on a copy the main
    // window owns.
    LPostWindowMessage(mainView_, kPlayMessageSplit,
                       static_cast<int64_t>(reinterpret_cast<intptr_t>(request)), 0, &DeleteSplitRequest);
}

bool PlayWindow::MayClose()
{
    // Answers whether the window may close. Answer 1 splits, which has ended the dialog already; 2
    // (Cancel) keeps it open; 3 (No) closes it without splitting.
    if (closingChecked_ || !HasCursorPoints())
        return true;
    const int answer =
        ShowBox("You have added cursor points. Do you want to split file at cursor points?", "Warning",
                LMessageBoxWarningStyle, "Split File at Cursor Points", "Cancel", "No");
    if (answer == 1) {
        SplitAtCursorPoints();
        return false; // the split has closed the window already
    }
    return answer == 3;
}

void PlayWindow::UpdateControls()
{
    LTrackPlayDialog::UpdateControls();
    EnableControl(kPlayDeviceList, GetPullDownItemCount(kPlayDeviceList) > 0);
    const bool points = HasCursorPoints();
    // Remove and Split are enabled only while real points are listed.
    EnableControl(kPlayRemovePoint, points);
    EnableControl(kPlaySplit, points);
}

void PlayWindow::OnHelp()
{
    LOpenHelpTopic("playwindow");
}

void PlayWindow::OnCommand(int command, int extra)
{
    switch (command) {
    case kPlayGoToPoint:
        GoToSelectedPoint();
        break;
    case kPlayAddPoint:
        AddCursorPoint();
        break;
    case kPlayRemovePoint:
        RemoveCursorPoint();
        break;
    case kPlaySplit:
        SplitAtCursorPoints();
        // Returns without refreshing controls, because the split has ended the window.
        return;
    default:
        LTrackPlayDialog::OnCommand(command, extra);
        return;
    }
    // The point commands refresh the controls only while the window shows.
    if (IsVisible())
        UpdateControls();
}

bool LRunPlayWindow(LWindow* parent, const char* path)
{
    int result = 0;
    // Without a parent there is no main view to post reload or split messages to.
    PlayWindow window(parent != nullptr ? parent->GetView() : nullptr, path, &result);
    if (!window.CreateFromTemplate(PlayWindow::Template()))
        return false;
    window.DoModal(parent, LPlacementCenterOnParent);
    // A missing file still answers true; only an unreadable file answers false, as does a window
    // that could not be made.
    return window.GetOutcome() != PlayWindow::kUnplayable;
}
