#include "WindowRules.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <cstdint>

#ifdef VANTREL_HAVE_XCB
#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#endif

namespace {

// The Motif window manager hints that X11 window managers read for a window's functions
// and decorations.
constexpr uint32_t kHintFunctions = 1;
constexpr uint32_t kHintDecorations = 2;
constexpr uint32_t kFunctionResize = 2;
constexpr uint32_t kFunctionMove = 4;
constexpr uint32_t kFunctionClose = 32;
constexpr uint32_t kDecorationBorder = 2;
constexpr uint32_t kDecorationResizeHandles = 4;
constexpr uint32_t kDecorationTitle = 8;

const char* const kAppliedProperty = "vantrelWindowFunctions";

uint32_t FunctionBits(WindowFunctions functions) {
  switch (functions) {
    case WindowFunctions::None:
      return 0;
    case WindowFunctions::Close:
      return kFunctionClose;
    case WindowFunctions::ResizeAndClose:
      return kFunctionResize | kFunctionClose;
    case WindowFunctions::MoveAndClose:
      break;
  }
  return kFunctionMove | kFunctionClose;
}

#ifdef VANTREL_HAVE_XCB
void SetMotifHints(QWidget* window, uint32_t functions) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return;
  xcb_connection_t* connection = x11->connection();
  static const char kName[] = "_MOTIF_WM_HINTS";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
  if (atom == nullptr) return;
  // flags, functions, decorations, input mode, status
  const uint32_t decorations = kDecorationBorder | kDecorationTitle |
                               ((functions & kFunctionResize) ? kDecorationResizeHandles : 0);
  const uint32_t hints[5] = {kHintFunctions | kHintDecorations, functions, decorations, 0, 0};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                      atom->atom, atom->atom, 32, 5, hints);
  xcb_flush(connection);
  free(atom);
}
#endif

// Sets the hints when the window is shown: its native window exists by then, and is mapped
// only after the show event.
class WindowFunctionsKeeper : public QObject {
 public:
  WindowFunctionsKeeper(QWidget* window, uint32_t bits) : QObject(window), bits_(bits) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != parent()) return false;
    auto* window = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Show) {
#ifdef VANTREL_HAVE_XCB
      if (QGuiApplication::platformName() == QLatin1String("xcb")) SetMotifHints(window, bits_);
#endif
    } else if (event->type() == QEvent::WindowStateChange && window->isMinimized()) {
      // Some window managers minimise on their own shortcut whatever the hints say. A window
      // that cannot be minimised comes back: the progress window is the only way to pause a
      // run, and a dialog holds the main window until it closes.
      QTimer::singleShot(0, window, [window] {
        if (window->isVisible() && window->isMinimized()) window->showNormal();
      });
    }
    return false;
  }

 private:
  uint32_t bits_;
};

}  // namespace

void KeepWindowFunctions(QWidget* window, WindowFunctions functions) {
  const uint32_t bits = FunctionBits(functions);
  window->setProperty(kAppliedProperty, static_cast<int>(bits));
  window->installEventFilter(new WindowFunctionsKeeper(window, bits));
}

void SetUpModalDialog(QDialog* dialog, WindowFunctions functions) {
  dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint);
  KeepWindowFunctions(dialog, functions);
  dialog->setModal(true);
}

int AppliedWindowFunctions(const QWidget* window) {
  const QVariant applied = window->property(kAppliedProperty);
  return applied.isValid() ? applied.toInt() : -1;
}
