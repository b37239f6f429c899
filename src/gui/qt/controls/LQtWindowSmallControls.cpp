// The control API for the volume slider, the date picker, hyperlinks and the
// window's disc-media commands.

#include "gui/framework/LDiscMediaEvents.h"
#include "gui/framework/LWindow.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/controls/LQtControlCommands.h"
#include "gui/qt/controls/LQtSmallControls.h"

#include <QDateTime>

#include <cmath>

namespace {

// Image resources of the speaker pictures beside the volume slider.
constexpr int kVolumeLowIcon = 312;
constexpr int kVolumeHighIcon = 313;

// The window's Qt content widget. It can be null, and each creator below then returns without
// making a control.
QWidget* Content(const LWindow* window)
{
    return LQtWidget(window->GetView());
}

// Looks a control up by id under the content widget. qobject_cast gives null both when no control
// has that id and when the control is of another class, so callers treat a wrong-typed id like a
// missing one.
template <typename T> T* Find(const LWindow* window, int id)
{
    return qobject_cast<T*>(LQtFindControl(Content(window), id));
}

enum DateElements { kDateOnly, kDateAndTime, kTimeOnly };

// Chooses the shown fields only through the display format; the date and time the picker holds are
// left unchanged.
void ShowElements(LQtDateTimeImpl* picker, DateElements elements)
{
    switch (elements) {
    case kDateOnly:
        picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        break;
    case kDateAndTime:
        picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        break;
    case kTimeOnly:
        picker->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        break;
    }
}

} // namespace

void LWindow::AddVolumeSlider(int id)
{
    QWidget* content = Content(this);
    if (content == nullptr)
        return;
    auto* slider = new LQtVolumeSliderImpl(content, kVolumeLowIcon, kVolumeHighIcon);
    slider->SetId(id);
    LQtSetControlWindow(slider, this);
    // Starts 300 pixels above the content's top edge at 500 by 17; nothing in this method moves it
    // into view.
    slider->setGeometry(0, -300, 500, 17);
    slider->show();
}

void LWindow::CreateDateTimePicker(int id, unsigned flags, int x, int y, int w, int h)
{
    QWidget* content = Content(this);
    if (content == nullptr)
        return;
    auto* picker = new LQtDateTimeImpl(content);
    LQtSetControlId(picker, id);
    LQtSetControlWindow(picker, this);
    // Bits 2, 4 and 8 choose the fields: 8 alone gives time only, 8 with 2 or 4 gives date and
    // time, and no 8 gives the date only. For example, flags 9 masks to 8, so time only, and its
    // bit 1 adds the arrows below.
    DateElements elements = (flags & 0x0E) == 8 ? kTimeOnly : (flags & 8) != 0 ? kDateAndTime : kDateOnly;
    ShowElements(picker, elements);
    picker->setCalendarPopup(false);
    // Qt's own first day is in 1752: the dates of old recordings (the 1890s
    // and before) must show as they are, not as that day.
    picker->setMinimumDate(QDate(1000, 1, 1));
    picker->setButtonSymbols((flags & 1) != 0 ? QAbstractSpinBox::UpDownArrows : QAbstractSpinBox::NoButtons);
    picker->show();
    // Position and size go through the window's own control rectangle once the widget exists.
    SetControlRect(id, x, y, w, h);
}

void LWindow::AddDateTimePicker(int id, int x, int y, int w, unsigned flags)
{
    // The height is 24 scaled and rounded: a scale factor of 1.5 gives 36.
    CreateDateTimePicker(id, flags, x, y, w, static_cast<int>(std::lround(24 * GetScaleFactor())));
}

void LWindow::SetDateTimeShowTime(int id)
{
    if (auto* picker = Find<LQtDateTimeImpl>(this, id))
        ShowElements(picker, kDateAndTime);
}

void LWindow::SetDateTimeCommand(int id, int command)
{
    if (auto* picker = Find<LQtDateTimeImpl>(this, id))
        LQtSetControlCommand(picker, kLQtCommandKeyDateChange, command);
}

