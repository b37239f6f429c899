/*
 * Draws a row of star pictures and turns pointer and key input into a rating clamped to 0 through
 * the star count. Create sets the star size from the window's character height and has to run
 * before input arrives. SetImages copies in the pictures that Paint draws, and MakeStarImages can
 * render such a set. Mouse moves change only the hover preview. Presses, releases and keys change
 * rating_ and, through Changed, send the control's id to the owner as a command. Paint shows
 * hoverRating_ while the pointer is over the control or holds the capture, and rating_ otherwise.
 */
#include "gui/controls/LRatingControl.h"

#include "gui/framework/LWindow.h"

#include <algorithm>
#include <cmath>

LRatingControl::~LRatingControl()
{
    // The three copied pictures are released before Destroy detaches the control.
    filled_.Release();
    empty_.Release();
    hover_.Release();
    Destroy();
}

void LRatingControl::Create(LWindow* window, int id, int starCount)
{
    id_ = id;
    // A star count of 300 becomes 255 and -2 becomes 0. The size is the rounded character height,
    // for example 16.6 px gives 17, with 17 used without a window and 1 as the floor. The hit-test
    // offset is a quarter star, so 17 gives 4.
    count_ = std::clamp(starCount, 0, 255);
    size_ = std::max(1, static_cast<int>(std::lround(window ? window->CharHeightPx() : 17.0f)));
    offset_ = size_ / 4;
    rating_ = 0;
    hoverRating_ = rating_;
    hovering_ = false;
    takesKeys = true;
    Attach(window, id);
    Invalidate();
}

bool LRatingControl::OnKeyDown(LKey key)
{
    // The keyboard rates as a slider's keys move: Left/Down and Right/Up one
    // star, Home none, End all, a digit that many stars. A change sends the
    // command as a click does.
    if (!IsEnabled() || (key.Modifiers() & ~LKey::kShift) != 0)
        return false;
    int target = rating_;
    const char16_t typed = key.Character();
    // A digit is read from the typed character before the virtual key is checked. '0' clears the
    // rating, and '7' with five stars is clamped to 5 below.
    if (typed >= u'0' && typed <= u'9') {
        target = typed - u'0';
    } else {
        switch (key.VirtualKey()) {
        case kVKLeft:
        case kVKDown:
            target = rating_ - 1;
            break;
        case kVKRight:
        case kVKUp:
            target = rating_ + 1;
            break;
        case kVKHome:
            target = 0;
            break;
        case kVKEnd:
            target = count_;
            break;
        default:
            return false;
        }
    }
    // The clamp keeps Left at 0 or End at the top as a consumed key that changes nothing, so no
    // command is sent in that case.
    target = std::clamp(target, 0, count_);
    if (target != rating_) {
        rating_ = target;
        hoverRating_ = rating_;
        Changed();
    }
    return true;
}

void LRatingControl::SetRating(int rating)
{
    // Setting the rating from code repaints but sends no command. While the pointer hovers, the
    // preview keeps showing the pointer's star.
    rating_ = std::clamp(rating, 0, count_);
    if (!hovering_)
        hoverRating_ = rating_;
    Invalidate();
}

int LRatingControl::StarAt(int x) const
{
    // Star i covers [(i - 1) x size, i x size); a point belongs to star i
    // from a quarter into it, so the first quarter of the row means none.
    if (x < offset_ || size_ <= 0)
        return 0;
    // With size 17 and offset 4: x = 3 gives 0, x = 4 and x = 20 give 1, and x = 21 gives 2. With
    // five stars, x = 100 computes 6 and is capped to 5.
    const int r = (x - offset_) / size_ + 1;
    return std::min(r, count_);
}

void LRatingControl::SetImages(const LGuiImage* filled, const LGuiImage* empty, const LGuiImage* hover)
{
    // Each slot is released first. A null source or a source without a picture leaves that slot
    // empty, and Paint then falls back to the filled star for the hover preview or draws nothing
    // for an empty star.
    auto copy = [](LGuiImage& to, const LGuiImage* from) {
        to.Release();
        if (from != nullptr && from->HasImage())
            to.CreateFromBitmap(&from->Bitmap(), from->Opaque());
    };
    copy(filled_, filled);
    copy(empty_, empty);
    copy(hover_, hover);
    Invalidate();
}

