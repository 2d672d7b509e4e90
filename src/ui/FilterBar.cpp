/*
 * Offers a text field and a choice of trees, and reports what the user does there by signals; the
 * filtering itself is left to whoever listens. An edit in either widget emits Changed, after which
 * the listener reads Needle(), Side() and Active(). Key presses in both widgets pass through
 * eventFilter() first, which turns some of them into Close() or LeaveAsked.
 */
#include "FilterBar.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "NamedComboBox.h"
#include "ObjectNames.h"

namespace names = objectnames::mainwindow;

FilterBar::FilterBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QString::fromLatin1(names::kFilterBar));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);

  label_ = new QLabel(tr("Fi&lter:"), this);
  field_ = new QLineEdit(this);
  field_->setObjectName(QString::fromLatin1(names::kFilterText));
  field_->setAccessibleName(tr("Filter records"));
  field_->setPlaceholderText(tr("part of a path"));
  field_->setClearButtonEnabled(true);
  label_->setBuddy(field_);
  field_->installEventFilter(this);

  side_ = new NamedComboBox(this);
  side_->setObjectName(QString::fromLatin1(names::kFilterSide));
  side_->setAccessibleName(tr("Filter in"));
  // Each entry carries its FilterSide as data, so Side() depends on neither the row order nor the
  // translated text.
  side_->addItem(tr("in both trees"), static_cast<int>(FilterSide::Both));
  side_->addItem(tr("in tree 1 only"), static_cast<int>(FilterSide::Tree1));
  side_->addItem(tr("in tree 2 only"), static_cast<int>(FilterSide::Tree2));
  side_->installEventFilter(this);

  row->addWidget(label_);
  row->addWidget(field_, 1);
  row->addWidget(side_);

  // Connected after the entries are added, because the first addItem() already changes the current
  // index and would emit Changed.
  connect(field_, &QLineEdit::textChanged, this, &FilterBar::Changed);
  connect(side_, &QComboBox::currentIndexChanged, this, &FilterBar::Changed);
  hide();
}

QString FilterBar::Text() const {
  return field_->text();
}

std::string FilterBar::Needle() const {
  return QFile::encodeName(field_->text()).toStdString();
}

FilterSide FilterBar::Side() const {
  return static_cast<FilterSide>(side_->currentData().toInt());
}

bool FilterBar::Active() const {
  // isHidden() tells whether the bar itself was put away; it stays false when merely the window
  // around it is not visible.
  return !isHidden() && !field_->text().isEmpty();
}

void FilterBar::Open() {
  show();
  field_->setFocus(Qt::ShortcutFocusReason);
  field_->selectAll();
}

// Clearing a field that holds text emits Changed, and Active() is already false by then. With an
// empty field there is no Changed, so Closed is the signal that comes in both cases.
void FilterBar::Close() {
  field_->clear();
  hide();
  emit Closed();
}

bool FilterBar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  // While the side list is dropped down, Esc is left to that list and the bar stays.
  if (key == Qt::Key_Escape && !(watched == side_ && side_->view()->isVisible())) {
    Close();
    return true;
  }
  // Down is taken from the text field alone; in the side list it still moves between the entries.
  if (watched == field_ && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down)) {
    emit LeaveAsked();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
