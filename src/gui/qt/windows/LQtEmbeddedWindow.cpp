/*
 * Embeds an LEmbeddedWindow page inside a host window's view. Attach builds an
 * LQtWindowContentView and places it either straight into the host view or, when hScroll or
 * vScroll is set, into a frameless QScrollArea; it then registers the page with the host's manager
 * and the associated data. Create and CreateFromTemplate attach, place the page and run OnCreate,
 * and only then set created_, so Relayout reaches OnSize only after creation has finished. Sizes
 * cross between the framework's scaled pixels and Qt's logical pixels through GetScaleFactor:
 * Place and SetVirtualSize divide by it, and Relayout multiplies. Detach undoes Attach and resets
 * the state so the page can be attached again, and the destructor calls it.
 */
#include "gui/framework/LCommandRouting.h"
#include "gui/framework/LEmbeddedWindow.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/windows/LQtWindowImpl.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace {

// The scroll area shows and hides its scrollers on a later layout pass: the
// page is laid out again when its viewport changes size.
class ViewportWatcher : public QObject
{
public:
    // Parented to the scroll area, so it is deleted with it; the window is not owned.
    ViewportWatcher(LEmbeddedWindow* window, QObject* parent) : QObject(parent), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The event is passed on, not consumed, so the viewport still sees its resize.
        if (event->type() == QEvent::Resize && window_ != nullptr)
            window_->Relayout();
        return QObject::eventFilter(watched, event);
    }

private:
    LEmbeddedWindow* window_;
};

// Halves round upward: 2.5 gives 3, and -2.5 gives -2.
int Round(double x)
{
    return static_cast<int>(std::floor(x + 0.5));
}

} // namespace

LEmbeddedWindow::~LEmbeddedWindow()
{
    if (view_ != nullptr)
        Detach();
}