namespace {

// Whether (x, y) lies inside the five-pointed star of outer radius R and
// inner radius r around (cx, cy), first point up (even-odd rule).
bool InsideStar(double x, double y, double cx, double cy, double R, double r)
{
    double px[10], py[10];
    for (int k = 0; k < 10; ++k) {
        // Ten vertices alternate between the outer and inner radius every 36 degrees. They start
        // at -90 degrees, which points up because bitmap rows grow downward.
        const double a = -M_PI / 2 + k * M_PI / 5;
        const double radius = (k % 2 == 0) ? R : r;
        px[k] = cx + radius * std::cos(a);
        py[k] = cy + radius * std::sin(a);
    }
    bool inside = false;
    // Even-odd ray casting: each polygon edge that straddles the row y and lies right of x flips
    // the result.
    for (int i = 0, j = 9; i < 10; j = i++) {
        if ((py[i] > y) != (py[j] > y) && x < (px[j] - px[i]) * (y - py[i]) / (py[j] - py[i]) + px[i])
            inside = !inside;
    }
    return inside;
}

void MakeStar(int size, uint32_t fill, uint32_t edge, LGuiImage* out)
{
    if (out == nullptr)
        return;
    out->Release();
    LBitmap descriptor;
    descriptor.format = LPixelFormatBGRA32;
    descriptor.width = size;
    descriptor.height = size;
    LBitmapInitLayout(descriptor);
    LBitmap bitmap;
    LBitmapAllocate(bitmap, descriptor);
    if (!LBitmapIsValid(bitmap))
        return;
    // For size 17, R is about 7.99, r about 3.60 and the outline width about 1.21 px.
    const double c = size / 2.0;
    const double R = size * 0.47, r = R * 0.45;
    const double edgeWidth = std::max(1.0, size / 14.0);
    constexpr int kSub = 4;
    for (int y = 0; y < size; ++y) {
        uint8_t* row = bitmap.Row(y);
        for (int x = 0; x < size; ++x) {
            int outer = 0, inner = 0;
            // Each pixel is sampled on a 4 x 4 grid. The coverage a is the share of the 16 samples
            // inside the outer star, and fin is the share of those that are also inside the inner
            // star.
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx) {
                    const double fx = x + (sx + 0.5) / kSub, fy = y + (sy + 0.5) / kSub;
                    if (InsideStar(fx, fy, c, c, R, r)) {
                        ++outer;
                        // The inner star is shrunk and nudged slightly down, and the band between
                        // the two stars becomes the outline.
                        if (InsideStar(fx, fy, c, c + edgeWidth * 0.15, R - edgeWidth * 1.6,
                                       r - edgeWidth * 0.7))
                            ++inner;
                    }
                }
            // Outline colour where only the outer star covers, fill inside.
            const double a = outer / double(kSub * kSub);
            const double fin = outer ? inner / double(outer) : 0;
            uint8_t* p = row + x * 4;
            for (int ch = 0; ch < 3; ++ch) {
                // Colours are read as 0xAARRGGBB, and byte ch goes to pixel channel ch of the BGRA
                // layout. A pixel with fin 0.5 gets the average of the fill and edge channels.
                const double f = (fill >> (8 * ch)) & 0xff, e = (edge >> (8 * ch)) & 0xff;
                p[ch] = static_cast<uint8_t>(std::lround(f * fin + e * (1 - fin)));
            }
            const double fillAlpha = ((fill >> 24) & 0xff) / 255.0;
            // A fully covered pixel that is half fill has a = 1 and fin = 0.5. With a fill alpha
            // of 0 it gets 255 x 0.5 = 127.5, which rounds to 128, so a fill with a zero top byte
            // leaves only the outline visible.
            p[3] = static_cast<uint8_t>(std::lround(255 * a * (fin * fillAlpha + (1 - fin))));
        }
    }
    // The picture is made non-opaque so its alpha is kept when drawn.
    out->CreateFromBitmap(&bitmap, false);
}

} // namespace

void LRatingControl::MakeStarImages(int size, LGuiImage* filled, LGuiImage* empty, LGuiImage* hover)
{
    size = std::max(1, size);
    MakeStar(size, 0xfff2b01e, 0xffa86f00, filled);
    MakeStar(size, 0x00ffffff, 0xff9a9a9a, empty);
    MakeStar(size, 0xfff9d77a, 0xffc89a3a, hover);
}

void LRatingControl::Changed()
{
    Invalidate();
    // The command goes out only while the control has both an owner and a view.
    if (owner != nullptr && view != nullptr)
        owner->SendCommand(id_, 0);
    Invalidate();
}

void LRatingControl::OnMouseEnter()
{
    hovering_ = true;
    Invalidate();
}

void LRatingControl::OnMouseLeave()
{
    hovering_ = false;
    Invalidate();
}

void LRatingControl::OnMouseMove(int x, int)
{
    const int r = StarAt(x);
    if (r != hoverRating_) {
        hoverRating_ = r;
        Invalidate();
    }
}

void LRatingControl::OnLButtonDown(int x, int)
{
    // The capture keeps the release coming here even outside the control. Both the press and the
    // release set the rating from x and send a command.
    SetCapture();
    rating_ = StarAt(x);
    hoverRating_ = rating_;
    Changed();
}

void LRatingControl::OnLButtonUp(int x, int)
{
    if (HasCapture())
        LReleaseMouseCapture();
    rating_ = StarAt(x);
    hoverRating_ = rating_;
    Changed();
}

void LRatingControl::Paint(LPaintContext* context)
{
    if (view == nullptr)
        return;
    context->ClearRect(context->area);
    // The preview also stays on during a drag that has left the control, because the capture is
    // still held.
    const bool preview = hovering_ || HasCapture();
    const int shown = preview ? hoverRating_ : rating_;
    const LGuiImage& lit = (preview && hover_.HasImage()) ? hover_ : filled_;
    for (int i = 1; i <= count_; ++i) {
        // Star i is drawn at (i - 1) x size from the left edge, and a slot whose picture is
        // missing is skipped.
        const LGuiImage& image = i <= shown ? lit : empty_;
        if (image.HasImage())
            context->DrawImage(image, {(i - 1) * size_, 0, size_, size_}, {});
    }
}
