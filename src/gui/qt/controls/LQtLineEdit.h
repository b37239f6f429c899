#pragma once
// The one-line text field of text inputs, combo boxes and up-down inputs.
// It keeps its own undo history, moves the focus on Tab and Shift+Tab
// without inserting anything, reports focus and clicks to its window, can
// turn pasting into a command for the dialog, and can admit digits only.

#include <QLineEdit>

#include <cstdint>

class LQtLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit LQtLineEdit(QWidget* parent = nullptr);

    // While set, a paste (keys, context menu, the X selection's middle
    // click or a drop of text) sends the paste command and leaves the text
    // as it is.
    void SetPasteDisabled(bool disabled) { pasteDisabled_ = disabled; }
    bool PasteDisabled() const { return pasteDisabled_; }
    // Typing, pasting and dropping admit the digits 0-9 only; deleting is
    // always allowed.
    void SetDigitsOnly(bool digitsOnly) { digitsOnly_ = digitsOnly; }
    bool DigitsOnly() const { return digitsOnly_; }
    // Grey hint shown while the text is empty.
    void SetPrompt(const QString& prompt) { setPlaceholderText(prompt); }
    // A dialog's text or password input: a right click sends the right-click
    // command and opens no menu, and (text inputs only) leaving the field
    // sends the control id when no kill-focus command is set.
    void SetInputOfDialog(bool input, bool password)
    {
        inputOfDialog_ = input;
        password_ = password;
    }

    // The paste the field would do, through the same rules as the keys.
    void PasteFromClipboard();
    // Whether text arriving by a paste of any kind may go in: with pasting
    // disabled the paste command is sent instead, and a digits-only field
    // refuses a text with anything but digits whole.
    bool AdmitsPaste(const QString& text);

    static bool IsDigitsOnly(const QString& text);

signals:
    // The user's first change since the field took the focus or since its
    // last editing ended.
    void EditingBegan();
    // Editing ended: the focus left the field or Return was pressed, whether
    // or not the text is complete (an empty number field, a lone sign), so
    // that the field's owner can put a value back.
    void EditingEnded();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Qt ends the editing only for an acceptable text; the rest ends here.
    void EndEditingOfIncompleteText();

    bool pasteDisabled_ = false;
    bool editing_ = false;
    bool endedByToolkit_ = false;
    bool inputOfDialog_ = false;
    bool password_ = false;
    bool digitsOnly_ = false;
};
