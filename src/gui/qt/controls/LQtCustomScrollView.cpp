/*
 * Connects the framework's scroll views to Qt. LQtCustomScrollView is a QScrollArea that carries a
 * control id, holds one document widget and passes scroll-bar changes to the attached LScrollView.
 * LScrollView and LScrollPaintControl find their Qt widgets through view handles. Framework sizes
 * are device pixels: they are divided by the window's scale factor (never below 1) on the way into
 * Qt and multiplied on the way back. LScrollView::Create must run first, since it sets window and
 * scrollView; without them the other methods do nothing or report zero.
 */
#include "gui/qt/controls/LQtCustomScrollView.h"

#include "gui/controls/LScrollView.h"
#include "gui/framework/LWindow.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/controls/LQtControlCommands.h"
#include "gui/qt/controls/LQtPaintControlImpl.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

LQtCustomScrollView::LQtCustomScrollView(QWidget* parent, int id) : QScrollArea(parent)
{
    LQtSetControlId(this, id);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    // The document keeps the size that SetRect and SetVirtualSize give it. A resizable widget
    // would be stretched to the viewport and would never scroll.
    setWidgetResizable(false);
    // Both bars report through boundsDidChange, which goes on only once an LScrollView with a
    // window and a document is attached.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { boundsDidChange(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { boundsDidChange(); });
}

void LQtCustomScrollView::setSubView(QWidget* view)
{
    setWidget(view);
    hasSubView_ = view != nullptr;
    // A new document may or may not take Tab, so the area's own focus policy is worked out again
    // for each document.
    followDocumentFocus();
}

bool LQtCustomScrollView::documentTakesTab() const
{
    return widget() != nullptr && (widget()->focusPolicy() & Qt::TabFocus) != 0;
}

void LQtCustomScrollView::followDocumentFocus()
{
    // NoFocus lets Tab go straight to a document that takes keys; otherwise the area itself is the
    // Tab stop.
    setFocusPolicy(documentTakesTab() ? Qt::NoFocus : Qt::StrongFocus);
}

bool LQtCustomScrollView::focusNextPrevChild(bool next)
{
    // QScrollArea would then scroll the focused document to its middle,
    // away from the part its keys are on.
    if (documentTakesTab())
        return QWidget::focusNextPrevChild(next);
    return QScrollArea::focusNextPrevChild(next);
}

void LQtCustomScrollView::boundsDidChange()
{
    if (scrollView_ == nullptr || scrollView_->window == nullptr || scrollView_->documentView == nullptr)
        return;
    // OnScroll runs only while at least one bar is allowed and shown, whichever bar's value
    // changed.
    const bool vertical =
        verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && verticalScrollBar()->isVisible();
    const bool horizontal =
        horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && horizontalScrollBar()->isVisible();
    if (vertical || horizontal)
        scrollView_->OnScroll();
}

// ---- LScrollView ----

namespace {

LQtCustomScrollView* Scroller(LViewHandle view)
{
    return view ? qobject_cast<LQtCustomScrollView*>(LQtWidget(view)) : nullptr;
}

double ScaleOfWindow(const LWindow* window)
{
    return window ? std::max(1.0, window->GetScaleFactor()) : 1.0;
}

} // namespace

bool LScrollView::Create(LWindow* target, int id)
{
    // An LScrollView binds only once. It refuses to bind when it is already bound, or when the
    // target has no view.
    if (window != nullptr || scrollView != nullptr || documentView != nullptr || target == nullptr ||
        target->GetView() == nullptr)
        return false;
    window = target;
    QWidget* content = LQtWidget(target->GetView());
    auto* existing = qobject_cast<LQtCustomScrollView*>(LQtFindControl(content, id));
    // An existing area under this id is reused only when its document is one of our views. Both
    // handles then point at the existing widgets. Otherwise a new area is made over the whole
    // content view.
    if (existing != nullptr && qobject_cast<LQtViewBase*>(existing->widget()) != nullptr) {
        existing->setZunkitScrollView(this);
        scrollView = LQtHandle(existing);
        documentView = LQtHandle(existing->widget());
        return true;
    }
    auto* scroller = new LQtCustomScrollView(content, id);
    scroller->setGeometry(content->rect());
    scroller->setZunkitScrollView(this);
    scroller->show();
    scrollView = LQtHandle(scroller);
    // An id below 1 means there is no existing document view, so a fresh paint control is made to
    // be the document.
    if (id < 1)
        SetDocumentView(0);
    return true;
}

