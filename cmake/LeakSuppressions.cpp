// Linked into every target of a build with VANTREL_SANITIZE: the leaks LeakSanitizer does not
// report, as if named in LSAN_OPTIONS=suppressions=FILE, only those of system libraries; and
// without a word about them on standard error, which the tests compare.
extern "C" const char* __lsan_default_suppressions() {
  // setlocale keeps the search path it makes of LOCPATH. Under a desktop session the file
  // dialog's threads reach the D-Bus library, which keeps what it allocated until
  // dbus_shutdown, and fontconfig, whose patterns the dialog's thread may still hold when the
  // program ends; nothing of the program is on those leaks' stacks.
  return "leak:__argz_add_sep\n"
         "leak:libdbus-1.so\n"
         "leak:libfontconfig.so\n";
}

extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
