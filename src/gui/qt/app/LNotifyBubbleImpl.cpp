/*
 * LNotifyBubbleImpl is a frameless top-level widget that paints a rounded grey panel with an icon,
 * a single elided caption line and wrapped text. LNotifyBubble holds one in impl_ and places it on
 * the screen. Show first hides any earlier showing, then sets the icon and text. It asks
 * LPlaceNotice for a position on the primary screen that keeps clear of the program's windows, and
 * then shows the bubble. A shown bubble hides after kShowMs, on any press in the program, on a
 * click on itself, when the application turns inactive, or when clickWatch_ calls back. Every path
 * goes through HideBubble, which also removes the application-wide event filter. PostToWindow
 * queues a hook call to a window on the main thread.
 */
#include "gui/qt/app/LNotifyBubbleImpl.h"

#include "foundation/threads/LThreadQueuedNotify.h"
#include "gui/framework/LNoticePlacement.h"
#include "gui/framework/LNotifyBubble.h"
#include "gui/framework/LWindow.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/controls/LQtControls.h"
#include "gui/qt/text/LQtFonts.h"
#include "gui/qt/windows/LQtWindowImpl.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace {

// Each constructor sets this, and only the destructor of that same bubble clears it.
LNotifyBubble* gCurrentBubble = nullptr;

constexpr int kIconX = 20;
constexpr int kIconY = 44;
constexpr int kIconSize = 48;
constexpr int kTextX = 80;
constexpr int kCaptionY = 30;
constexpr int kDescriptionY = 64;
constexpr int kInset = 5;

} // namespace

LNotifyBubbleImpl::LNotifyBubbleImpl()
    // A tip-type window: drawn above the others, never managed into focus
    // by the window manager, and never activated by showing it.
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      // A click in another program reaches none of our windows, and when we
      // were in the background already our active state does not change
      // either: only the display itself tells of it.
      clickWatch_([this] {
          // The check is needed because the watcher's callback can arrive after the bubble has
          // already hidden.
          if (shown_)
              HideBubble();
      })
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Quorin"));
    // Stays 1 x 1 until Relayout fixes the size, which happens once text is set.
    resize(1, 1);
    // Sizes in points, the unit of the bubble's own 350 x 130.
    LGuiFont caption;
    caption.size = 16;
    caption.bold = true;
    captionFont_ = LQtMakeFont(caption);
    LGuiFont label;
    label.size = 14;
    textFont_ = LQtMakeFont(label);
    // Single-shot, so each ShowBubble yields at most one timed hide.
    hideTimer_.setSingleShot(true);
    connect(&hideTimer_, &QTimer::timeout, this, &LNotifyBubbleImpl::HideBubble);
    // A click in another program takes the active state away from ours.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (shown_ && state == Qt::ApplicationInactive)
            HideBubble();
    });
}

LNotifyBubbleImpl::~LNotifyBubbleImpl()
{
    // Removes the filter when the bubble is destroyed while still shown.
    if (watching_)
        qApp->removeEventFilter(this);
}

void LNotifyBubbleImpl::SetText(const QString& text, const QString& caption)
{
    text_ = text;
    caption_ = caption;
    Relayout();
    update();
}

void LNotifyBubbleImpl::SetIcon(int iconId)
{
    // An id of 0 leaves the earlier icon and id in place.
    if (iconId == 0)
        return;
    iconId_ = iconId;
    qreal ratio = devicePixelRatioF();
    // Loaded at the square's size times the device pixel ratio, then drawn into the 48-unit
    // square.
    icon_ = LQtLoadImageResource(iconId, qRound(kIconSize * ratio));
    update();
}

void LNotifyBubbleImpl::Relayout()
{
    // With empty text the size stays as it was.
    if (text_.isEmpty())
        return;
    setFixedSize(LNotifyBubble::kWidth, LNotifyBubble::kHeight);
}

void LNotifyBubbleImpl::MoveToPoint(const QPoint& point)
{
    if (text_.isEmpty())
        return;
    Relayout();
    move(point);
    update();
}

void LNotifyBubbleImpl::ShowBubble()
{
    // Restarting the timer on each show gives a full period from this showing.
    hideTimer_.start(LNotifyBubble::kShowMs);
    // watching_ keeps the filter from being installed twice.
    if (!watching_) {
        qApp->installEventFilter(this);
        watching_ = true;
    }
    show();
    shown_ = true;
    clickWatch_.Start();
}

void LNotifyBubbleImpl::HideBubble()
{
    // Calling this on a hidden bubble is harmless: the timer stop and hide repeat, and filter
    // removal is guarded.
    shown_ = false;
    hideTimer_.stop();
    hide();
    clickWatch_.Stop();
    if (watching_) {
        qApp->removeEventFilter(this);
        watching_ = false;
    }
}

bool LNotifyBubbleImpl::eventFilter(QObject* watched, QEvent* event)
{
    // Any press anywhere in the program closes the bubble; the press still
    // goes on to what was clicked.
    if (shown_ && event->type() == QEvent::MouseButtonPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() != this)
        HideBubble();
    // The base result is returned, so the press continues to its target.
    return QWidget::eventFilter(watched, event);
}

void LNotifyBubbleImpl::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    HideBubble();
}

