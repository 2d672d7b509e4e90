#include "RecordText.h"

#include "TextCompare.h"

namespace vantrel {
namespace {

// Every piece of a record's text. The report's second line of a size record is built from
// the same pieces, with the "While" field widened to the number field.
constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kNumberFieldWidth = 11;
constexpr std::string_view kWhile = "While";
constexpr size_t kWhileFieldWidth = 8;
constexpr std::string_view kQuoteOpen = "\"   ";
constexpr std::string_view kQuoteClose = "   \"";
constexpr std::string_view kDoesNotExistIn = "    does not exist in   ";
constexpr std::string_view kHasSize = "    has size   ";
constexpr std::string_view kBytes = "  Bytes";
constexpr std::string_view kDiffersAtByte = "    differs at byte   ";

void Append(std::string& text, std::string_view piece) {
  text.append(piece);
}

void AppendField(std::string& text, std::string_view word, size_t width) {
  text.append(word);
  if (word.size() < width) text.append(width - word.size(), ' ');
}

// A path in quotes with three spaces inside each quote.
void AppendQuoted(std::string& text, const std::string& path) {
  Append(text, kQuoteOpen);
  Append(text, UpperCase(path));
  Append(text, kQuoteClose);
}

// The two lines of a size or content difference, each ending in what it says of its file.
void AppendPairLines(std::string& text, const ErrorRecord& record) {
  const bool sizes = record.Kind == ErrorKind::FileSize;
  const std::string_view says = sizes ? kHasSize : kDiffersAtByte;
  AppendQuoted(text, record.PathA);
  Append(text, says);
  Append(text, SizeText(sizes ? record.Sizes.Size1 : record.FirstDifference));
  if (sizes) Append(text, kBytes);
  Append(text, kLineEnd);
  AppendField(text, kWhile, kWhileFieldWidth);
  AppendQuoted(text, record.PathB);
  Append(text, says);
  Append(text, SizeText(sizes ? record.Sizes.Size2 : record.FirstDifference));
  if (sizes) Append(text, kBytes);
}

// Whether line ends as a line of a two-line record of kind does: a size record's in
// "  Bytes", a content record's in "differs at byte" and a number. Names are upper-cased in
// the record, so no piece of one ends in those lower-case letters.
bool EndsPairLine(ErrorKind kind, std::string_view line) {
  if (kind == ErrorKind::FileSize) {
    return line.size() >= kBytes.size() && line.substr(line.size() - kBytes.size()) == kBytes;
  }
  const size_t says = line.rfind(kDiffersAtByte);
  if (says == std::string_view::npos) return false;
  const std::string_view number = line.substr(says + kDiffersAtByte.size());
  return number.size() >= 2 && number[0] == ' ' &&
         number.find_first_not_of("0123456789", 1) == std::string_view::npos;
}

}  // namespace

std::string NumberField(int32_t number) {
  std::string field(1, ' ');
  field += std::to_string(number);
  field += '-';
  if (field.size() < kNumberFieldWidth) field.append(kNumberFieldWidth - field.size(), ' ');
  return field;
}

std::string SizeText(int64_t length) {
  if (length < 0) return std::to_string(length);
  std::string text(1, ' ');
  text += std::to_string(length);
  return text;
}

std::string RecordText(const ErrorRecord& record, int32_t number) {
  std::string text = NumberField(number);
  if (record.Kind == ErrorKind::FileSize || record.Kind == ErrorKind::FileContent) {
    AppendPairLines(text, record);
  } else {
    AppendQuoted(text, record.PathA);
    // The missing side's path has no spaces before its closing quote.
    Append(text, kDoesNotExistIn);
    Append(text, kQuoteOpen);
    Append(text, UpperCase(record.PathB));
    Append(text, "\"");
  }
  Append(text, kLineEnd);
  Append(text, kLineEnd);
  return text;
}

void ReportLines::Append(std::string& out, std::string_view line) {
  if (kind_ != ErrorKind::FileSize && kind_ != ErrorKind::FileContent) {
    out.append(line);
    out.append(kLineEnd);
    return;
  }
  const bool ends = EndsPairLine(kind_, line);
  if (place_ == Place::WhileNext) {
    // Written from the constants, so it begins with "While" whatever the name holds.
    AppendField(out, kWhile, kNumberFieldWidth);
    if (line.size() > kWhileFieldWidth) out.append(line.substr(kWhileFieldWidth));
    place_ = ends ? Place::FirstLine : Place::SecondLine;
  } else {
    out.append(line);
    if (ends) place_ = place_ == Place::FirstLine ? Place::WhileNext : Place::FirstLine;
  }
  out.append(kLineEnd);
}

}  // namespace vantrel
