// vantrel-compare: compares two directory trees and writes the report.
#include "Command.h"

int main(int argc, char** argv) { return vantrel::cli::Main(argc, argv); }