// A null pointer leaves the picker unchanged; the seconds become a QDateTime in Qt's default local
// time.
void LWindow::SetDateTime(int id, const int64_t* seconds)
{
    auto* picker = Find<LQtDateTimeImpl>(this, id);
    if (picker != nullptr && seconds != nullptr)
        picker->SetDateTime(QDateTime::fromSecsSinceEpoch(*seconds));
}

int64_t LWindow::GetDateTime(int id) const
{
    auto* picker = Find<LQtDateTimeImpl>(this, id);
    if (picker == nullptr)
        return 0;
    // The second the picker shows: rounded down, also before 1970, where
    // Qt's own seconds (a division toward zero) would give the next one for
    // a time that carries milliseconds.
    const qint64 milliseconds = picker->dateTime().toMSecsSinceEpoch();
    // For -1500 milliseconds, -1500 / 1000 is -1 and the remainder -500 is negative, so the result
    // is -2, the second that holds that instant.
    return milliseconds / 1000 - (milliseconds % 1000 < 0 ? 1 : 0);
}

void LWindow::SetDateTimeNow(int id)
{
    // Whole seconds: the fields show no milliseconds, so none may stay
    // behind under a date and time the user types over them.
    if (auto* picker = Find<LQtDateTimeImpl>(this, id))
        picker->SetDateTime(QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch()));
}

LViewHandle LWindow::AddHyperLink(int id, const char* text, const char* url, int x, int y, int w, int h)
{
    return CreateHyperLinkAligned(id, text, url, 0, x, y, w, h);
}

LViewHandle LWindow::CreateHyperLinkAligned(int id, const char* text, const char* url, int align, int x,
                                            int y, int w, int h)
{
    QWidget* content = Content(this);
    if (content == nullptr)
        return nullptr;
    auto* link = new LQtHyperLinkImpl(content);
    LQtSetControlId(link, id);
    LQtSetControlWindow(link, this);
    link->SetLinkText(QString::fromUtf8(text != nullptr ? text : ""));
    link->SetURL(url);
    // 1 centres, 2 aligns right, and any other value aligns left; the text is centred vertically
    // in every case.
    Qt::Alignment horizontal = align == 1 ? Qt::AlignHCenter : align == 2 ? Qt::AlignRight : Qt::AlignLeft;
    link->setAlignment(horizontal | Qt::AlignVCenter);
    link->show();
    SetControlRect(id, x, y, w, h);
    // A handle to the new widget; this method returns null only when there is no content widget.
    return LQtHandle(link);
}

void LWindow::AddHyperLinkAligned(int id, const char* text, const char* url, int align, int x, int y, int w)
{
    // The height is 1.23 character heights, rounded: 13 pixels gives 15.99, so 16.
    CreateHyperLinkAligned(id, text, url, align, x, y, w,
                           static_cast<int>(std::lround(charHeightPx_ * 1.23)));
}

void LWindow::SetHyperLinkText(int id, const char* text)
{
    if (auto* link = Find<LQtHyperLinkImpl>(this, id))
        link->SetLinkText(QString::fromUtf8(text != nullptr ? text : ""));
}

void LWindow::SetHyperLinkURL(int id, const char* url)
{
    if (auto* link = Find<LQtHyperLinkImpl>(this, id))
        link->SetURL(url);
}

void LWindow::WatchDiscMedia()
{
    if (discMediaWatched_)
        return;
    // The flag is set before the source is made, so a source that cannot be created is not tried
    // again on later calls.
    discMediaWatched_ = true;
    discMedia_ = LCreateDiscMediaEventSource();
    if (!discMedia_)
        return;
    // The handler picks the inserted or ejected command by the state it is given, and a negative
    // command sends nothing. It captures the window by pointer.
    discMedia_->SetMediaChangeHandler([this](bool present) {
        int command = present ? discInsertedCommand_ : discEjectedCommand_;
        if (command >= 0)
            SendCommand(command);
    });
}

void LWindow::SetDiscInsertedCommand(int command, int)
{
    // The second argument is not used. Storing the command before starting the watch lets either
    // setter come first, and the watch is set up only once.
    discInsertedCommand_ = command;
    WatchDiscMedia();
}

void LWindow::SetDiscEjectedCommand(int command, int)
{
    discEjectedCommand_ = command;
    WatchDiscMedia();
}
