#include "RecordActions.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>
#include <utility>

#include "DisplayForms.h"
#include "ErrorFiles.h"
#include "MainControls.h"
#include "Quoting.h"
#include "RecordIndex.h"
#include "ResultView.h"
#include "Session.h"

namespace {

// The path of a record that a line of it names, as the system names it.
const std::string& PathOnLine(const RecordActions::ShownRecord& shown) {
  return shown.SecondPath ? shown.Record.PathB : shown.Record.PathA;
}

// A path without the "/" that ends a directory's, except for the root itself.
std::string WithoutTrailingSlash(std::string path) {
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::function<bool(const QUrl&)> RecordActions::OpenFolder = [](const QUrl& folder) {
  return QDesktopServices::openUrl(folder);
};

RecordActions::RecordActions(const vantrel::Session& session, const MainControls& controls,
                             QWidget* window)
    : S(session), controls_(controls), window_(window) {
  for (vantrel::ErrorKind kind : vantrel::kAllErrorKinds)
    Connect(kind);
}

RecordActions::~RecordActions() = default;

void RecordActions::Connect(vantrel::ErrorKind kind) {
  ResultView* box = controls_.ResultBox(kind);
  box->AddLineActions = [this, kind](QMenu& menu, qsizetype line) {
    const bool isRecord = RecordOnLine(kind, line).has_value();
    struct LineAction {
      const char* Text;
      void (RecordActions::*Do)(vantrel::ErrorKind, qsizetype) const;
    };
    const LineAction actions[] = {
        {QT_TR_NOOP("Copy &Path"), &RecordActions::CopyPath},
        {QT_TR_NOOP("&Open Containing Folder"), &RecordActions::OpenContainingFolder},
        {QT_TR_NOOP("Copy &Record"), &RecordActions::CopyRecord},
    };
    for (const LineAction& action : actions) {
      QAction* item =
          menu.addAction(MainWindowText(action.Text), window_,
                         [this, run = action.Do, kind, line] { (this->*run)(kind, line); });
      item->setEnabled(isRecord);
    }
  };
  box->LineToolTip = [this, kind](qsizetype line) { return ToolTip(kind, line); };
  box->LineActivated = [this, kind](qsizetype line) { OpenContainingFolder(kind, line); };
}

RecordIndex& RecordActions::Index(vantrel::ErrorKind kind) const {
  const auto at = static_cast<size_t>(vantrel::KindNumber(kind) - 1);
  const ResultView* box = controls_.ResultBox(kind);
  // The box shows its kind's error file, with the records written so far, whenever the kind
  // has any; a new text in the box is a new index.
  if (!indexes_[at] || generations_[at] != box->Generation()) {
    if (!indexes_[at]) indexes_[at] = std::make_unique<RecordIndex>(S, kind);
    indexes_[at]->Shown(S.Result.Count(kind), box->WholeLineCount());
    generations_[at] = box->Generation();
  }
  return *indexes_[at];
}

std::optional<RecordActions::ShownRecord> RecordActions::RecordOnLine(vantrel::ErrorKind kind,
                                                                      qsizetype line) const {
  const ResultView* box = controls_.ResultBox(kind);
  if (line < 0 || line >= box->lineCount()) return std::nullopt;
  const qsizetype whole = box->WholeLine(line);
  const std::optional<RecordIndex::Lines> lines = Index(kind).RecordOnLine(whole);
  if (!lines) return std::nullopt;
  std::string error;
  std::optional<vantrel::ErrorRecord> record = vantrel::ReadRecord(S, kind, lines->Number, error);
  if (!record) return std::nullopt;
  // The record's lines without the empty one after it.
  return ShownRecord{std::move(*record), lines->First, lines->First + lines->Count - 2,
                     whole >= lines->SecondPath};
}

QString RecordActions::ToolTip(vantrel::ErrorKind kind, qsizetype line) const {
  const std::optional<ShownRecord> shown = RecordOnLine(kind, line);
  if (!shown) return {};
  const vantrel::ErrorRecord& record = shown->Record;
  if (kind == vantrel::ErrorKind::FileSize || kind == vantrel::ErrorKind::FileContent ||
      kind == vantrel::ErrorKind::FileTime) {
    return vantrel::DecodePath(record.PathA) + QLatin1Char('\n') +
           vantrel::DecodePath(record.PathB);
  }
  return MainWindowText("%1\nnot in %2")
      .arg(vantrel::DecodePath(record.PathA), vantrel::DecodePath(record.PathB));
}

void RecordActions::CopyPath(vantrel::ErrorKind kind, qsizetype line) const {
  const std::optional<ShownRecord> shown = RecordOnLine(kind, line);
  if (!shown) return;
  const std::string path = WithoutTrailingSlash(PathOnLine(*shown));
  // Text cannot hold bytes that are not UTF-8, and a control character would act in a
  // terminal it is pasted into: such a path is given in the shell's $'...' form, which a
  // shell turns back into the very bytes. The file URI beside it percent-encodes the raw
  // bytes, so a file manager gets the very entry.
  auto* data = new QMimeData;
  const std::string quoted = vantrel::QuoteName(path);
  data->setText(quoted == path ? vantrel::DecodePath(path) : QString::fromUtf8(quoted));
  const QByteArray raw = QByteArray::fromStdString(path);
  data->setData(QStringLiteral("text/uri-list"), "file://" + raw.toPercentEncoding("/") + "\r\n");
  QApplication::clipboard()->setMimeData(data);
}

void RecordActions::OpenContainingFolder(vantrel::ErrorKind kind, qsizetype line) const {
  const std::optional<ShownRecord> shown = RecordOnLine(kind, line);
  if (!shown) return;
  std::string folder = WithoutTrailingSlash(PathOnLine(*shown));
  const size_t slash = folder.rfind('/');
  folder = slash == 0 || slash == std::string::npos ? std::string("/") : folder.substr(0, slash);
  if (!OpenFolder(QUrl::fromLocalFile(vantrel::DecodePath(folder)))) {
    QMessageBox::warning(
        window_, QStringLiteral("Vantrel "),
        MainWindowText("No program could show the folder %1.").arg(vantrel::DecodePath(folder)));
  }
}

void RecordActions::CopyRecord(vantrel::ErrorKind kind, qsizetype line) const {
  const std::optional<ShownRecord> shown = RecordOnLine(kind, line);
  if (!shown) return;
  const ResultView* box = controls_.ResultBox(kind);
  QStringList lines;
  for (qsizetype i = shown->FirstLine; i <= shown->LastLine; ++i)
    lines << box->WholeLineText(i);
  QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}
