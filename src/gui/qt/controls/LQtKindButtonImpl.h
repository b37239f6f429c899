#pragma once
// Every kind of button of the dialogs in one class whose kind is chosen
// after creation: push, check box, toggle ("check button"), flat cool
// button, radio, help and disclosure triangle. The style draws each kind
// the platform's way. A press sends the down command before the click
// sends the up command; a disabled button sends neither.

#include <QAbstractButton>
#include <QFrame>
#include <QGroupBox>
#include <QList>
#include <QPointer>

#include <cstdint>

class LQtRadioButtonGroupImpl;

class LQtKindButtonImpl : public QAbstractButton
{
    Q_OBJECT
public:
    enum Kind { kPushButton, kCheckBox, kCheckButton, kCoolButton, kRadioButton, kHelpButton, kDisclosure };

    explicit LQtKindButtonImpl(QWidget* parent = nullptr);

    // Tag and up command; -1 leaves the up command unset.
    void SetId(int32_t id);
    void SetCommandUp(int32_t command);
    void SetCommandDown(int32_t command);

    void SetKind(Kind kind);
    Kind ButtonKind() const { return kind_; }
    bool IsHelpButton() const;
    // Title into a 260-byte buffer, cut between characters.
    void GetText(char* text) const;
    void SetDown(bool down) { down_ = down; }
    bool IsDown() const { return down_ && kind_ == kCheckButton; }

    void SetRadioGroup(LQtRadioButtonGroupImpl* group);
    LQtRadioButtonGroupImpl* RadioGroup() const;

    void SendCommandUp();
    void SendCommandDown();

    // Flat until the pointer is over it (or it is pressed or on); without
    // this the border always shows.
    void SetBorderOnHover(bool onHover);
    bool BorderOnHover() const { return borderOnHover_; }
    bool ShowsBorder() const;
    bool IsHovered() const { return hovered_; }

    // Where the title stands beside the picture ("limageposition"): 0 beside
    // it as the style puts it, 1 picture only, 2 text left-aligned, 3 text
    // below the picture, 4 text left of the picture.
    enum ImagePosition { kImageBeside, kImageOnly, kTextLeftAligned, kTextBelowImage, kTextLeftOfImage };
    ImagePosition GetImagePosition() const;
    // Where the picture and the title go inside the button's contents for
    // the image position; an empty rectangle for what is not drawn.
    void LabelLayout(QRect* image, QRect* title) const;

    // The title turns the system blue while a toggle button is on.
    static QColor OnTitleColour() { return QColor(0, 122, 255); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void nextCheckState() override;
    void checkStateSet() override;

private:
    void OnClicked();
    void UpdateCheckTypeTextColor();
    QRect ContentsRect() const;
    void DrawFocus(QPainter* painter) const;

    Kind kind_ = kPushButton;
    bool down_ = false;
    bool borderOnHover_ = false;
    bool hovered_ = false;
    // A group may go before its buttons (the window's view deletes its
    // children in turn): the button must not reach for it then.
    QPointer<QObject> group_;
};

// Radio buttons that exclude each other; none selected is allowed.
// Clicking the selected button sends its command again.
class LQtRadioButtonGroupImpl : public QObject
{
    Q_OBJECT
public:
    explicit LQtRadioButtonGroupImpl(QObject* parent = nullptr);
    void AddRadioButton(LQtKindButtonImpl* button);
    void Select(bool on, LQtKindButtonImpl* button);
    LQtKindButtonImpl* SelectedButton() const { return selected_; }
    void HandleClick(LQtKindButtonImpl* button);
    // The button an arrow key goes to from `from`: the previous (step -1) or
    // next (step 1) one that is shown and enabled, in the group's order;
    // null at either end.
    LQtKindButtonImpl* Neighbour(const LQtKindButtonImpl* from, int step) const;
    const QList<QPointer<LQtKindButtonImpl>>& Buttons() const { return buttons_; }
    // Makes the group's one Tab stop the chosen button, else the first that
    // can take the focus; run when the choice or a button's state changes.
    void UpdateTabStop();

private:
    QList<QPointer<LQtKindButtonImpl>> buttons_;
    QPointer<LQtKindButtonImpl> selected_;
};

// A titled frame; an empty title hides the title line. Disabled, it is
// drawn at half opacity.
class LQtGroupImpl : public QGroupBox
{
    Q_OBJECT
public:
    explicit LQtGroupImpl(const QString& title, QWidget* parent = nullptr);
    void SetTitleText(const char* title);
    bool TitleShown() const { return !title().isEmpty(); }

protected:
    void changeEvent(QEvent* event) override;
};

class LQtSeparatorImpl : public QFrame
{
    Q_OBJECT
public:
    explicit LQtSeparatorImpl(QWidget* parent = nullptr);
};
