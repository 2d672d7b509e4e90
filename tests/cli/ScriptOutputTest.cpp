// vantrel-compare's output for scripts and its ends: a run that could not finish, exact
// record lists, exclusions and the summary line.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "TextCompare.h"
#include "ToolRun.h"

namespace vantrel::test {
namespace {

using ScriptOutputTest = ToolTest;

TEST_F(ScriptOutputTest, AnUnreadableRootGivesTheNotCompleteSectionAndTrouble) {
  if (!CanRunUnprivileged()) GTEST_SKIP() << "no setpriv to run as an unprivileged user";
  WriteFile(temp / "a/x", "1");
  ASSERT_EQ(chmod((temp / "b").c_str(), 0), 0);
  const Outcome run = Run({"-q", temp / "a", temp / "b"}, true);
  chmod((temp / "b").c_str(), 0755);

  EXPECT_EQ(run.status, 2);
  const std::string root = temp / "b/";
  const std::string tail = CrLfLines({"", std::string(20, '-') + "  ENTRIES THAT COULD NOT BE READ",
                                      "", "", "", "\"   " + root + "   \"    Permission denied", "",
                                      "", std::string(20, '-') + "  COMPARISON NOT COMPLETE", "",
                                      "", "", "   " + root + ": Permission denied", ""});
  ASSERT_GE(run.out.size(), tail.size()) << run.out;
  EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail) << run.out;
  EXPECT_NE(run.out.find("NO FILE MISSING ERRORS FOUND"), std::string::npos);
  EXPECT_EQ(Entries(tmp / "run"), std::vector<std::string>{});
}

// Reads a record list back as a script would, with Python's json module or by undoing the
// TSV escapes, and prints each record as its ten fields in hex, so that every byte shows.
constexpr const char* kListReader = R"(
import base64, datetime, json, sys

def unescape(field):
    out, i = bytearray(), 0
    while i < len(field):
        if field[i] != 0x5C:
            out.append(field[i])
            i += 1
        elif field[i + 1] == ord('x'):
            out.append(int(field[i + 2:i + 4], 16))
            i += 4
        else:
            out.append({ord('\\'): 0x5C, ord('t'): 9, ord('n'): 10, ord('r'): 13}[field[i + 1]])
            i += 2
    return bytes(out)

def path(record, key):
    if key + '_bytes' in record:
        exact = base64.b64decode(record[key + '_bytes'], validate=True)
        assert exact.decode('utf-8', 'replace') == record[key], record
        return exact
    return record[key].encode('utf-8') if key in record else b''

def when(time):
    if time:
        datetime.datetime.strptime(time.decode(), '%Y-%m-%dT%H:%M:%SZ')
    return time

def number(record, key):
    assert key not in record or type(record[key]) is int, record
    return str(record.get(key, '')).encode()

data = open(sys.argv[2], 'rb').read()
assert data.endswith(b'\n')
lines = data[:-1].split(b'\n')
records = []
if sys.argv[1] == 'tsv':
    assert lines[0] == b'kind\tside\tpath\tpath2\tsize1\tsize2\treason\toffset\ttime1\ttime2', \
        lines[0]
    for line in lines[1:]:
        fields = line.split(b'\t')
        assert len(fields) == 10, line
        records.append([unescape(f) for f in fields[:8]] + [when(f) for f in fields[8:]])
else:
    for line in lines:
        r = json.loads(line)
        assert set(r) <= {'kind', 'side', 'path', 'path_bytes', 'path2', 'path2_bytes',
                          'size1', 'size2', 'reason', 'offset', 'time1', 'time2'}, r
        records.append([r['kind'].encode(), number(r, 'side'), path(r, 'path'), path(r, 'path2'),
                        number(r, 'size1'), number(r, 'size2'), r.get('reason', '').encode(),
                        number(r, 'offset'), when(r.get('time1', '').encode()),
                        when(r.get('time2', '').encode())])
for fields in records:
    print(' '.join(f.hex() for f in fields))
)";

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 0xF];
  }
  return out;
}

// A record as the reader prints it: kind, side, path, path2, size1, size2, reason, offset,
// time1, time2; the fields left out at the end are empty.
std::string Record(std::vector<std::string> fields) {
  fields.resize(10);
  std::string line;
  for (const std::string& field : fields)
    line += (line.empty() ? "" : " ") + Hex(field);
  return line + "\n";
}

