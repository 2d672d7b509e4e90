#pragma once

#include <QString>
#include <QWidget>

#include "RecordIndex.h"

class QLabel;
class QLineEdit;
class NamedComboBox;

// The filter above the result boxes (View > Filter Records, Ctrl+F): a piece of a path and
// the trees whose paths it is looked for in, letter case ignored. Every change is told at
// once, as the user types. Esc in the bar clears it and puts it away, which shows every
// record again; Enter or Down in the text goes on to the records. The saved results are
// never filtered.
class FilterBar : public QWidget {
  Q_OBJECT

 public:
  explicit FilterBar(QWidget* parent);

  // The text as typed, and as the system names paths (UTF-8).
  QString Text() const;
  std::string Needle() const;
  FilterSide Side() const;
  // Whether it narrows anything down: shown, with a text.
  bool Active() const;

  // Shows the bar and gives it the keyboard, its text selected for typing over.
  void Open();
  // Empties and hides the bar.
  void Close();

  QLineEdit* Field() const { return field_; }
  NamedComboBox* SideList() const { return side_; }

  static constexpr int kHeight = 26;

 signals:
  void Changed();
  void Closed();
  // Enter or Down in the text: the user is done typing and goes to the records.
  void LeaveAsked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* label_ = nullptr;
  QLineEdit* field_ = nullptr;
  NamedComboBox* side_ = nullptr;
};