void LNotifyBubbleImpl::paintEvent(QPaintEvent* event)
{
    (void)event;
    // Nothing is painted for empty text; with the translucent background the window shows nothing.
    if (text_.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.addRoundedRect(QRectF(rect()), 3, 3);
    const int grey = qRound(0.9216 * 255);
    painter.fillPath(body, QColor(grey, grey, grey));
    // A faint black outline at alpha 60 edges the fill.
    painter.setPen(QColor(0, 0, 0, 60));
    painter.drawPath(body);

    if (!icon_.isNull())
        painter.drawImage(QRect(kIconX, kIconY, kIconSize, kIconSize), icon_);

    painter.setPen(Qt::black);
    painter.setFont(captionFont_);
    // The caption box starts at (85, 35) and is 29 high; at 350 wide it is 260 wide.
    QRect captionRect(kTextX + kInset, kCaptionY + kInset, width() - kTextX - 2 * kInset,
                      kDescriptionY - kCaptionY - kInset);
    painter.drawText(captionRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(caption_, Qt::ElideRight, captionRect.width()));
    painter.setFont(textFont_);
    // The text box starts at (85, 69) and is height() minus 74 high, which is 56 at 130 high.
    QRect textRect(kTextX + kInset, kDescriptionY + kInset, width() - kTextX - 2 * kInset,
                   height() - kDescriptionY - 2 * kInset);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text_);
}

// LNotifyBubble: the toolkit-free face of the window above.

static LNotifyBubbleImpl* Impl(void* impl)
{
    return static_cast<LNotifyBubbleImpl*>(impl);
}

LNotifyBubble::LNotifyBubble()
{
    // The bubble owns this widget and deletes it in its destructor.
    impl_ = new LNotifyBubbleImpl();
    gCurrentBubble = this;
}

LNotifyBubble::~LNotifyBubble()
{
    if (gCurrentBubble == this)
        gCurrentBubble = nullptr;
    delete Impl(impl_);
}

LNotifyBubble* LNotifyBubble::Current()
{
    return gCurrentBubble;
}

void LNotifyBubble::Show(const char* text, const char* caption, int iconId)
{
    LNotifyBubbleImpl* bubble = Impl(impl_);
    // Hiding first stops the previous timer and filter, so the new showing starts cleanly.
    bubble->HideBubble();
    bubble->SetIcon(iconId);
    bubble->SetText(QString::fromUtf8(text != nullptr ? text : ""),
                    QString::fromUtf8(caption != nullptr ? caption : ""));
    QScreen* screen = QGuiApplication::primaryScreen();
    // A fixed 1024 x 768 area is used when there is no primary screen.
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // The title bars of the program's shown windows, whose buttons the
    // notice must leave free, and the whole of every window but the owner's
    // (the main window): a dialog over it is what the user works in.
    QWidget* ownerWindow =
        owner_ != nullptr && owner_->GetView() != nullptr ? LQtWidget(owner_->GetView())->window() : nullptr;
    std::vector<LNoticeRect> titleBars;
    std::vector<LNoticeRect> dialogs;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Only the program's own LQtWindowImpl windows count; hidden and minimized ones are
        // skipped.
        if (widget == bubble || !widget->isVisible() || widget->isMinimized() ||
            qobject_cast<LQtWindowImpl*>(widget) == nullptr)
            continue;
        const QRect frame = widget->frameGeometry();
        const QRect client = widget->geometry();
        // The title bar's height is the client top minus the frame top, which is 0 for a window
        // without decoration.
        titleBars.push_back({frame.x(), frame.y(), frame.width(), client.y() - frame.y()});
        if (widget != ownerWindow)
            dialogs.push_back({frame.x(), frame.y(), frame.width(), frame.height()});
    }
    const LNoticeRect place =
        LPlaceNotice({area.x(), area.y(), area.width(), area.height()}, kWidth, kHeight, titleBars, dialogs);
    // Only the position of the returned rectangle is used; the size was already fixed by SetText.
    bubble->MoveToPoint(QPoint(place.x, place.y));
    bubble->ShowBubble();
}

void LNotifyBubble::Hide()
{
    Impl(impl_)->HideBubble();
}

bool LNotifyBubble::IsShown() const
{
    return Impl(impl_)->IsShown();
}

std::string LNotifyBubble::Text() const
{
    return Impl(impl_)->Text().toStdString();
}

std::string LNotifyBubble::Caption() const
{
    return Impl(impl_)->Caption().toStdString();
}

int LNotifyBubble::IconId() const
{
    return Impl(impl_)->IconId();
}

void LNotifyBubble::PostToWindow(int code, LWindow* window)
{
    // Only codes 1 and 2 are posted.
    if (window == nullptr || (code != 1 && code != 2))
        return;
    LMainThreadDispatcher* dispatcher = LGetMainThreadDispatcher();
    if (dispatcher == nullptr)
        return;
    // The weak token and the generation are captured so the queued call runs only while the window
    // lives and has the same generation. The window pointer is used only after that check.
    std::weak_ptr<bool> life = window->LifeToken();
    uint32_t generation = window->Generation();
    dispatcher->Post([life, window, generation, code] {
        if (life.expired() || window->Generation() != generation)
            return;
        // A window that is not an LNotifyBubbleHost ignores the call.
        auto* host = dynamic_cast<LNotifyBubbleHost*>(window);
        if (host == nullptr)
            return;
        if (code == 1)
            host->OnNotifyBubbleHook1();
        else
            host->OnNotifyBubbleHook2();
    });
}
