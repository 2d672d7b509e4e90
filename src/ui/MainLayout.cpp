#include "MainLayout.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRectF>
#include <QScreen>
#include <QStatusBar>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>

#include "DisplayForms.h"
#include "FilterBar.h"
#include "MainControls.h"
#include "ResultView.h"
#include "SettingsStore.h"

namespace {

// How far the filter moves the results down.
constexpr double kFilterSpace = 32;

// Gives a control the position the layout computed. The arithmetic keeps fractions (a third
// of the client height), so each edge is rounded on its own and neighbours stay 10 apart.
QRectF Place(QWidget* control, double left, double top, double width, double height) {
  const int x = static_cast<int>(std::lround(left));
  const int y = static_cast<int>(std::lround(top));
  control->setGeometry(x, y, static_cast<int>(std::lround(left + width)) - x,
                       static_cast<int>(std::lround(top + height)) - y);
  return QRectF(left, top, width, height);
}

QRectF PlaceSelectedDirsFrame(const MainControls& c) {
  return Place(c.SelectedDirsFrame, 15, 45, c.Client->width() - 30, 70);
}

// A path box with its directory in the display form for its width, or empty.
void PlacePathBox(QLineEdit* box, const QRectF& frame4, double top, const std::string& path) {
  const QRectF area = Place(box, frame4.left() + 100, top, frame4.width() - 120, 20);
  if (!path.empty()) {
    const QString shown = vantrel::PathDisplayForm(vantrel::DecodePath(path), area.width());
    box->setText(shown);
    box->setToolTip(shown);
    box->setCursorPosition(0);
  } else {
    box->setText(QString());
  }
}

// Each count stands at the right end of its frame's top line.
void PlaceCount(QLabel* count, const QRectF& frame) {
  const int width = count->sizeHint().width();
  count->setGeometry(static_cast<int>(std::lround(frame.right())) - 10 - width,
                     static_cast<int>(std::lround(frame.top())), width, 24);
  count->raise();
}

// The result frames shown share the client height below pixel 125 in equal parts with
// 10-pixel gaps, ending 25 pixels above the bottom, which the status bar takes: the three
// of every run, and below them the contents' while they are compared, one above the other
// at the whole width, since records are long lines. With three frames every edge is where
// the arithmetic for exactly three puts it.
void PlaceResults(const MainControls& c, double clientWidth, double clientHeight) {
  const std::vector<vantrel::ErrorKind> kinds = c.ShownKinds();
  const auto rows = static_cast<double>(kinds.size());
  // The filter, while it is open, stands between the selected directories and the results,
  // which move down by its height; closed, the results start right below the directories.
  double top = 125;
  if (!c.Filter->isHidden()) {
    Place(c.Filter, 15, 123, clientWidth - 30, FilterBar::kHeight);
    top += kFilterSpace;
  }
  QRectF first;
  for (size_t i = 0; i < kinds.size(); ++i) {
    QGroupBox* frameBox = c.ResultFrame(kinds[i]);
    const auto row = static_cast<double>(i);
    const QRectF frame =
        i == 0 ? Place(frameBox, 15, top, clientWidth - 30,
                       (clientHeight - 15 - top - 10 * rows) / rows)
               : Place(frameBox, first.left(), first.top() + row * first.height() + 10 * row,
                       first.width(), first.height());
    if (i == 0) first = frame;
    Place(c.ResultBox(kinds[i]), frame.left() + 10, frame.top() + 30, frame.width() - 20,
          frame.height() - 40);
    PlaceCount(c.CountLabels[vantrel::KindNumber(kinds[i]) - 1], frame);
  }
}

int Pixels(double twips) {
  return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

}  // namespace

void PlaceFixedControls(const MainControls& c) {
  const QRectF frame4 = PlaceSelectedDirsFrame(c);
  Place(c.Dir1Label, frame4.left() + 10, frame4.top() + 27, 80, 20);
  Place(c.Dir2Label, frame4.left() + 10, frame4.top() + 48, 80, 20);
}

void LayOutMainWindow(const MainControls& c, const std::string& shownPath1,
                      const std::string& shownPath2) {
  const double clientWidth = c.Client->width();
  const double clientHeight = c.Client->height();
  Place(c.ToolBar, 0, 0, clientWidth, kToolBarHeight);
  Place(c.StatusBar, 0, clientHeight - kStatusBarHeight, clientWidth, kStatusBarHeight);

  const QRectF frame4 = PlaceSelectedDirsFrame(c);
  PlacePathBox(c.Dir1PathBox, frame4, frame4.top() + 25, shownPath1);
  PlacePathBox(c.Dir2PathBox, frame4, frame4.top() + 45, shownPath2);
  PlaceResults(c, clientWidth, clientHeight);
}

WindowPlacement FitToArea(const WindowPlacement& placement, const QMargins& frame,
                          const QRect& area) {
  const int width = std::max(
      kMinimumWidth, std::min(placement.Size.width(), area.width() - frame.left() - frame.right()));
  const int height =
      std::max(kMinimumHeight,
               std::min(placement.Size.height(), area.height() - frame.top() - frame.bottom()));
  const int outerWidth = width + frame.left() + frame.right();
  const int outerHeight = height + frame.top() + frame.bottom();
  const int left =
      std::max(area.left(), std::min(placement.FramePosition.x(), area.right() + 1 - outerWidth));
  const int top =
      std::max(area.top(), std::min(placement.FramePosition.y(), area.bottom() + 1 - outerHeight));
  return {QPoint(left, top), QSize(width, height)};
}

WindowPlacement FirstPlacement(const QMargins& frame, const QRect& area) {
  const QSize size(std::max(kMinimumWidth, area.width() * 2 / 3),
                   std::max(kMinimumHeight, area.height() * 2 / 3));
  const QSize outer = size.grownBy(frame);
  const QPoint centred(area.left() + (area.width() - outer.width()) / 2,
                       area.top() + (area.height() - outer.height()) / 2);
  return FitToArea({centred, size}, frame, area);
}

namespace {

QScreen* ScreenOf(const QWidget* window) {
  QScreen* screen = QGuiApplication::screenAt(window->geometry().center());
  return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

void Place(QWidget* window, const WindowPlacement& placement) {
  window->resize(placement.Size);
  window->move(placement.FramePosition);
}

}  // namespace

bool RestoreMainGeometry(QWidget* window) {
  if (!vantrel::HasStoredMainGeometry()) {
    if (QScreen* screen = ScreenOf(window)) {
      Place(window, FirstPlacement(FrameMargins(window), screen->availableGeometry()));
      return true;
    }
  }
  const vantrel::MainGeometry stored = vantrel::ReadMainGeometry();
  // Positions are those of the frame and sizes those of the window itself; the decoration
  // belongs to the window manager and is not counted, so a stored size comes back unchanged.
  window->move(Pixels(stored.Left), Pixels(stored.Top));
  int width = Pixels(stored.Width);
  int height = Pixels(stored.Height);
  if (width * kTwipsPerPixel < kMinimumWidthTwips) width = kMinimumWidth;
  if (height * kTwipsPerPixel < kMinimumHeightTwips) height = kMinimumHeight;
  window->resize(width, height);
  KeepOnScreen(window);
  return false;
}

void KeepOnScreen(QWidget* window) {
  QScreen* screen = ScreenOf(window);
  if (screen == nullptr) return;
  const WindowPlacement fitted =
      FitToArea({window->pos(), window->size()}, FrameMargins(window), screen->availableGeometry());
  if (fitted != WindowPlacement{window->pos(), window->size()}) Place(window, fitted);
}

void CentreOnScreen(QWidget* window) {
  QScreen* screen = ScreenOf(window);
  if (screen == nullptr) return;
  Place(window, FirstPlacement(FrameMargins(window), screen->availableGeometry()));
}

QMargins FrameMargins(const QWidget* window) {
  const QRect frame = window->frameGeometry();
  const QRect inner = window->geometry();
  return QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                  frame.right() - inner.right(), frame.bottom() - inner.bottom());
}

void StoreMainGeometry(const QWidget* window) {
  vantrel::SaveMainGeometry(window->x() * kTwipsPerPixel, window->y() * kTwipsPerPixel,
                            window->width() * kTwipsPerPixel, window->height() * kTwipsPerPixel);
}

bool BelowWarningSize(QSize size) {
  return size.width() * kTwipsPerPixel < kWarningWidthTwips ||
         size.height() * kTwipsPerPixel < kWarningHeightTwips;
}
