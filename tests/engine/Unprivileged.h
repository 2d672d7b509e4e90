#pragma once

namespace vantrel::test {

// Permissions restrict nothing for root, so a test about unreadable or unwritable entries
// proves nothing when the suite runs as root. Such a test starts with
//
//   if (geteuid() == 0) return test::RerunAsUnprivilegedUser();
//
// which runs the current test again, in a copy of this test program, as the user and group
// 65534 with no supplementary groups (through setpriv), with TMPDIR in a fresh directory that
// user owns. The re-run's failure, or its skipping, is this test's failure, with its output.
void RerunAsUnprivilegedUser();

}  // namespace vantrel::test
