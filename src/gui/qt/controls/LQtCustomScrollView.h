#pragma once
// The scroll view that hosts our paint and list views: the control id is
// its own, its document view is one of our views, and a scroll reaches the
// attached LScrollView.

#include <QScrollArea>

class LScrollView;

class LQtCustomScrollView : public QScrollArea
{
    Q_OBJECT
public:
    LQtCustomScrollView(QWidget* parent, int id);

    void setSubView(QWidget* view);
    bool hasSubView() const { return hasSubView_; }
    LScrollView* zunkitScrollView() const { return scrollView_; }
    void setZunkitScrollView(LScrollView* scrollView) { scrollView_ = scrollView; }
    // A document view that takes keys is the Tab stop itself, and scrolls
    // what its keys are on into sight; the area around it is a stop (whose
    // arrows scroll) only for a document that takes none. Called again when
    // the document's focus policy changes.
    void followDocumentFocus();

protected:
    bool focusNextPrevChild(bool next) override;

private:
    bool documentTakesTab() const;
    void boundsDidChange();
    bool hasSubView_ = false;
    LScrollView* scrollView_ = nullptr;
};