void LScrollView::SetDocumentView(int id)
{
    LQtCustomScrollView* scroller = Scroller(scrollView);
    if (scroller == nullptr || window == nullptr || window->GetView() == nullptr)
        return;
    QWidget* view = nullptr;
    if (id < 1) {
        // The control is made without a parent; setSubView's setWidget puts it inside the scroll
        // area's viewport.
        auto* paint = new LQtPaintControlImpl(nullptr, window);
        LQtSetControlId(paint, id);
        LQtSetControlWindow(paint, window);
        // This is only a starting size until SetRect or SetVirtualSize resize the document.
        paint->resize(500, 30);
        view = paint;
    } else {
        // An id of 1 or more must name one of our views in this window. Any other widget, or none,
        // leaves the document unchanged.
        view = qobject_cast<LQtViewBase*>(LQtFindControl(LQtWidget(window->GetView()), id));
        if (view == nullptr)
            return;
    }
    scroller->setSubView(view);
    view->show();
    documentView = LQtHandle(view);
}

void LScrollView::GetVisibleSize(int* w, int* h) const
{
    LQtCustomScrollView* scroller = Scroller(scrollView);
    const double s = ScaleOfWindow(window);
    // The viewport is measured in Qt units and converted to device pixels: a viewport 300 wide at
    // scale 1.5 gives 450.
    if (w)
        *w = scroller ? static_cast<int>(scroller->viewport()->width() * s) : 0;
    if (h)
        *h = scroller ? static_cast<int>(scroller->viewport()->height() * s) : 0;
}

bool LScrollView::SetRect(int x, int y, int w, int h)
{
    LQtCustomScrollView* scroller = Scroller(scrollView);
    if (scroller == nullptr)
        return false;
    const double s = ScaleOfWindow(window);
    // With s = 2, the rectangle (10, 20, 301, 100) becomes QRectF(5, 10, 150.5, 50), rounded to
    // whole Qt units by toRect.
    scroller->setGeometry(QRectF(x / s, y / s, w / s, h / s).toRect());
    // The document is never smaller than the requested size, so it fills the area. With
    // virtualWidth 200, w 600 and s 2, the width is 300 Qt units.
    if (QWidget* doc = scroller->widget())
        doc->resize(static_cast<int>(std::ceil(std::max(virtualWidth, w) / s)),
                    static_cast<int>(std::ceil(std::max(virtualHeight, h) / s)));
    scroller->update();
    return true;
}

void LScrollView::SetVirtualSize(int w, int h)
{
    // The sizes are stored even when there is no area yet, so a later SetRect uses them.
    virtualWidth = w;
    virtualHeight = h;
    LQtCustomScrollView* scroller = Scroller(scrollView);
    if (scroller == nullptr || scroller->widget() == nullptr)
        return;
    int vw = 0, vh = 0;
    GetVisibleSize(&vw, &vh);
    const double s = ScaleOfWindow(window);
    // The visible size is a floor here too. With w 1000, a visible width of 450 and s 1.5, the
    // width is ceil(666.67) = 667 Qt units.
    scroller->widget()->resize(static_cast<int>(std::ceil(std::max(w, vw) / s)),
                               static_cast<int>(std::ceil(std::max(h, vh) / s)));
    scroller->widget()->update();
    scroller->viewport()->update();
}

int LScrollView::GetVirtualWidth() const
{
    int vw = 0;
    GetVisibleSize(&vw, nullptr);
    // The virtual width reported is never smaller than what is visible.
    return std::max(virtualWidth, vw);
}