class RecordListTest : public ScriptOutputTest {
 protected:
  // The records of a list, as the reader gives them back.
  std::string ReadBack(const std::string& format, const std::string& list) {
    const std::string script = tmp / "read-list.py";
    const std::string file = tmp / "list";
    WriteFile(script, kListReader);
    WriteFile(file, list);
    Launch reader;
    reader.program = "/usr/bin/python3";
    reader.args = {script, format, file};
    const Outcome read = RunTool(reader);
    EXPECT_EQ(read.status, 0) << read.err;
    return read.out;
  }
};

// Every kind of record, names with a tab, a line feed, a carriage return, a backslash and a
// byte that is not UTF-8, paired names that differ in case, and an unreadable directory.
TEST_F(RecordListTest, TsvAndJsonGiveBackTheExactRecordsOfTheTrees) {
  if (!CanRunUnprivileged()) GTEST_SKIP() << "no setpriv to run as an unprivileged user";
  MakeDir(temp / "a/only\tdir");
  WriteFile(temp / "a/only\tdir/inside", "x");
  WriteFile(temp / "a/new\nline.txt", "1");
  WriteFile(temp / "a/caf\xe9", "123");
  WriteFile(temp / "b/caf\xe9", "12345");
  WriteFile(temp / "a/Same.txt", "1");
  WriteFile(temp / "b/same.txt", "12");
  WriteFile(temp / "b/back\\slash\r", "1");
  MakeDir(temp / "a/sub");
  MakeDir(temp / "b/sub");
  WriteFile(temp / "a/sub/x.txt", "1");
  MakeDir(temp / "a/locked");
  MakeDir(temp / "b/locked");
  ASSERT_EQ(chmod((temp / "a/locked").c_str(), 0), 0);

  const std::string expected =
      Record({"dir-missing", "1", "only\tdir/", "", "", "", ""}) +
      Record({"file-missing", "1", "new\nline.txt", "", "", "", ""}) +
      Record({"file-missing", "2", "back\\slash\r", "", "", "", ""}) +
      Record({"file-missing", "1", "sub/x.txt", "", "", "", ""}) +
      Record({"size", "1", "caf\xe9", "caf\xe9", "3", "5", ""}) +
      Record({"size", "1", "Same.txt", "same.txt", "1", "2", ""}) +
      Record({"unreadable", "1", "locked/", "", "", "", "Permission denied"});
  const Outcome report = Run({"-q", temp / "a", temp / "b"}, true);
  for (const std::string format : {"tsv", "json"}) {
    SCOPED_TRACE(format);
    const Outcome list = Run({"--format", format, temp / "a", temp / "b"}, true);
    EXPECT_EQ(list.status, report.status);
    EXPECT_EQ(ReadBack(format, list.out), expected) << list.out;
    EXPECT_EQ(list.err.substr(list.err.find('\n') + 1)
                  .find("vantrel-compare: 1 directory missing, 3 files missing, 2 sizes differ, 1 "
                        "entry not read ("),
              0u)
        << list.err;
  }
  EXPECT_EQ(report.status, 2);
  chmod((temp / "a/locked").c_str(), 0755);

  // Without the unreadable directory the status is that of differences found, and the
  // non-UTF-8 name has its exact bytes beside the replacement character.
  const Outcome json = Run({"--format=json", "-q", temp / "a", temp / "b"});
  EXPECT_EQ(json.status, 1);
  EXPECT_NE(json.out.find("{\"kind\":\"size\",\"side\":1,\"path\":\"caf\xEF\xBF\xBD\","
                          "\"path_bytes\":\"Y2Fm6Q==\",\"path2\":\"caf\xEF\xBF\xBD\","
                          "\"path2_bytes\":\"Y2Fm6Q==\",\"size1\":3,\"size2\":5}\n"),
            std::string::npos)
      << json.out;
  const Outcome tsv = Run({"--format=tsv", "-q", temp / "a", temp / "b"});
  EXPECT_NE(tsv.out.find("\nsize\t1\tcaf\\xE9\tcaf\\xE9\t3\t5\t\t\t\t\n"), std::string::npos)
      << tsv.out;
}

