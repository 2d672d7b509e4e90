// vantrel-compare: compares two directory trees and writes the report.
#include <clocale>

#include "Command.h"
#include "StandardDescriptors.h"

int main(int argc, char** argv) {
  // Nothing can be said without standard error, so a failure here only sets the status.
  if (!vantrel::OpenStandardDescriptors()) return 2;
  // Messages, the system's reasons among them, speak the user's language, in the user's
  // characters. Nothing else follows the locale: numbers are written as in C, the report
  // and the lists record the reasons in the C locale's words, names compare by their own
  // rule, and exclusion patterns match by their own.
  std::setlocale(LC_MESSAGES, "");
  std::setlocale(LC_CTYPE, "");
  return vantrel::cli::Main(argc, argv);
}
