#pragma once
// What screen readers learn of our own controls. Qt describes its own widgets
// through QAccessible, but a control built on QWidget itself would reach a
// screen reader as a nameless "client" area. Such a control states its role
// when it is built; its name and description are the widget's accessibleName
// and accessibleDescription, set where its caption and hint are set.

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QWidget>

namespace kestrum {

// Gives `widget` the role that screen readers announce for it. Called from the
// control's constructor, before anything asks for its accessible interface. A
// SpeedButton is presented as a push button that can be pressed.
void SetAccessibleRole(QWidget& widget, QAccessible::Role role);

// Names the scroll bars of a pane showing `what`: "WHAT up and down" and
// "WHAT across", so that a screen reader tells which pane one moves.
void NameScrollBars(QAbstractScrollArea& area, const QString& what);

} // namespace kestrum