// Stamps path (a link itself, not what it leads to) with a modification time.
void SetTime(const std::string& path, time_t seconds, long nanoseconds = 0) {
  const timespec times[2] = {{seconds, 0}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// With --times the files (and links) whose times are more than 2 seconds apart are records
// of the kind time after the sizes, with both times in UTC, whatever their sizes; 1 second
// apart is equal, and so are directories of any times. A listing saved of a tree gives the
// same records as the tree. Without --times the report is the one it always was.
TEST_F(RecordListTest, TimesFurtherApartThanTheToleranceAreTheirOwnKind) {
  const time_t t = 1798184420;  // 2026-12-25T07:40:20Z
  for (const char* side : {"a", "b"}) {
    const std::string root = temp / side;
    WriteFile(root + "/near", "1");
    WriteFile(root + "/far", "1");
    WriteFile(root + "/sized", side[0] == 'a' ? "1" : "22");
    ASSERT_EQ(symlink("near", (root + "/link").c_str()), 0);
    MakeDir(root + "/dir");
  }
  for (const char* name : {"near", "far", "sized", "link", "dir"})
    SetTime(temp / "a/" + name, t);
  SetTime(temp / "b/near", t + 1, 999999999);
  SetTime(temp / "b/far", t + 3);
  SetTime(temp / "b/sized", t - 4);
  SetTime(temp / "b/link", t + 60);
  SetTime(temp / "b/dir", t + 3600);

  const std::string expected = Record({"size", "1", "sized", "sized", "1", "2"}) +
                               Record({"time", "1", "far", "far", "", "", "", "",
                                       "2026-12-25T07:40:20Z", "2026-12-25T07:40:23Z"}) +
                               Record({"time", "1", "link", "link", "", "", "", "",
                                       "2026-12-25T07:40:20Z", "2026-12-25T07:41:20Z"}) +
                               Record({"time", "1", "sized", "sized", "", "", "", "",
                                       "2026-12-25T07:40:20Z", "2026-12-25T07:40:16Z"});
  ASSERT_EQ(Run({"--save-listing", tmp / "b.vtl", temp / "b"}).status, 0);
  for (const std::string format : {"tsv", "json"}) {
    SCOPED_TRACE(format);
    const Outcome list = Run({"--times", "--format", format, temp / "a", temp / "b"});
    EXPECT_EQ(list.status, 1);
    EXPECT_EQ(ReadBack(format, list.out), expected) << list.out;
    EXPECT_NE(list.err.find("vantrel-compare: 0 directories missing, 0 files missing, 1 size "
                            "differs, 3 times differ, 0 entries not read ("),
              std::string::npos)
        << list.err;
    const Outcome listed = Run({"--times", "-q", "--format", format, temp / "a", tmp / "b.vtl"});
    EXPECT_EQ(ReadBack(format, listed.out), expected) << listed.err;
  }

  // The report's section comes after the sizes', the time of each file on its line; with a
  // tolerance of 3 seconds, 3 seconds apart are equal.
  const Outcome plain = Run({"-q", temp / "a", temp / "b"});
  const Outcome timed = Run({"-q", "--times", "--time-tolerance=3", temp / "a", temp / "b"});
  const std::string section = CrLfLines({"", "--------------------  FILE TIME ERRORS", "", "", "",
                                         " 1-        \"   " + UpperCase(temp / "a/link") +
                                             "   \"    modified    2026-12-25T07:40:20Z",
                                         "While      \"   " + UpperCase(temp / "b/link") +
                                             "   \"    modified    2026-12-25T07:41:20Z",
                                         "",
                                         " 2-        \"   " + UpperCase(temp / "a/sized") +
                                             "   \"    modified    2026-12-25T07:40:20Z",
                                         "While      \"   " + UpperCase(temp / "b/sized") +
                                             "   \"    modified    2026-12-25T07:40:16Z",
                                         ""});
  ASSERT_EQ(timed.out.rfind(section, plain.out.size()), plain.out.size()) << timed.out;
  EXPECT_EQ(timed.out.substr(0, plain.out.size()), plain.out);
  EXPECT_EQ(plain.out.find("TIME"), std::string::npos);
  EXPECT_EQ(timed.out.substr(plain.out.size() + section.size()),
            CrLfLines({"", "--------------------  OPTIONS IN FORCE", "", "", "",
                       "   Modification times compared, more than 3 seconds apart reported", ""}));
}

TEST_F(RecordListTest, ARunThatCouldNotCompleteEndsWithTheIncompleteLine) {
  if (!CanRunUnprivileged()) GTEST_SKIP() << "no setpriv to run as an unprivileged user";
  WriteFile(temp / "a/x", "1");
  ASSERT_EQ(chmod((temp / "b").c_str(), 0), 0);
  const std::string root = temp / "b/";
  const std::string expected =
      Record({"unreadable", "2", "", "", "", "", "Permission denied"}) +
      Record({"incomplete", "", "", "", "", "", root + ": Permission denied"});
  for (const std::string format : {"tsv", "json"}) {
    SCOPED_TRACE(format);
    const Outcome list = Run({"--format", format, temp / "a", temp / "b"}, true);
    EXPECT_EQ(list.status, 2);
    EXPECT_EQ(ReadBack(format, list.out), expected) << list.out;
    EXPECT_NE(list.err.find(" 1 entry not read ("), std::string::npos) << list.err;
    EXPECT_NE(list.err.find(" s); the comparison is not complete\n"), std::string::npos)
        << list.err;
  }
  chmod((temp / "b").c_str(), 0755);
}

// Excluding entries gives what comparing the trees without them gives: a name pattern, a
// path pattern, an excluded directory whose counterpart differs, and a pattern that matches
// nothing, from the command line and from a file.
TEST_F(ScriptOutputTest, ExcludedEntriesAreAsIfTheyDidNotExist) {
  WriteFile(temp / "a/keep.txt", "1");
  WriteFile(temp / "b/keep.txt", "22");
  WriteFile(temp / "a/obj.o", "ooo");
  for (const char* side : {"a", "b"}) {
    MakeDir(temp / side + "/src");
    WriteFile(temp / side + "/src/main.c", "main");
    MakeDir(temp / side + "/build");
    MakeDir(temp / side + "/docs");
    MakeDir(temp / side + "/docs/build");
  }
  WriteFile(temp / "a/src/gen.c", "g");
  WriteFile(temp / "b/src/gen.c", "generated");
  WriteFile(temp / "a/build/out.bin", "1234");
  MakeDir(temp / "a/build/deep");
  WriteFile(temp / "b/build/out.bin", "123456789");
  MakeDir(temp / "b/build/extra");
  MakeDir(temp / "a/src/old");
  WriteFile(temp / "b/docs/build/y", "y");
  WriteFile(tmp / "patterns", "# what the build makes\n\n/build/\nnomatch*\n");
  const std::vector<std::string> exclusions = {"--exclude", "*.o", "--exclude=src/gen.c",
                                               "--exclude-from", tmp / "patterns"};

  // The report ends with the options that were in force; before that section it is the
  // report of the trees without the excluded entries.
  const std::string optionsHeading = "\r\n--------------------  OPTIONS IN FORCE\r\n\r\n\r\n\r\n";
  auto withoutOptions = [&](const std::string& report, const std::string& option) {
    const size_t at = report.rfind(optionsHeading);
    EXPECT_NE(at, std::string::npos) << report;
    if (at == std::string::npos) return report;
    EXPECT_EQ(report.substr(at + optionsHeading.size()), "   " + option + "\r\n\r\n");
    return report.substr(0, at);
  };
  const Outcome plain = Run({"-q", temp / "a", temp / "b"});
  const Outcome nothingMatched = Run({"-q", "--exclude", "nomatch*", temp / "a", temp / "b"});
  EXPECT_EQ(withoutOptions(nothingMatched.out, "Left out by the pattern nomatch*: 0 entries"),
            plain.out);
  EXPECT_EQ(nothingMatched.status, plain.status);

  std::vector<Outcome> excluded;
  for (const char* format : {"report", "tsv"}) {
    std::vector<std::string> args = exclusions;
    args.insert(args.end(), {"--format", format, temp / "a", temp / "b"});
    excluded.push_back(Run(args));
  }
  EXPECT_EQ(excluded[0].err.find("vantrel-compare: 1 directory missing, 1 file missing, 1 size "
                                 "differs, 0 entries not read, 5 excluded ("),
            0u)
      << excluded[0].err;

  for (const char* gone : {"a/obj.o", "a/src/gen.c", "b/src/gen.c"}) {
    ASSERT_EQ(unlink((temp / gone).c_str()), 0) << gone;
  }
  ASSERT_EQ(std::system(("rm -r '" + temp / "a/build" + "' '" + temp / "b/build" + "'").c_str()),
            0);
  const Outcome without = Run({"-q", temp / "a", temp / "b"});
  const Outcome withoutTsv = Run({"-q", "--format=tsv", temp / "a", temp / "b"});
  EXPECT_EQ(withoutOptions(excluded[0].out,
                           "Left out by the patterns *.o, src/gen.c, /build/, nomatch*: 5 entries"),
            without.out);
  EXPECT_EQ(excluded[0].status, without.status);
  EXPECT_EQ(excluded[1].out, withoutTsv.out);
  EXPECT_NE(without.out, plain.out);
  EXPECT_EQ(without.status, 1);
}

// --content adds the files of equal sizes whose bytes differ, with their first differing
// byte, after the sizes in the lists, counts them in the summary and makes the status that of
// differences found; without it the same trees are equal. The same on the comparing thread.
TEST_F(RecordListTest, ContentRecordsListTheFirstDifferingByte) {
  WriteFile(temp / "a/same", "bytes");
  WriteFile(temp / "b/same", "bytes");
  WriteFile(temp / "a/caf\xe9", "hello");
  WriteFile(temp / "b/caf\xe9", "hellp");
  WriteFile(temp / "a/size", "1");
  WriteFile(temp / "b/size", "12");
  MakeDir(temp / "a/sub");
  MakeDir(temp / "b/sub");
  WriteFile(temp / "a/sub/Tab\tname", std::string(3 << 20, 'x'));
  WriteFile(temp / "b/sub/tab\tNAME",
            std::string(2 << 20, 'x') + "y" + std::string((1 << 20) - 1, 'x'));
  const std::string expected = Record({"size", "1", "size", "size", "1", "2", ""}) +
                               Record({"content", "1", "caf\xe9", "caf\xe9", "5", "5", "", "5"}) +
                               Record({"content", "1", "sub/Tab\tname", "sub/tab\tNAME", "3145728",
                                       "3145728", "", "2097153"});
  for (const std::string jobs : {"1", "4"}) {
    for (const std::string format : {"tsv", "json"}) {
      SCOPED_TRACE(format + " -j " + jobs);
      const Outcome list =
          Run({"--content", "-j", jobs, "--format", format, temp / "a", temp / "b"});
      EXPECT_EQ(list.status, 1);
      EXPECT_EQ(ReadBack(format, list.out), expected) << list.out;
      EXPECT_EQ(list.err.find("vantrel-compare: 0 directories missing, 0 files missing, 1 size "
                              "differs, 2 contents differ, 0 entries not read ("),
                0u)
          << list.err;
    }
  }
  WriteFile(temp / "b/size", "1");
  const Outcome plain = Run({temp / "a", temp / "b"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out.find("CONTENT"), std::string::npos);
  EXPECT_EQ(plain.err.find("vantrel-compare: 0 directories missing, 0 files missing, 0 sizes "
                           "differ, 0 entries not read ("),
            0u)
      << plain.err;
}

// A listing made without --content holds names and sizes, not digests of contents:
// --content refuses one.
TEST_F(ScriptOutputTest, ContentRefusesAListing) {
  WriteFile(temp / "a/x", "1");
  const Outcome saved = Run({"-q", "--save-listing", tmp / "a.listing", temp / "a"});
  ASSERT_EQ(saved.status, 0) << saved.err;
  const Outcome run = Run({"--content", tmp / "a.listing", temp / "b"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "vantrel-compare: --content: " + tmp / "a.listing" +
                         " is a listing made without --content, which holds no digests of "
                         "contents\n");
  EXPECT_EQ(run.out, "");
}

TEST_F(ScriptOutputTest, MistakesInTheNewOptionsAreOneLineAndTrouble) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--format=xml", "a", "b"}, "unknown format 'xml' (report, tsv or json)"},
      {{"--exclude=", "a", "b"}, "option '--exclude' needs a pattern"},
      {{"--exclude-from", tmp / "none", temp / "a", temp / "b"},
       "cannot read the patterns of " + tmp / "none" + ": No such file or directory"},
      {{"--exclude=!*.o", temp / "a", temp / "b"},
       "--exclude '!*.o': patterns beginning with '!' (re-inclusion) are not supported; write "
       "'\\!' for a name that begins with '!'"},
      {{"--exclude-from", tmp / "reincluding", temp / "a", temp / "b"},
       tmp / "reincluding" +
           ":2: patterns beginning with '!' (re-inclusion) are not supported; write '\\!' for "
           "a name that begins with '!'"},
  };
  WriteFile(tmp / "reincluding", "*.o\n!keep.o\n");
  for (const Case& c : cases) {
    const Outcome run = Run(c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "vantrel-compare: " + c.message);
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace vantrel::test
