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
  AppendQuoted(text, record.PathA);
  if (record.Kind == ErrorKind::FileSize) {
    Append(text, kHasSize);
    Append(text, SizeText(record.Sizes.Size1));
    Append(text, kBytes);
    Append(text, kLineEnd);
    AppendField(text, kWhile, kWhileFieldWidth);
    AppendQuoted(text, record.PathB);
    Append(text, kHasSize);
    Append(text, SizeText(record.Sizes.Size2));
    Append(text, kBytes);
  } else {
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
  const bool endsInBytes = line.size() >= kBytes.size() &&
                           line.substr(line.size() - kBytes.size()) == kBytes;
  if (kind_ != ErrorKind::FileSize) {
    out.append(line);
  } else if (place_ == Place::WhileNext) {
    // Written from the constants, so it begins with "While" whatever the name holds.
    AppendField(out, kWhile, kNumberFieldWidth);
    if (line.size() > kWhileFieldWidth) out.append(line.substr(kWhileFieldWidth));
    place_ = endsInBytes ? Place::FirstLine : Place::SecondLine;
  } else {
    out.append(line);
    if (endsInBytes) place_ = place_ == Place::FirstLine ? Place::WhileNext : Place::FirstLine;
  }
  out.append(kLineEnd);
}

}  // namespace vantrel
