#include "gui/qt/LQtFindControl.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QVariant>

int LQtControlId(const QWidget* widget)
{
    QVariant tag = widget != nullptr ? widget->property(kLQtTagProperty) : QVariant();
    return tag.isValid() ? tag.toInt() : -1;
}

void LQtSetControlId(QWidget* widget, int id)
{
    widget->setProperty(kLQtTagProperty, id);
}

namespace {

// Whether the widget carries the dynamic property. QObject::property looks a
// name up among the class's declared properties first, through every base
// class, before it reaches the dynamic ones; the marks of controls are only
// ever dynamic, and a list of every row asks for its control once a row.
bool HasMark(const QList<QByteArray>& names, const char* name)
{
    for (const QByteArray& present : names)
        if (present == name)
            return true;
    return false;
}

bool HasTag(const QWidget* widget, int id)
{
    if (widget == nullptr || !HasMark(widget->dynamicPropertyNames(), kLQtTagProperty))
        return false;
    const QVariant tag = widget->property(kLQtTagProperty);
    return tag.isValid() && tag.toInt() == id;
}

} // namespace

QWidget* LQtFindControl(QWidget* container, int id)
{
    if (container == nullptr)
        return nullptr;
    for (QObject* child : container->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget == nullptr)
            continue;
        const QList<QByteArray> marks = widget->dynamicPropertyNames();
        if (marks.isEmpty())
            continue;
        if (HasMark(marks, kLQtTagProperty)) {
            const QVariant tag = widget->property(kLQtTagProperty);
            if (tag.isValid() && tag.toInt() == id)
                return widget;
        }
        if (HasMark(marks, "lupdown") && widget->property("lupdown").toBool()) {
            for (QObject* inner : widget->children()) {
                auto* innerWidget = qobject_cast<QWidget*>(inner);
                if (HasTag(innerWidget, id))
                    return innerWidget;
            }
        }
    }
    return nullptr;
}

QAbstractButton* LQtFindCancelButton(QWidget* container)
{
    if (container == nullptr)
        return nullptr;
    for (auto* button : container->findChildren<QAbstractButton*>())
        if (button->property("lescape").toBool())
            return button;
    return nullptr;
}

QAbstractButton* LQtFindDefaultButton(QWidget* container)
{
    if (container == nullptr)
        return nullptr;
    for (auto* button : container->findChildren<QPushButton*>())
        if (button->isDefault())
            return button;
    // Buttons that are not push buttons of the toolkit carry the mark themselves.
    for (auto* button : container->findChildren<QAbstractButton*>())
        if (button->property(kLQtDefaultProperty).toBool())
            return button;
    return nullptr;
}
