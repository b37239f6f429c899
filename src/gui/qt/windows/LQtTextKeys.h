#pragma once
// Which keys a text field keeps: the window's own keys and the rule for held
// keys both leave these to the field.

class QKeyEvent;
class QWidget;

// A field one types in: an editable line, text view, spin box or combo box.
bool LQtTypesText(const QWidget* widget);
// A key a text field types or edits with: one that types a character (Space
// among them), or one of the desktop's editing bindings, which move the
// cursor, select, delete, copy, paste and undo.
bool LQtEditsText(const QKeyEvent* event);
