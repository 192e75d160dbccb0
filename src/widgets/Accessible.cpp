/*
 * Gives chosen widgets their own role for assistive tools, through a Qt interface factory.
 * SetAccessibleRole marks a widget with a property; when Qt asks for an interface, InterfaceFor
 * answers for marked widgets and leaves the rest to Qt. A speed button gets an interface that asks
 * the button itself for its state and keys at each call.
 */
#include "widgets/Accessible.h"

#include "widgets/ErrorReport.h"
#include "widgets/SpeedButton.h"

#include <QAccessibleWidget>
#include <QKeySequence>
#include <QScrollBar>
#include <QVariant>

namespace kestrum {

namespace {

constexpr const char* kRoleProperty = "kestrumAccessibleRole";

class AccessibleSpeedButton : public QAccessibleWidget {
public:
    explicit AccessibleSpeedButton(SpeedButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Accelerator)
            return Shortcut();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = Button().IsDown();
        return state;
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (Button().Enabled())
            GuardEvent([this] { Button().Click(); });
    }

    QStringList keyBindingsForAction(const QString& action) const override {
        if (action == pressAction() && !Shortcuts().isEmpty())
            return Shortcuts();
        return QAccessibleWidget::keyBindingsForAction(action);
    }

private:
    // The cast holds because the constructor takes nothing but a SpeedButton and hands it to the
    // base as its widget.
    SpeedButton& Button() const { return *static_cast<SpeedButton*>(widget()); }

    // The keys that click the button, as the window's key handling does:
    // Alt+letter, then its shortcut.
    QStringList Shortcuts() const {
        // Letter C with the shortcut Ctrl+K gives "Alt+C", then "Ctrl+K"; a button with neither
        // gives an empty list.
        QStringList keys;
        if (const char letter = Button().AcceleratorChar(); letter != 0)
            keys << QKeySequence(QStringLiteral("Alt+") + QChar(letter))
                        .toString(QKeySequence::NativeText);
        if (!Button().Shortcut().isEmpty())
            keys << Button().Shortcut().toString(QKeySequence::NativeText);
        return keys;
    }
    // An accelerator is a single text, so the first key stands for all; value(0) gives an empty
    // text when there is none.
    QString Shortcut() const { return Shortcuts().value(0); }
};

QAccessibleInterface* InterfaceFor(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr)
        return nullptr;
    const QVariant role = widget->property(kRoleProperty);
    // A null answer sends Qt on to its other factories.
    if (!role.isValid())
        return nullptr;
    // For a speed button the property counts only as a mark: its interface reports the Button role
    // whatever number was stored.
    if (auto* button = dynamic_cast<SpeedButton*>(widget))
        return new AccessibleSpeedButton(button);
    return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
}

} // namespace

void NameScrollBars(QAbstractScrollArea& area, const QString& what) {
    area.verticalScrollBar()->setAccessibleName(what + QStringLiteral(" up and down"));
    area.horizontalScrollBar()->setAccessibleName(what + QStringLiteral(" across"));
}

void SetAccessibleRole(QWidget& widget, QAccessible::Role role) {
    // The static's initializer runs once, however many widgets are marked, so the factory is not
    // installed again for each.
    static const bool installed = (QAccessible::installFactory(&InterfaceFor), true);
    (void)installed;
    widget.setProperty(kRoleProperty, static_cast<int>(role));
}

} // namespace kestrum
