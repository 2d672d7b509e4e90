// Linked into every target of a build with VANTREL_SANITIZE: the leaks LeakSanitizer does not
// report, as if named in LSAN_OPTIONS=suppressions=FILE, only the C library's own; and
// without a word about them on standard error, which the tests compare.
extern "C" const char* __lsan_default_suppressions() {
  // setlocale keeps the search path it makes of LOCPATH.
  return "leak:__argz_add_sep\n";
}

extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
