#include "StatusHints.h"

#include <array>

#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>

#include "FilterBar.h"
#include "MainControls.h"
#include "NamedComboBox.h"
#include "ResultView.h"
#include "Twips.h"

namespace {

// The pointer ranges of the four buttons in twips, both ends included: pixel columns 8-97,
// 106-195, 204-293 and 302-391 of the toolbar.
struct HintRange {
  int From;
  int To;
  int Index;
};
constexpr HintRange kHintRanges[] = {
    {120, 1455, 2}, {1590, 2925, 4}, {3060, 4395, 6}, {4530, 5865, 8}};

void Watch(QWidget* widget, QObject* hints) {
  widget->setMouseTracking(true);
  widget->installEventFilter(hints);
}

// A part of the window and its hint: over any of its controls the status bar says what the
// part is for, in one text while the part shows nothing yet and in another once it does.
struct PartHint {
  const QObject* Controls[2];  // a frame and its box, or one control and nullptr
  const QWidget* Shows;        // the box whose text decides; nullptr: always the Full text
  const char* Empty;
  const char* Full;
};

std::array<PartHint, 10> PartHints(const MainControls& c) {
  return {{
      {{c.DirMissingFrame, c.DirMissingBox},
       c.DirMissingBox,
       QT_TR_NOOP("The directory missing errors will be displayed here"),
       QT_TR_NOOP("Displaying directory missing errors")},
      {{c.FileMissingFrame, c.FileMissingBox},
       c.FileMissingBox,
       QT_TR_NOOP("The file missing errors will be displayed here"),
       QT_TR_NOOP("Displaying file missing errors")},
      {{c.SizeErrorFrame, c.SizeErrorBox},
       c.SizeErrorBox,
       QT_TR_NOOP("The file size errors will be displayed here"),
       QT_TR_NOOP("Displaying file size errors")},
      {{c.ContentErrorFrame, c.ContentErrorBox},
       c.ContentErrorBox,
       QT_TR_NOOP("The file content errors will be displayed here"),
       QT_TR_NOOP("Displaying file content errors")},
      {{c.TimeErrorFrame, c.TimeErrorBox},
       c.TimeErrorBox,
       QT_TR_NOOP("The file time errors will be displayed here"),
       QT_TR_NOOP("Displaying file time errors")},
      {{c.SelectedDirsFrame, nullptr},
       c.Dir1PathBox,
       QT_TR_NOOP("The selected directories will be displayed here"),
       QT_TR_NOOP("Displaying selected directories")},
      {{c.Dir1PathBox, nullptr},
       c.Dir1PathBox,
       QT_TR_NOOP("The first selected directory will be displayed here"),
       QT_TR_NOOP("Displaying first selected directory")},
      {{c.Dir2PathBox, nullptr},
       c.Dir2PathBox,
       QT_TR_NOOP("The second selected directory will be displayed here"),
       QT_TR_NOOP("Displaying second selected directory")},
      {{c.Filter->Field(), nullptr},
       nullptr,
       nullptr,
       QT_TR_NOOP("Type part of a path to show only the records that hold it")},
      {{c.Filter->SideList(), nullptr},
       nullptr,
       nullptr,
       QT_TR_NOOP("Choose the trees whose paths the filter looks in")},
  }};
}

// A result box shows nothing while it has no records, a path box while it has no path.
bool ShowsNothing(const QWidget* shows) {
  if (auto* box = qobject_cast<const ResultView*>(shows)) return box->isEmpty();
  if (auto* line = qobject_cast<const QLineEdit*>(shows)) return line->text().isEmpty();
  return false;
}

}  // namespace

StatusHints::StatusHints(const MainControls& controls, QObject* parent)
    : QObject(parent), controls_(controls) {
  const MainControls& c = controls_;
  Watch(c.ToolBar, this);
  for (int index : {2, 4, 6, 8})
    Watch(c.ToolbarButton(index), this);
  for (QWidget* frame : {c.SelectedDirsFrame, c.DirMissingFrame, c.FileMissingFrame,
                         c.SizeErrorFrame, c.ContentErrorFrame, c.TimeErrorFrame}) {
    Watch(frame, this);
  }
  Watch(c.Dir1PathBox, this);
  Watch(c.Dir2PathBox, this);
  Watch(c.Filter->Field(), this);
  Watch(c.Filter->SideList(), this);
  // A result box's mouse moves arrive at its viewport.
  for (ResultView* box :
       {c.DirMissingBox, c.FileMissingBox, c.SizeErrorBox, c.ContentErrorBox, c.TimeErrorBox}) {
    Watch(box->viewport(), this);
    Watch(box, this);
  }
}

QString StatusHints::ToolbarHint(int xTwips) const {
  for (const HintRange& range : kHintRanges) {
    if (xTwips >= range.From && xTwips <= range.To) {
      return controls_.ToolbarButton(range.Index)->toolTip();
    }
  }
  return {};
}

QString StatusHints::BoxHint(const QObject* over) const {
  for (const PartHint& part : PartHints(controls_)) {
    if (part.Controls[0] == over || part.Controls[1] == over) {
      return MainWindowText(ShowsNothing(part.Shows) ? part.Empty : part.Full);
    }
  }
  return {};
}

void StatusHints::ShowHint(QObject* over, const QPoint& pos) {
  QWidget* toolBar = controls_.ToolBar;
  if (over == toolBar || over->parent() == toolBar) {
    const auto* widget = static_cast<QWidget*>(over);
    const int x = widget == toolBar ? pos.x() : widget->mapTo(toolBar, pos).x();
    const QString hint = ToolbarHint(x * kTwipsPerPixel);
    if (!hint.isEmpty()) controls_.MessagePanel->setText(hint);
    return;
  }
  const QString hint = BoxHint(over);
  if (hint.isEmpty()) return;
  controls_.MessagePanel->setText(hint);
  if (auto* box = qobject_cast<QLineEdit*>(over)) box->setToolTip(hint);
}

bool StatusHints::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    // The keyboard moved there by the user tells as much as the pointer over it; the window
    // giving it back (after a run, on activation) is no move of theirs.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
        reason == Qt::ShortcutFocusReason) {
      ShowHint(watched, QPoint());
    }
  } else if (event->type() == QEvent::MouseMove) {
    QObject* over = watched;
    for (ResultView* box :
         {controls_.DirMissingBox, controls_.FileMissingBox, controls_.SizeErrorBox,
          controls_.ContentErrorBox, controls_.TimeErrorBox}) {
      if (watched == box->viewport()) over = box;
    }
    ShowHint(over, static_cast<QMouseEvent*>(event)->position().toPoint());
  }
  return QObject::eventFilter(watched, event);
}
