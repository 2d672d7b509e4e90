// vantrel-compare: compares two directory trees and writes the report.
#include "Command.h"
#include "StandardDescriptors.h"

int main(int argc, char** argv) {
  // Nothing can be said without standard error, so a failure here only sets the status.
  if (!vantrel::OpenStandardDescriptors()) return 2;
  return vantrel::cli::Main(argc, argv);
}
