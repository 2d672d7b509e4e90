#pragma once

// The one way the GUI tests answer modal windows (message boxes, dialogs): from a timer,
// after what they show has been recorded.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <vector>

namespace vantrel::test {

// What a message box showed.
struct SeenBox {
  QString Title;
  QString Text;
  QString Informative;
  QString Details;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons Buttons;
  QMessageBox::StandardButton Default = QMessageBox::NoButton;
};

inline SeenBox Describe(QMessageBox* box) {
  SeenBox seen;
  seen.Title = box->windowTitle();
  seen.Text = box->text();
  seen.Informative = box->informativeText();
  seen.Details = box->detailedText();
  seen.Icon = box->icon();
  seen.Buttons = box->standardButtons();
  if (box->defaultButton()) seen.Default = box->standardButton(box->defaultButton());
  return seen;
}

// Answers modal windows from a timer, one step per window in the order the steps were
// given. A modal window that no step expects is recorded and closed after a second, so that
// a test fails instead of hanging.
class ModalAnswers : public QObject {
 public:
  using Step = std::function<void(QWidget*)>;

  ModalAnswers() {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, &ModalAnswers::Check);
    timer_.start();
  }

  void Then(Step step) { steps_.push_back(std::move(step)); }

  // Records the next message box and presses one of its buttons; `first` runs before the
  // button is pressed.
  void AnswerBox(QMessageBox::StandardButton answer, std::function<void()> first = {}) {
    Then([this, answer, first = std::move(first)](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box) {
        ADD_FAILURE() << "expected a message box, got " << modal->windowTitle().toStdString();
        qobject_cast<QDialog*>(modal)->reject();
        return;
      }
      Boxes.push_back(Describe(box));
      if (first) first();
      if (QAbstractButton* button = box->button(answer)) {
        button->click();
      } else {
        ADD_FAILURE() << "no such button in the box " << box->text().toStdString();
        box->reject();
      }
    });
  }

  bool Done() const { return steps_.empty(); }

  std::vector<SeenBox> Boxes;
  std::vector<QString> Unexpected;

 private:
  void Check() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || modal == handled_) return;
    if (!steps_.empty()) {
      handled_ = modal;
      if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        connect(
            dialog, &QDialog::finished, this, [this] { handled_ = nullptr; },
            Qt::SingleShotConnection);
      }
      waiting_.invalidate();
      // Outside this timer's own call: Qt does not fire a timer again while it runs, and a
      // step may open the next modal window (a confirmation) inside itself.
      QTimer::singleShot(0, modal, [step = std::move(steps_.front()), modal] { step(modal); });
      steps_.pop_front();
      return;
    }
    if (!waiting_.isValid()) waiting_.start();
    if (waiting_.elapsed() < 1000) return;
    waiting_.invalidate();
    auto* box = qobject_cast<QMessageBox*>(modal);
    Unexpected.push_back(modal->windowTitle() + QStringLiteral(": ") + (box ? box->text() : ""));
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
  }

  QTimer timer_;
  std::deque<Step> steps_;
  QPointer<QWidget> handled_;
  QElapsedTimer waiting_;
};

// Checks at the end of a test that every expected window came and no other did.
inline void ExpectAllAnswered(const ModalAnswers& answers) {
  EXPECT_TRUE(answers.Unexpected.empty())
      << "unexpected window: " << answers.Unexpected.front().toStdString();
  EXPECT_TRUE(answers.Done()) << "an expected window never came";
}

}  // namespace vantrel::test