int LScrollView::GetVirtualHeight() const
{
    int vh = 0;
    GetVisibleSize(nullptr, &vh);
    return std::max(virtualHeight, vh);
}

// ---- LScrollPaintControl ----

namespace {

// The scroll view around a control: its own, else the one its drawing view
// is the document of (document view -> viewport -> scroll view).
LQtCustomScrollView* ScrollerAround(LViewHandle scrollView, LViewHandle view)
{
    // This climb follows the nesting that setSubView produces: the document's parent is the
    // viewport, and the viewport's parent is the scroll area.
    if (LQtCustomScrollView* own = Scroller(scrollView))
        return own;
    QWidget* viewport = view ? LQtWidget(view)->parentWidget() : nullptr;
    return viewport ? qobject_cast<LQtCustomScrollView*>(viewport->parentWidget()) : nullptr;
}

} // namespace

int LScrollPaintControl::GetScrollX()
{
    if (owner == nullptr || view == nullptr)
        return 0;
    LQtCustomScrollView* scroller = ScrollerAround(scrollView, view);
    if (scroller == nullptr)
        return 0;
    // Bar values are in Qt units, so they are multiplied back to device pixels.
    return static_cast<int>(scroller->horizontalScrollBar()->value() * ScaleFactor());
}

int LScrollPaintControl::GetScrollY()
{
    if (owner == nullptr || view == nullptr)
        return 0;
    LQtCustomScrollView* scroller = ScrollerAround(scrollView, view);
    if (scroller == nullptr)
        return 0;
    return static_cast<int>(scroller->verticalScrollBar()->value() * ScaleFactor());
}

void LScrollPaintControl::ScrollToShow(int top, int bottom)
{
    if (owner == nullptr || view == nullptr)
        return;
    LQtCustomScrollView* scroller = ScrollerAround(scrollView, view);
    if (scroller == nullptr)
        return;
    const double s = ScaleFactor();
    QScrollBar* bar = scroller->verticalScrollBar();
    const int shownTop = bar->value();
    const int shownHeight = scroller->viewport()->height();
    // The top is rounded down and the bottom up, so the whole row counts. A row above the view
    // scrolls to its top. A row below brings its bottom to the view's bottom, but never scrolls
    // past its top. With s 1, shownTop 100, height 200 and a row from 310 to 330, the value
    // becomes min(310, 130) = 130.
    const int rowTop = static_cast<int>(top / s);
    const int rowBottom = static_cast<int>(std::ceil(bottom / s));
    if (rowTop < shownTop)
        bar->setValue(rowTop);
    else if (rowBottom > shownTop + shownHeight)
        bar->setValue(std::min(rowTop, rowBottom - shownHeight));
}

LViewHandle LCreateScrollablePaintControl(LWindow* window, int id, int x, int y, int w, int h, bool hScroll,
                                          bool vScroll)
{
    if (window == nullptr || window->GetView() == nullptr)
        return nullptr;
    QWidget* content = LQtWidget(window->GetView());
    // With neither bar, a plain paint control takes the id and the geometry directly, with no
    // scroll area.
    if (!hScroll && !vScroll) {
        auto* paint = new LQtPaintControlImpl(content, window);
        LQtSetControlId(paint, id);
        LQtSetControlWindow(paint, window);
        paint->setGeometry(x, y, w, h);
        paint->show();
        return LQtHandle(paint);
    }
    auto* scroller = new LQtCustomScrollView(content, id);
    scroller->setGeometry(x, y, w, h);
    scroller->setVerticalScrollBarPolicy(vScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    scroller->setHorizontalScrollBarPolicy(hScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    auto* paint = new LQtPaintControlImpl(nullptr, window);
    // The caller's id goes to the scroll area, which is the handle returned; the document inside
    // it gets -1.
    LQtSetControlId(paint, -1);
    LQtSetControlWindow(paint, window);
    // The document starts at the viewport's size, so no bar shows until a larger virtual size is
    // set.
    paint->resize(scroller->viewport()->size());
    scroller->setSubView(paint);
    scroller->show();
    return LQtHandle(scroller);
}
