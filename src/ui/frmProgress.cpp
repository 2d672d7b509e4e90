#include "frmProgress.h"

#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cmath>

#include "DialogPlacement.h"
#include "DisplayForms.h"
#include "Fonts.h"
#include "Session.h"

frmProgress::frmProgress(QWidget* mainWindow, vantrel::Session& session)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      mainWindow_(mainWindow),
      S(session) {
  setObjectName(QStringLiteral("frmProgress"));
  setWindowTitle(QStringLiteral("Comparing Directories"));
  setFont(vantrel::SerifFont(9));
  setFixedSize(TwipsRect(0, 0, 7485, 2460).size());

  auto makeLabel = [this](const char* name, const char* caption, QRect place, double points) {
    auto* label = new QLabel(QString::fromLatin1(caption), this);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(vantrel::SerifFont(points));
    label->setGeometry(place);
    return label;
  };
  Label1 = makeLabel("Label1", "Comparing", TwipsRect(120, 240, 1095, 375), 9.75);
  Label2 = makeLabel("Label2", "Label1", TwipsRect(1440, 240, 5895, 375), 9.75);
  Label3 = makeLabel("Label3", "with", TwipsRect(360, 720, 855, 375), 9.75);
  Label4 = makeLabel("Label4", "Label1", TwipsRect(1440, 720, 5895, 375), 9.75);
  Label4->setWordWrap(true);
  Label5 =
      makeLabel("Label5", "Reading directory information ...", TwipsRect(120, 1680, 7095, 375), 12);
  // The labels that show a path are read as what they stand for, followed by the path.
  Label2->setAccessibleDescription(QStringLiteral("Directory of the first tree"));
  Label4->setAccessibleDescription(QStringLiteral("Directory of the second tree"));

  Status = new QProgressBar(this);
  Status->setObjectName(QStringLiteral("Status"));
  Status->setAccessibleName(QStringLiteral("Progress"));
  Status->setGeometry(TwipsRect(120, 1200, 7215, 375));
  Status->setTextVisible(false);

  Command1 = new QPushButton(QStringLiteral("Pause"), this);
  Command1->setObjectName(QStringLiteral("Command1"));
  Command1->setIcon(QIcon(QStringLiteral(":/pictures/pause.svg")));
  Command1->setFont(vantrel::SansSerifFont(8.25));
  Command1->setGeometry(TwipsRect(2760, 1800, 1575, 495));
  connect(Command1, &QPushButton::clicked, this, [this] {
    if (loaded_) emit PauseAsked();
  });

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  connect(Timer1, &QTimer::timeout, this, &frmProgress::Tick);

  // Load. The bar counts in hundredths so that Progress shows without visible rounding.
  Status->setRange(1 * kBarScale, 500 * kBarScale);
  S.ProgressVisible = true;
  Timer1->setInterval(50);
  Timer1->start();
  if (mainWindow_ != nullptr) setWindowIcon(mainWindow_->windowIcon());
  Label5->move(Label1->x(), TwipsToPixels(PixelsToTwips(Label1->y()) + 20));
  Centre();
}

frmProgress::~frmProgress() = default;

void frmProgress::Unload() {
  if (!loaded_) return;
  loaded_ = false;
  Timer1->stop();
  hide();
  S.ProgressVisible = false;
}

void frmProgress::ShowReadingPhase() {
  for (QLabel* label : {Label1, Label2, Label3, Label4})
    label->hide();
  Label5->show();
}

void frmProgress::ShowComparingPhase() {
  for (QLabel* label : {Label1, Label2, Label3, Label4})
    label->show();
  Label5->hide();
}

void frmProgress::Centre() {
  CentreOverMainWindow(this, mainWindow_);
}

void frmProgress::Tick() {
  if (!Label1->isHidden()) {
    Label2->setText(vantrel::ProgressLabelText(vantrel::DecodePath(S.CurrentPath1)));
    Label4->setText(vantrel::ProgressLabelText(vantrel::DecodePath(S.CurrentPath2)));
  }
  Status->setValue(static_cast<int>(std::lround(S.Progress * kBarScale)));
  if (S.Progress >= 500.0f) Unload();
}

double frmProgress::BarValue() const {
  return static_cast<double>(Status->value()) / kBarScale;
}

void frmProgress::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Centre();
  raise();
}

void frmProgress::closeEvent(QCloseEvent* event) {
  // The window has no close box; a close from the window manager is refused as well.
  if (loaded_) {
    event->ignore();
    return;
  }
  event->accept();
}
