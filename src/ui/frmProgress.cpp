#include "frmProgress.h"

#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cmath>

#include "ComparisonRun.h"
#include "DialogPlacement.h"
#include "DisplayForms.h"
#include "Fonts.h"
#include "ObjectNames.h"
#include "Session.h"
#include "WindowRules.h"

namespace names = objectnames::progress;

frmProgress::frmProgress(QWidget* mainWindow, vantrel::Session& session)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      mainWindow_(mainWindow),
      S(session) {
  setObjectName(QString::fromLatin1(names::kWindow));
  setWindowTitle(tr("Comparing Directories"));
  setFont(vantrel::SerifFont(9));
  setFixedSize(TwipsRect(0, 0, 7485, 2460).size());

  auto makeLabel = [this](const char* name, const char* caption, QRect place, double points) {
    auto* label = new QLabel(tr(caption), this);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(vantrel::SerifFont(points));
    label->setGeometry(place);
    return label;
  };
  comparingLabel_ = makeLabel(names::kComparingLabel, QT_TR_NOOP("Comparing"),
                              TwipsRect(120, 240, 1095, 375), 9.75);
  path1Label_ = makeLabel(names::kPath1Label, "Label1", TwipsRect(1440, 240, 5895, 375), 9.75);
  withLabel_ =
      makeLabel(names::kWithLabel, QT_TR_NOOP("with"), TwipsRect(360, 720, 855, 375), 9.75);
  path2Label_ = makeLabel(names::kPath2Label, "Label1", TwipsRect(1440, 720, 5895, 375), 9.75);
  path2Label_->setWordWrap(true);
  readingLabel_ = makeLabel(names::kReadingLabel, QT_TR_NOOP("Reading directory information ..."),
                            TwipsRect(120, 1680, 7095, 375), 12);
  // The labels that show a path are read as what they stand for, followed by the path.
  path1Label_->setAccessibleDescription(tr("Directory of the first tree"));
  path2Label_->setAccessibleDescription(tr("Directory of the second tree"));

  bar_ = new QProgressBar(this);
  bar_->setObjectName(QString::fromLatin1(names::kBar));
  bar_->setAccessibleName(tr("Progress"));
  bar_->setGeometry(TwipsRect(120, 1200, 7215, 375));
  bar_->setTextVisible(false);

  pauseButton_ = new QPushButton(tr("Pause"), this);
  pauseButton_->setObjectName(QString::fromLatin1(names::kPauseButton));
  pauseButton_->setIcon(QIcon(QStringLiteral(":/pictures/pause.svg")));
  pauseButton_->setFont(vantrel::SansSerifFont(8.25));
  pauseButton_->setGeometry(TwipsRect(2760, 1800, 1575, 495));
  connect(pauseButton_, &QPushButton::clicked, this, [this] {
    if (loaded_) emit PauseAsked();
  });
  KeepWindowFunctions(this, WindowFunctions::None);

  timer_ = new QTimer(this);
  timer_->setObjectName(QString::fromLatin1(names::kTimer));
  connect(timer_, &QTimer::timeout, this, &frmProgress::Tick);

  // Load. The bar counts in hundredths so that Progress shows without visible rounding.
  bar_->setRange(1 * kBarScale, static_cast<int>(vantrel::kProgressDone) * kBarScale);
  vantrel::ProgressShown(S, true);
  timer_->setInterval(50);
  timer_->start();
  if (mainWindow_ != nullptr) setWindowIcon(mainWindow_->windowIcon());
  readingLabel_->move(comparingLabel_->x(),
                      TwipsToPixels(PixelsToTwips(comparingLabel_->y()) + 20));
  Centre();
}

frmProgress::~frmProgress() = default;

void frmProgress::Unload() {
  if (!loaded_) return;
  loaded_ = false;
  timer_->stop();
  hide();
  vantrel::ProgressShown(S, false);
}

void frmProgress::ShowReadingPhase() {
  for (QLabel* label : {comparingLabel_, path1Label_, withLabel_, path2Label_})
    label->hide();
  // Hidden, the path labels hold no placeholder text that assistive technology could
  // read as a name.
  path1Label_->clear();
  path2Label_->clear();
  readingLabel_->show();
}

void frmProgress::ShowComparingPhase() {
  ShowPaths();
  for (QLabel* label : {comparingLabel_, path1Label_, withLabel_, path2Label_})
    label->show();
  readingLabel_->hide();
}

void frmProgress::ShowPaths() {
  path1Label_->setText(vantrel::ProgressLabelText(vantrel::DecodePath(S.Tree[0].CurrentPath)));
  path2Label_->setText(vantrel::ProgressLabelText(vantrel::DecodePath(S.Tree[1].CurrentPath)));
}

void frmProgress::Centre() {
  CentreOverMainWindow(this, mainWindow_);
}

void frmProgress::Tick() {
  if (!comparingLabel_->isHidden()) ShowPaths();
  bar_->setValue(static_cast<int>(std::lround(S.Progress * kBarScale)));
  // The shares of a long walk can fill the bar before its last directory: the window closes
  // only once the run is over, so that it can be paused to the end.
  if (S.Progress >= vantrel::kProgressDone && !vantrel::InRun(vantrel::StateOf(S))) Unload();
}

double frmProgress::BarValue() const {
  return static_cast<double>(bar_->value()) / kBarScale;
}

void frmProgress::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Centre();
  raise();
}

void frmProgress::keyPressEvent(QKeyEvent* event) {
  // Esc pauses, as the window's only button does.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    pauseButton_->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void frmProgress::closeEvent(QCloseEvent* event) {
  // The window has no close box, but a window manager may offer one (or Alt+F4): a close
  // asked for while the run goes on pauses it, as Esc does. The pause waits for the event
  // loop, so that whoever asked to close gets the answer first.
  if (loaded_) {
    event->ignore();
    QTimer::singleShot(0, this, [this] {
      if (loaded_ && isVisible()) pauseButton_->click();
    });
    return;
  }
  event->accept();
}
