// The Qt side of property sheets and wizards: the pages of a sheet as tabs
// of a QTabWidget, a wizard's pages in a QStackedWidget under a title and
// subtitle. Pages are embedded windows created in the dialog's view and then
// moved into their tab or stack page.

#include "gui/framework/LPageContainers.h"
#include "gui/framework/LWindow.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/windows/LQtWindowImpl.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <cmath>

namespace {

int R(double x)
{
    return static_cast<int>(std::floor(x + 0.5));
}

} // namespace

LPageContainer LPageTabsCreate(LWindow& sheet)
{
    QWidget* content = LQtWidget(sheet.GetView());
    if (content == nullptr)
        return nullptr;
    auto* tabs = new QTabWidget(content);
    tabs->show();
    return tabs;
}

void LPageTabsOnChange(LPageContainer tabs, std::function<void(int)> onChange)
{
    if (auto* widget = static_cast<QTabWidget*>(tabs))
        QObject::connect(widget, &QTabWidget::currentChanged, widget, std::move(onChange));
}

void LPageTabsAdd(LPageContainer tabs, const char* title, LWindow& page)
{
    auto* widget = static_cast<QTabWidget*>(tabs);
    if (widget == nullptr)
        return;
    QWidget* view = LQtWidget(page.GetView());
    if (view == nullptr)
        return;
    // The page itself is the tab's page: the tab widget sizes it to the whole
    // of its pane, so the page's background reaches the pane's edges rather
    // than stopping at the template's size with a strip of the pane beside
    // and below it.
    // Only the page shown is visible: a page behind its tab that were shown
    // too would keep its controls in the Tab order, stops that show nothing
    // and whose Space changed settings unseen. The tab widget shows each page
    // as its tab is chosen.
    widget->addTab(view, QString::fromUtf8(title));
    view->setVisible(widget->currentWidget() == view);
    // A single tab has no other page to go to: the keyboard starts on the
    // page's first field instead of on a tab that does nothing.
    widget->tabBar()->setFocusPolicy(widget->count() > 1 ? Qt::TabFocus : Qt::NoFocus);
}

int LPageTabsCurrent(LPageContainer tabs)
{
    auto* widget = static_cast<QTabWidget*>(tabs);
    return widget != nullptr ? widget->currentIndex() : -1;
}

void LPageTabsSelect(LPageContainer tabs, int index)
{
    if (auto* widget = static_cast<QTabWidget*>(tabs); widget && index >= 0 && index < widget->count())
        widget->setCurrentIndex(index);
}

void LPageTabsPlace(LPageContainer tabs, int x, int y, int w, int h)
{
    if (auto* widget = static_cast<QTabWidget*>(tabs))
        widget->setGeometry(x, y, w, h);
}

LPageContainer LPageStackCreate(LWindow& wizard, int x, int y, int w, int h)
{
    QWidget* content = LQtWidget(wizard.GetView());
    if (content == nullptr)
        return nullptr;
    auto* stack = new QStackedWidget(content);
    stack->setGeometry(x, y, w, h);
    stack->show();
    return stack;
}