// Fails on a null host or a host without a view. The content view starts without a parent and gets
// one either from setWidget or from setParent below.
bool LEmbeddedWindow::Attach(LWindow* host)
{
    if (host == nullptr || host->GetView() == nullptr)
        return false;
    if (view_ != nullptr)
        Detach();
    host_ = host;
    QWidget* hostView = LQtWidget(host->GetView());
    auto* content = new LQtWindowContentView(this, nullptr);
    content->setEmbeddedHost(true);
    if (hScroll || vScroll) {
        auto* area = new QScrollArea(hostView);
        area->setHorizontalScrollBarPolicy(hScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(vScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        // The content keeps the size that SetVirtualSize gives it, so the area scrolls instead of
        // shrinking it.
        area->setWidgetResizable(false);
        // The placed rectangle is all client area: no frame around it.
        area->setFrameShape(QFrame::NoFrame);
        area->setWidget(content);
        // Owned by the area, so it goes away with it.
        area->viewport()->installEventFilter(new ViewportWatcher(this, area));
        content->show();
        area->show();
        scrollArea_ = LQtHandle(area);
    } else {
        content->setParent(hostView);
        content->show();
    }
    // A page drawn over a painted background lets it show through, also
    // when it sits in another page that does.
    const auto* embeddedHost = dynamic_cast<const LEmbeddedWindow*>(host);
    // Example: a page in a page whose opaque is false, or on a host view that has a painter
    // registered, is not opaque and leaves the background unfilled.
    opaque = (embeddedHost == nullptr || embeddedHost->opaque) &&
             LAssociatedData::GetData(host->GetView(), LAssociatedData::kPainterKey) == 0;
    content->setAutoFillBackground(opaque);
    // The viewport must stop filling as well, or it would hide the background behind the content.
    if (!opaque && scrollArea_ != nullptr)
        static_cast<QScrollArea*>(LQtWidget(scrollArea_))->viewport()->setAutoFillBackground(false);
    view_ = LQtHandle(content);
    isTopLevel_ = false;
    closing_ = false;
    // With created_ false, Relayout does nothing until creation has finished.
    created_ = false;
    if (host->GetManager() != nullptr)
        host->GetManager()->addEmbeddedWindow(this);
    // Maps the view back to this window; Detach clears the entry.
    LAssociatedData::SetData(reinterpret_cast<uintptr_t>(static_cast<LWindow*>(this)), view_,
                             LAssociatedData::kWindowKey);
    SetParent(host);
    // The page takes the host's character cell sizes rather than measuring its own.
    charWidthPx_ = host->charWidthPx_;
    charHeightPx_ = host->charHeightPx_;
    charWidthPt_ = host->charWidthPt_;
    charHeightPt_ = host->charHeightPt_;
    // Changes on every Attach and Detach.
    generation_.fetch_add(1, std::memory_order_acq_rel);
    PostCommand(kCommandReady);
    return true;
}

// Place runs before created_ is set, so it skips Relayout. OnCreate may destroy the window, which
// IsWindow then catches. The Relayout at the end sends the first OnSize.
bool LEmbeddedWindow::Create(LWindow* host, int w, int h)
{
    if (!Attach(host))
        return false;
    Place(0, 0, w, h);
    OnCreate();
    if (!IsWindow())
        return false;
    created_ = true;
    Relayout();
    UpdateControls();
    return true;
}

// dialogTemplate must not be null. The builder runs before sizing; the template's size is
// multiplied by the scale, so 200 by 100 at 1.5 gives 300 by 150. With a scroll area that size
// also becomes the virtual size, so a smaller placement scrolls.
bool LEmbeddedWindow::CreateFromTemplate(LWindow* host, const LDialogTemplate* dialogTemplate)
{
    if (!Attach(host))
        return false;
    if (dialogTemplate->builder != nullptr)
        dialogTemplate->builder(this, 0, 0, 1);
    double scale = GetScaleFactor();
    int w = static_cast<int>(dialogTemplate->width * scale);
    int h = static_cast<int>(dialogTemplate->height * scale);
    if (scrollArea_ != nullptr)
        SetVirtualSize(w, h);
    Place(0, 0, w, h);
    OnCreate();
    if (!IsWindow())
        return false;
    created_ = true;
    Relayout();
    UpdateControls();
    return true;
}

// The size is kept even without a scroll area. The content grows to at least the visible viewport,
// so it always fills it. Example: a width of 800 at scale 2 is 400 logical; with 500 visible, the
// content is 500 wide.
void LEmbeddedWindow::SetVirtualSize(int w, int h)
{
    virtualWidth_ = w;
    virtualHeight_ = h;
    if (scrollArea_ == nullptr || view_ == nullptr)
        return;
    auto* area = static_cast<QScrollArea*>(LQtWidget(scrollArea_));
    double scale = GetScaleFactor();
    QSize visible = area->maximumViewportSize();
    LQtWidget(view_)->resize(std::max(Round(w / scale), visible.width()),
                             std::max(Round(h / scale), visible.height()));
    // A scroller that came or went changes the client size.
    Relayout();
}

// The frame is converted to logical pixels. With a scroll area, the area takes the frame and the
// content is resized again for the new viewport.
void LEmbeddedWindow::Place(int x, int y, int w, int h)
{
    if (view_ == nullptr)
        return;
    double scale = GetScaleFactor();
    QRect frame(Round(x / scale), Round(y / scale), Round(w / scale), Round(h / scale));
    if (scrollArea_ == nullptr) {
        LQtWidget(view_)->setGeometry(frame);
    } else {
        auto* area = static_cast<QScrollArea*>(LQtWidget(scrollArea_));
        area->setGeometry(frame);
        SetVirtualSize(virtualWidth_, virtualHeight_);
    }
    if (created_)
        Relayout();
}

// OnSize gets the client size in scaled pixels, and only when it differs from the last one
// reported. Example: a 300 wide viewport at scale 2 with hScroll and virtualWidth_ 1000 gives
// max(1000, 600) = 1000.
void LEmbeddedWindow::Relayout()
{
    if (!created_ || view_ == nullptr)
        return;
    double scale = GetScaleFactor();
    int w = 0, h = 0;
    if (scrollArea_ == nullptr) {
        w = static_cast<int>(LQtWidget(view_)->width() * scale);
        h = static_cast<int>(LQtWidget(view_)->height() * scale);
    } else {
        auto* area = static_cast<QScrollArea*>(LQtWidget(scrollArea_));
        // The viewport is what is left beside visible scrollers; along a
        // scrolled axis the content is the document size.
        QSize viewport = area->viewport()->size();
        w = hScroll && virtualWidth_ > 0 ? std::max(virtualWidth_, static_cast<int>(viewport.width() * scale))
                                         : static_cast<int>(viewport.width() * scale);
        h = vScroll && virtualHeight_ > 0
                ? std::max(virtualHeight_, static_cast<int>(viewport.height() * scale))
                : static_cast<int>(viewport.height() * scale);
    }
    if (w == lastW_ && h == lastH_)
        return;
    lastW_ = w;
    lastH_ = h;
    OnSize(0, 0, w, h);
}

void LEmbeddedWindow::Detach()
{
    if (view_ == nullptr)
        return;
    // closing_ stays true while OnDestroy runs and is cleared at the end.
    closing_ = true;
    OnDestroy();
    LAbandonWindowMessagesTo(view_);
    QWidget* content = LQtWidget(view_);
    if (auto* view = qobject_cast<LQtWindowContentView*>(content))
        view->detach();
    QWidget* shown = scrollArea_ != nullptr ? LQtWidget(scrollArea_) : content;
    // The watcher has no meta-object of its own: found by its C++ type.
    for (QObject* child : shown->children())
        if (auto* watcher = dynamic_cast<ViewportWatcher*>(child)) {
            delete watcher;
            break;
        }
    shown->hide();
    shown->setParent(nullptr);
    shown->deleteLater();
    if (host_ != nullptr && host_->GetManager() != nullptr)
        host_->GetManager()->removeEmbeddedWindow(this);
    LAssociatedData::SetData(0, view_, LAssociatedData::kWindowKey);
    generation_.fetch_add(1, std::memory_order_acq_rel);
    view_ = nullptr;
    scrollArea_ = nullptr;
    host_ = nullptr;
    closing_ = false;
    created_ = false;
    // With -1 stored, the first Relayout after the next attachment always reports a size.
    lastW_ = lastH_ = -1;
}

void LEmbeddedWindow::Enable(bool enable)
{
    // Applied to the outer widget, so the scrollers are disabled along with the page.
    QWidget* shown = scrollArea_ != nullptr ? LQtWidget(scrollArea_) : LQtWidget(view_);
    if (shown != nullptr)
        shown->setEnabled(enable);
}

void LEmbeddedWindow::OnHelp()
{
    PostCommandToHost(kCommandHelp);
}

void LEmbeddedWindow::PostCommandToHost(int command)
{
    // Does nothing while detached.
    if (host_ != nullptr)
        LPostCommandToWindow(command, host_);
}
