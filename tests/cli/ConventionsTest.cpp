// The conventions of a command line on this system: the GNU form of --version, no escape
// sequences for a terminal that takes none, and messages in the user's language while the
// report stays the same.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ToolRun.h"

namespace vantrel::test {
namespace {

using ConventionsTest = ToolTest;

TEST_F(ConventionsTest, VersionInTheGnuForm) {
  const Outcome version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_TRUE(std::regex_search(
      version.out, std::regex("^vantrel-compare \\(Vantrel\\) [0-9]+\\.[0-9]+\\.[0-9]+\n"
                              "Copyright \\(C\\) [0-9]{4} .+\nLicense .+\n")))
      << version.out;
  // The newline in front makes the sentence start a line of its own.
  EXPECT_NE(version.out.find("\nThere is NO WARRANTY, to the extent permitted by law.\n"),
            std::string::npos)
      << version.out;
  EXPECT_EQ(Run({"-V"}).out, version.out);
}

// Runs the program with standard error on a terminal and gives back what it drew there.
std::string OnATerminal(const Launch& launch) {
  // O_NOCTTY keeps the terminal from becoming the test process's controlling one.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // The text returned on failure lacks "entries seen", so the caller's first expectation fails and
  // prints it.
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "no terminal";
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t pid = Start(launch, out, terminal);
  // While this process held its own descriptor of the terminal, the read below would wait on after
  // the program had ended.
  close(terminal);
  close(out);
  std::string drawn;
  char buffer[4096];
  // The terminal is drained before Finish: a program whose output nobody reads could block on a
  // full terminal buffer and never end.
  for (ssize_t got; (got = read(master, buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;  // EIO: the program's end closed the terminal's last descriptor
    drawn.append(buffer, static_cast<size_t>(got));
  }
  close(master);
  Finish(pid);
  return drawn;
}

TEST_F(ConventionsTest, TheProgressLineUsesEscapesOnlyWhereTheTerminalTakesThem) {
  // Enough entries for the progress line to be drawn at least once.
  for (const char* side : {"a", "b"}) {
    MakeDir(temp / side + "/many");
    for (int i = 0; i < 3000; ++i)
      WriteFile(temp / side + "/many/" + std::to_string(i), "");
  }
  struct Case {
    const char* term;
    bool escapes;
  };
  for (const Case& c : {Case{"TERM=xterm-256color", true}, Case{"TERM=dumb", false},
                        Case{"TERM", false}, Case{"TERM=", false}}) {
    Launch launch = Tool({temp / "a", temp / "b"});
    launch.environment = {c.term};
    const std::string drawn = OnATerminal(launch);
    EXPECT_NE(drawn.find("entries seen"), std::string::npos) << c.term << ": " << drawn;
    // This checks both ways: escapes must appear for xterm-256color and must be absent in the
    // other three cases.
    EXPECT_EQ(drawn.find('\x1b') != std::string::npos, c.escapes) << c.term << ": " << drawn;
    // The line is cleared before the summary: without escapes, with spaces.
    const size_t summary = drawn.find("vantrel-compare: 0 directories missing");
    ASSERT_GE(summary, 4u) << c.term << ": " << drawn;
    // Both endings are four characters long: carriage return, ESC, "[", "K", or three spaces and a
    // carriage return.
    EXPECT_EQ(drawn.substr(summary - 4, 4), c.escapes ? "\r\x1b[K" : "   \r")
        << c.term << ": " << drawn;
  }
}

TEST_F(ConventionsTest, MessagesFollowTheLocaleAndTheReportDoesNot) {
  const std::string locales = tmp / "locales";
  MakeDir(locales);
  // Two things are needed: the C library's German message catalogue, and a German locale compiled
  // into the test's own directory.
  if (access("/usr/share/locale/de/LC_MESSAGES/libc.mo", R_OK) != 0 ||
      std::system(
          ("localedef -i de_DE -f UTF-8 '" + locales + "/de_DE.UTF-8' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no German locale can be made (the locales package is missing)";
  }
  chmod(locales.c_str(), 0755);
  // LOCPATH makes the C library look in that directory, and LC_ALL outranks LANG and the single
  // LC_ variables.
  const std::vector<std::string> german = {"LOCPATH=" + locales, "LC_ALL=de_DE.UTF-8"};

  Launch missing = Tool({temp / "nowhere", temp / "b"});
  missing.environment = german;
  const Outcome missed = RunTool(missing);
  EXPECT_EQ(missed.status, 2);
  EXPECT_EQ(missed.err,
            "vantrel-compare: " + temp / "nowhere" + ": Datei oder Verzeichnis nicht gefunden\n");

  // Root may read a directory of mode 0, so the refusal tested below needs an unprivileged user.
  if (!CanRunUnprivileged()) GTEST_SKIP() << "no setpriv to run as an unprivileged user";
  MakeDir(temp / "a/secret");
  ASSERT_EQ(chmod((temp / "a/secret").c_str(), 0), 0);
  // The two names differ only in the case of the umlaut (C3 84 and C3 A4 in UTF-8), which a locale
  // can fold or sort in its own way.
  WriteFile(temp / "a/\xc3\x84rger.txt", "1");
  WriteFile(temp / "b/\xc3\xa4rger.txt", "22");
  WriteFile(temp / "a/1.5", "1");
  for (const char* format : {"--format=report", "--format=tsv"}) {
    Launch inGerman = Tool({format, temp / "a", temp / "b"}, true);
    inGerman.environment = german;
    // A copy, so that the two runs differ in nothing but their environment.
    Launch inC = inGerman;
    inC.environment = {"LC_ALL=C"};
    const Outcome local = RunTool(inGerman);
    const Outcome plain = RunTool(inC);
    EXPECT_EQ(local.status, 2);
    EXPECT_EQ(local.out, plain.out) << format;
    // As both reports are equal, the English reason stands in the German run's report too.
    EXPECT_NE(plain.out.find("Permission denied"), std::string::npos) << plain.out;
    EXPECT_EQ(local.err.find("vantrel-compare: " + temp / "a/secret/: Keine Berechtigung\n"), 0u)
        << local.err;
    // The seconds keep their decimal point: "(0.1 s)" passes, a German "(0,1 s)" does not.
    EXPECT_TRUE(std::regex_search(local.err, std::regex(R"(\([0-9]+\.[0-9] s\)\n$)"))) << local.err;
  }
  chmod((temp / "a/secret").c_str(), 0755);
}

}  // namespace
}  // namespace vantrel::test