LPageContainer LPageStackAdd(LPageContainer stack, const char* title, const char* subtitle, double cw,
                             double ch, double s, int pageWidth)
{
    auto* widget = static_cast<QStackedWidget*>(stack);
    if (widget == nullptr)
        return nullptr;
    auto* holder = new QWidget;
    widget->addWidget(holder);
    auto* titleLabel = new QLabel(QString::fromUtf8(title), holder);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    titleLabel->setGeometry(static_cast<int>(R(2.5 * cw) / s), static_cast<int>(R(0.5 * ch) / s),
                            static_cast<int>(pageWidth / s), static_cast<int>(R(1.17 * ch) / s));
    auto* subtitleLabel = new QLabel(QString::fromUtf8(subtitle), holder);
    QFont small = subtitleLabel->font();
    small.setPointSizeF(std::max(6.0, small.pointSizeF() - 1));
    subtitleLabel->setFont(small);
    const int subtitleX = static_cast<int>(R(5 * cw) / s);
    const int subtitleWidth = static_cast<int>(pageWidth / s) - subtitleX;
    if (QFontMetrics(small).horizontalAdvance(subtitleLabel->text()) <= subtitleWidth) {
        subtitleLabel->setGeometry(subtitleX, static_cast<int>(R(1.67 * ch) / s),
                                   static_cast<int>(pageWidth / s), static_cast<int>(R(1.17 * ch) / s));
    } else {
        // A subtitle longer than the page is wide wraps, closer under the
        // title, as high as its lines are; the wizard lowers its rule to
        // clear it.
        subtitleLabel->setWordWrap(true);
        subtitleLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        const int top = static_cast<int>(R(1.5 * ch) / s);
        subtitleLabel->setGeometry(
            subtitleX, top, subtitleWidth,
            std::max(subtitleLabel->heightForWidth(subtitleWidth), static_cast<int>(R(1.17 * ch) / s)));
    }
    // Where the texts end, not their boxes: a one-line subtitle's box is
    // taller than its line.
    const int textBottom =
        std::max(titleLabel->y() + QFontMetrics(bold).height(),
                 subtitleLabel->y() +
                     (subtitleLabel->wordWrap() ? subtitleLabel->height() : QFontMetrics(small).height()));
    holder->setProperty("lheaderbottom", static_cast<int>(std::ceil(textBottom * s)));
    return holder;
}

int LPageStackHeaderBottom(LPageContainer place)
{
    auto* holder = static_cast<QWidget*>(place);
    return holder != nullptr ? holder->property("lheaderbottom").toInt() : 0;
}

void LPageStackPlace(LPageContainer stack, int x, int y, int w, int h)
{
    if (auto* widget = static_cast<QStackedWidget*>(stack))
        widget->setGeometry(x, y, w, h);
}

void LPageStackShow(LPageContainer stack, LPageContainer place)
{
    if (auto* widget = static_cast<QStackedWidget*>(stack); widget && place)
        widget->setCurrentWidget(static_cast<QWidget*>(place));
}

void LPageAdopt(LWindow& page, LPageContainer place, int x, int y)
{
    QWidget* view = LQtWidget(page.GetView());
    auto* holder = static_cast<QWidget*>(place);
    if (!view || !holder)
        return;
    view->setParent(holder);
    view->move(x, y);
    view->show();
}

void LPageSetReturnButton(LWindow& window, int id, int other)
{
    QWidget* content = LQtWidget(window.GetView());
    for (int each : {id, other})
        if (auto* button = qobject_cast<QPushButton*>(LQtFindControl(content, each)))
            button->setDefault(each == id);
}

int LPageButtonWidth(const LWindow& window, int id)
{
    auto* button = qobject_cast<QAbstractButton*>(LQtFindControl(LQtWidget(window.GetView()), id));
    if (!button)
        return 0;
    return static_cast<int>(static_cast<int>(button->sizeHint().width() + 2) * window.GetScaleFactor());
}

void LPageFocusView(LViewHandle view)
{
    QWidget* page = LQtWidget(view);
    if (page == nullptr)
        return;
    // A wizard larger than the work area scrolls its content: a page coming
    // forward starts at the top, with its title and instructions, rather
    // than at the place the page before it was scrolled to.
    if (QScrollArea* scroll = LQtFitScrollOf(page->window())) {
        scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->minimum());
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->minimum());
    }
    // The page's first control that Tab would reach takes the focus (a link
    // only when nothing else would), so the keyboard starts on something the
    // user sees and sets; the page's own view shows no focus at all. A page
    // without such a control keeps the old way.
    if (QWidget* first = LQtFirstTabStop(page)) {
        first->setFocus(Qt::TabFocusReason);
        // A wizard larger than the work area scrolls: the control the keys
        // start on comes into sight (at twice the scale Start Recording lay
        // below the part shown).
        LQtShowInFitScroll(first);
        return;
    }
    page->setFocus();
}
