/*
 * Gives assistive technology its own reading of a combo box. Constructing the first box installs a
 * factory with Qt, which calls it with a class name when an interface is wanted. The adapter it
 * returns asks the live widget on each call and stores nothing itself.
 */
#include "NamedComboBox.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// A combo box as assistive technology reads it: its name, its current entry as its value,
// the list of entries as its one child, and the action that opens that list.
class NamedComboBoxAccessible : public QAccessibleWidget {
 public:
  explicit NamedComboBoxAccessible(QWidget* widget)
      : QAccessibleWidget(widget, QAccessible::ComboBox) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return List()->currentText();
    // With no accessible name set, the request falls through to the base class.
    if (kind == QAccessible::Name && !List()->accessibleName().isEmpty()) {
      return List()->accessibleName();
    }
    return QAccessibleWidget::text(kind);
  }

  int childCount() const override { return 1; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 ? QAccessible::queryAccessibleInterface(List()->view()) : nullptr;
  }
  // Must agree with child(): the list's view is 0, anything else, null included, is -1.
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child != nullptr && child->object() == List()->view() ? 0 : -1;
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.expandable = true;
    state.expanded = List()->view()->isVisible();
    return state;
  }

  QStringList actionNames() const override {
    return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action == showMenuAction()) {
      List()->showPopup();
      return;
    }
    QAccessibleWidget::doAction(action);
  }

 private:
  // The cast holds because the factory makes this adapter only for NamedComboBox objects.
  QComboBox* List() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* AccessibleFactory(const QString& className, QObject* object) {
  // The string must stay equal to the class's name in its meta-object; null leaves the object to
  // Qt's other factories.
  if (className == QLatin1String("NamedComboBox") && object && object->isWidgetType()) {
    return new NamedComboBoxAccessible(static_cast<QWidget*>(object));
  }
  return nullptr;
}

}  // namespace

NamedComboBox::NamedComboBox(QWidget* parent) : QComboBox(parent) {
  // The static's initializer runs once, however many boxes are made.
  static const bool installed = [] {
    QAccessible::installFactory(AccessibleFactory);
    return true;
  }();
  (void)installed;
}
