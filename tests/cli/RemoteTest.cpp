// vantrel-compare with a tree on another machine: the host:PATH and ssh:// operands, the ssh
// client started for them, and what a connection that fails does to the run. The far side is
// a stand-in ssh that runs the command line with this machine's shell, and a throwaway sshd on
// 127.0.0.1 where one can be started.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "RemoteTree.h"
#include "TestSupport.h"
#include "ToolRun.h"

namespace vantrel::test {
namespace {

TEST(RemoteOperandTest, AColonBeforeTheFirstSlashNamesAHost) {
  struct Case {
    const char* operand;
    bool remote;
    const char* destination;
    const char* host;
    const char* port;
    const char* path;
  };
  const Case cases[] = {
      {"backup:/srv/backup", true, "backup", "backup", "", "/srv/backup"},
      {"me@nas.local:data/photos", true, "me@nas.local", "nas.local", "", "data/photos"},
      {"nas:", true, "nas", "nas", "", "."},
      {"nas:~/data", true, "nas", "nas", "", "data"},
      {"nas:-odd name", true, "nas", "nas", "", "-odd name"},
      {"ssh://me@nas:2222/srv/b", true, "me@nas", "nas", "2222", "/srv/b"},
      {"ssh://nas", true, "nas", "nas", "", "."},
      {"./nas:data", false, "", "", "", ""},
      {"/srv/a:b", false, "", "", "", ""},
      {"dir/a:b", false, "", "", "", ""},
      {":data", false, "", "", "", ""},
      {"plain", false, "", "", "", ""},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<RemoteOperand> remote = ParseRemoteOperand(c.operand, error);
    EXPECT_EQ(error, "") << c.operand;
    ASSERT_EQ(remote.has_value(), c.remote) << c.operand;
    if (!remote) continue;
    EXPECT_EQ(remote->Destination, c.destination) << c.operand;
    EXPECT_EQ(remote->Host, c.host) << c.operand;
    EXPECT_EQ(remote->Port, c.port) << c.operand;
    EXPECT_EQ(remote->Path, c.path) << c.operand;
  }
  // Refused: ssh would take these for options, or they name no host or port.
  for (const char* refused :
       {"-oProxyCommand=touch x:y", "me@-oProxyCommand=x:y", "@:y", "ssh://-oProxyCommand=x/y",
        "ssh://nas:0/y", "ssh://nas:22x/y", "ssh://nas:/y"}) {
    std::string error;
    EXPECT_FALSE(ParseRemoteOperand(refused, error).has_value()) << refused;
    EXPECT_NE(error, "") << refused;
  }
}

TEST(RemoteOperandTest, TheFarSidesCommandLineIsOneQuotedArgumentAfterTheHost) {
  std::string error;
  const RemoteOperand remote = *ParseRemoteOperand("ssh://me@nas:2222/it's a \"tree\"", error);
  const std::vector<std::string> expected = {
      "-T", "-p",     "2222",
      "--", "me@nas", "'/opt/v c' --save-listing - '--exclude=*.o' -- '/it'\\''s a \"tree\"'"};
  EXPECT_EQ(SshArguments(remote, "/opt/v c", {"--exclude=*.o"}), expected);
}

// Names that do not compress, so that a listing holds more than one block of its stream.
void MakeWideTree(const std::string& root, int dirs, int files) {
  std::mt19937_64 random(1);
  MakeDir(root);
  for (int d = 0; d < dirs; ++d) {
    const std::string dir = root + "/dir" + std::to_string(d);
    MakeDir(dir);
    for (int f = 0; f < files; ++f) {
      char name[40];
      std::snprintf(name, sizeof name, "%016llx%016llx", static_cast<unsigned long long>(random()),
                    static_cast<unsigned long long>(random()));
      WriteFile(dir + "/" + name, "");
    }
  }
}

class RemoteTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    MakeChangedPair();
    // ssh as vantrel-compare uses it: options up to "--", the destination, and the command
    // line, which this machine's shell runs as the far side's would. FAKE_SSH_CUT passes
    // that many bytes of the listing on and then ends as a lost connection does;
    // FAKE_SSH_HANG names a file for the client's process id, and the client then waits.
    ssh = temp / "fake-ssh";
    WriteFile(ssh,
              "#!/bin/sh\n"
              "printf '%s\\n' \"$@\" > \"$0.args\"\n"
              "while [ \"$1\" != -- ]; do shift; done\n"
              "shift; shift\n"
              "if [ -n \"$FAKE_SSH_CUT\" ]; then\n"
              "  sh -c \"$1\" | head -c \"$FAKE_SSH_CUT\"; exit 255\n"
              "fi\n"
              "if [ -n \"$FAKE_SSH_HANG\" ]; then echo $$ > \"$FAKE_SSH_HANG\"; exec sleep 60; fi\n"
              "exec sh -c \"$1\"\n");
    chmod(ssh.c_str(), 0755);
  }

  // vantrel-compare run in temp, reaching remote trees through the stand-in ssh, and
  // finding itself on the far side by --remote-command.
  Launch Remote(std::vector<std::string> args, std::vector<std::string> environment = {}) const {
    args.insert(args.begin(), {"--remote-command", VANTREL_COMPARE});
    Launch launch = Tool(std::move(args));
    launch.cwd = temp.Path();
    launch.environment = std::move(environment);
    launch.environment.push_back("VANTREL_SSH=" + ssh);
    return launch;
  }

  std::string ssh;
};

// The same records, status and summary as comparing the two trees here, whichever side is
// remote and whatever options decide what a scan reads.
TEST_F(RemoteTest, ARemoteTreeComparesAsTheTreeDoes) {
  const std::vector<std::vector<std::string>> optionSets = {
      {}, {"--follow-links"}, {"--exclude", "*.o"}, {"--exclude", "docs/"}};
  for (const auto& options : optionSets) {
    for (int remoteSide = 0; remoteSide < 2; ++remoteSide) {
      std::vector<std::string> args = options;
      args.insert(args.end(), {"-q", "--format=tsv", temp / "a", temp / "b"});
      const Outcome direct = RunTool(Remote(args));
      std::string& operand = args[args.size() - 2 + remoteSide];
      operand = "far:" + operand;
      const Outcome remote = RunTool(Remote(args));
      EXPECT_EQ(remote.status, 1) << remote.err;
      EXPECT_EQ(remote.err, direct.err);
      EXPECT_EQ(remote.out, direct.out) << options.size() << " side " << remoteSide;
    }
  }
  // The far side is told the options, so that it lists what this side compares.
  const std::string args = ReadFile(ssh + ".args");
  EXPECT_NE(args.find("'--exclude=docs/'"), std::string::npos) << args;

  // What the far side's patterns left out is counted as the trees' own count it.
  auto summary = [](const std::string& err) { return err.substr(0, err.rfind(" (")); };
  const Outcome trees = RunTool(Remote({"--exclude", "*.o", "--format=tsv", temp / "a", "b"}));
  const Outcome far =
      RunTool(Remote({"--exclude", "*.o", "--format=tsv", "far:" + temp / "a", "b"}));
  EXPECT_NE(trees.err.find(", 2 excluded ("), std::string::npos) << trees.err;
  EXPECT_EQ(summary(far.err), summary(trees.err));

  const Outcome same = RunTool(Remote({"-q", "far:" + temp / "a", temp / "a"}));
  EXPECT_EQ(same.status, 0) << same.err;
}

// With --content the far side hashes its files and sends their digests: the content records
// of the trees compared here, without the byte where they differ. A far side that sends no
// digests is trouble, never a comparison of sizes alone.
TEST_F(RemoteTest, ContentsAreHashedOnTheFarSide) {
  WriteFile(temp / "b/docs/old/x.o", "OBJECT");
  const Outcome direct = RunTool(Remote({"-q", "--content", "--format=json", "a", "b"}));
  EXPECT_EQ(direct.status, 1) << direct.err;
  const std::string record =
      "{\"kind\":\"content\",\"side\":1,\"path\":\"docs/old/x.o\","
      "\"path2\":\"docs/old/x.o\",\"size1\":6,\"size2\":6";
  ASSERT_NE(direct.out.find(record + ",\"offset\":1}"), std::string::npos) << direct.out;
  std::string expected = direct.out;
  expected.replace(expected.find(record) + record.size(), 11, "");
  const Outcome remote = RunTool(Remote({"-q", "--content", "--format=json", "far:a", "b"}));
  EXPECT_EQ(remote.status, 1) << remote.err;
  EXPECT_EQ(remote.out, expected);
  EXPECT_NE(ReadFile(ssh + ".args").find("'--content'"), std::string::npos);

  const std::string older = temp / "older-far-side";
  WriteFile(older,
            std::string("#!/bin/sh\n"
                        "n=$#\n"
                        "for a in \"$@\"; do [ \"$a\" = --content ] || set -- \"$@\" \"$a\"; done\n"
                        "shift $n\n"
                        "exec ") +
                VANTREL_COMPARE + " \"$@\"\n");
  chmod(older.c_str(), 0755);
  Launch launch = Remote({"-q", "--content", "far:a", "b"});
  *(std::find(launch.args.begin(), launch.args.end(), "--remote-command") + 1) = older;
  const Outcome refused = RunTool(launch);
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("far:a: the program on the far side sent no digests"),
            std::string::npos)
      << refused.err;
}

// The path reaches the far side's program as one argument, whatever it holds; what the far
// side says on its standard error comes prefixed by the host.
TEST_F(RemoteTest, ThePathIsQuotedForTheFarSidesShell) {
  const std::string odd = "-it's a \"tree\" $HOME `x`";
  ASSERT_EQ(rename((temp / "a").c_str(), (temp / odd).c_str()), 0);
  const Outcome direct = RunTool(Remote({"-q", "--format=tsv", "./" + odd, "b"}));
  EXPECT_EQ(direct.status, 1) << direct.err;
  const Outcome remote = RunTool(Remote({"-q", "--format=tsv", "far:" + odd, "b"}));
  EXPECT_EQ(remote.status, 1) << remote.err;
  EXPECT_EQ(remote.out, direct.out);

  const Outcome missing = RunTool(Remote({"-q", "far:" + odd + "/none", "b"}));
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err.rfind("vantrel-compare: far: ", 0), 0) << missing.err;
  EXPECT_NE(missing.err.find("No such file or directory\n"), std::string::npos) << missing.err;
}

// Refused before ssh is started: a host ssh would read as an option.
TEST_F(RemoteTest, RefusedBeforeSshIsStarted) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"-q", "--", "-oProxyCommand=touch x:a", "b"}, "a host beginning with '-' is refused"},
  };
  for (const auto& [args, said] : cases) {
    const Outcome refused = RunTool(Remote(args));
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find(said), std::string::npos) << refused.err;
    struct stat st;
    EXPECT_NE(stat((ssh + ".args").c_str(), &st), 0) << said;
  }
}

// Each failure is said once with its cause and ends with status 2, never as a complete run.
TEST_F(RemoteTest, AConnectionThatFailsIsNeverACompleteRun) {
  // The program missing there: the far side's shell ends with 127.
  Launch missing = Remote({"-q", "far:a", "b"});
  missing.args[1] = temp / "not-installed";
  const Outcome notThere = RunTool(missing);
  EXPECT_EQ(notThere.status, 2);
  EXPECT_EQ(notThere.out, "");
  EXPECT_NE(notThere.err.find("far: the program that lists the tree was not found there"),
            std::string::npos)
      << notThere.err;

  // ssh itself missing.
  Launch noSsh = Remote({"-q", "far:a", "b"}, {"VANTREL_SSH=" + temp / "no-ssh"});
  noSsh.environment.pop_back();
  const Outcome noClient = RunTool(noSsh);
  EXPECT_EQ(noClient.status, 2);
  EXPECT_NE(noClient.err.find("cannot run"), std::string::npos) << noClient.err;

  // A connection dropped mid-stream, and one whose client fails after the whole listing
  // came: the report says the comparison is not complete.
  MakeWideTree(temp / "wide", 60, 400);
  const Outcome whole = RunTool(Remote({"--save-listing", "-", "wide"}));
  ASSERT_EQ(whole.status, 0);
  for (size_t cut : {whole.out.size() / 2, whole.out.size() + 1}) {
    const Outcome lost =
        RunTool(Remote({"--format=tsv", "b", "far:wide"}, {"FAKE_SSH_CUT=" + std::to_string(cut)}));
    EXPECT_EQ(lost.status, 2) << cut;
    EXPECT_NE(lost.out.find("\nincomplete\t"), std::string::npos) << cut << lost.out;
    EXPECT_NE(lost.err.find("far: the connection failed or was lost"), std::string::npos)
        << lost.err;
    EXPECT_NE(lost.err.find("the comparison is not complete\n"), std::string::npos) << lost.err;
  }
}

bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t paren = line.rfind(')');
  return paren != std::string::npos && line.size() > paren + 2 && line[paren + 2] == 'Z';
}

// A client that never sends anything is killed when the run ends by a signal.
// A program started with SIGCHLD ignored, as some launchers leave it, still learns how the
// client ended: a whole listing is a complete run, and a failed connection still fails.
TEST_F(RemoteTest, TheClientIsWaitedForWhenSigchldWasIgnored) {
  auto ignoring = [](Launch launch) {
    launch.args.insert(launch.args.begin(),
                       {"-c", "trap '' CHLD; exec \"$0\" \"$@\"", VANTREL_COMPARE});
    launch.program = "/bin/bash";  // dash leaves SIGCHLD at its default
    return RunTool(launch);
  };
  const Outcome same = ignoring(Remote({"-q", "far:" + temp / "a", temp / "a"}));
  EXPECT_EQ(same.status, 0) << same.err;
  const Outcome cut =
      ignoring(Remote({"-q", "far:" + temp / "a", temp / "a"}, {"FAKE_SSH_CUT=100"}));
  EXPECT_EQ(cut.status, 2) << cut.err;
  EXPECT_NE(cut.err.find("the connection failed or was lost"), std::string::npos) << cut.err;
}

TEST_F(RemoteTest, TheClientIsKilledWhenTheRunEndsBySignal) {
  const std::string pidFile = temp / "client.pid";
  const pid_t run =
      Start(Remote({"-q", "far:a", "b"}, {"FAKE_SSH_HANG=" + pidFile}), kClosed, kClosed);
  pid_t client = 0;
  for (int i = 0; i < 1000 && client == 0; ++i) {
    std::ifstream in(pidFile);
    if (!(in >> client)) client = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GT(client, 0);
  kill(run, SIGTERM);
  EXPECT_EQ(Finish(run), 128 + SIGTERM);
  bool ended = false;
  for (int i = 0; i < 500 && !ended; ++i) {
    ended = Ended(client);
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(ended);
  if (!ended) kill(client, SIGKILL);
}

// A throwaway sshd on 127.0.0.1, with its own host key and a key made for the client, stopped
// by its process id at the end. The client is the real ssh, told through a wrapper where the
// key and the server are.
class SshdTest : public RemoteTest {
 protected:
  void SetUp() override {
    RemoteTest::SetUp();
    if (access("/usr/sbin/sshd", X_OK) != 0 || access("/usr/bin/ssh", X_OK) != 0) {
      GTEST_SKIP() << "openssh-server and openssh-client are needed (scripts/setup)";
    }
    // The server's directory for its unprivileged part, made at boot where sshd is a
    // service.
    if (geteuid() == 0) mkdir("/run/sshd", 0755);
    const std::string keys = temp / "keys";
    MakeDir(keys);
    for (const char* key : {"host", "client"}) {
      Launch keygen;
      keygen.args = {"-q", "-t", "ed25519", "-N", "", "-f", keys + "/" + key};
      keygen.program = "/usr/bin/ssh-keygen";
      const Outcome made = RunTool(keygen);
      ASSERT_EQ(made.status, 0) << made.err;
    }
    WriteFile(keys + "/authorized", ReadFile(keys + "/client.pub"));
    const int port = FreePort();
    if (port < 0) GTEST_SKIP() << "no loopback interface to listen on";
    WriteFile(temp / "sshd_config",
              "ListenAddress 127.0.0.1\nPort " + std::to_string(port) + "\nHostKey " + keys +
                  "/host\nAuthorizedKeysFile " + keys + "/authorized\nStrictModes no\nUsePAM no\n" +
                  "PidFile none\nPasswordAuthentication no\n" +
                  "KbdInteractiveAuthentication no\n" + "PermitRootLogin prohibit-password\n");
    Launch server;
    server.args = {"-D", "-e", "-f", temp / "sshd_config"};
    server.program = "/usr/sbin/sshd";
    logFd = open((temp / "sshd.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    sshd = Start(server, logFd, logFd);
    if (!Listening(port))
      GTEST_SKIP() << "sshd cannot be reached on 127.0.0.1; its log: "
                   << ReadFile(temp / "sshd.log");
    WriteFile(temp / "ssh_config", "Host *\n  Port " + std::to_string(port) + "\n  IdentityFile " +
                                       keys +
                                       "/client\n  IdentitiesOnly yes\n"
                                       "  StrictHostKeyChecking no\n  UserKnownHostsFile " +
                                       keys +
                                       "/known\n  BatchMode yes\n  LogLevel ERROR\n"
                                       "  ConnectTimeout 10\n");
    ssh = temp / "ssh";
    WriteFile(ssh,
              "#!/bin/sh\nexec timeout 60 /usr/bin/ssh -F '" + temp / "ssh_config" + "' \"$@\"\n");
    chmod(ssh.c_str(), 0755);
  }

  void TearDown() override {
    if (sshd > 0) {
      kill(sshd, SIGTERM);
      Finish(sshd);
    }
    if (logFd >= 0) close(logFd);
  }

  static int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port = ntohs(address.sin_port);
    }
    close(s);
    return port;
  }

  bool Listening(int port) const {
    for (int i = 0; i < 500; ++i) {
      int status;
      if (waitpid(sshd, &status, WNOHANG) == sshd) return false;
      const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const bool up = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      close(s);
      if (up) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  pid_t sshd = -1;
  int logFd = -1;
};

TEST_F(SshdTest, ATreeOverSsh) {
  // Paths on the far side are absolute here: a relative one would be in the home there.
  const std::string odd = temp / "it's a \"tree\" $HOME";
  ASSERT_EQ(rename((temp / "a").c_str(), odd.c_str()), 0);
  const Outcome direct = RunTool(Remote({"-q", "--format=tsv", odd, "b"}));
  EXPECT_EQ(direct.status, 1);
  const Outcome remote = RunTool(Remote({"-q", "--format=tsv", "127.0.0.1:" + odd, "b"}));
  EXPECT_EQ(remote.status, 1) << remote.err;
  EXPECT_EQ(remote.err, "");
  EXPECT_EQ(remote.out, direct.out);
  const Outcome url = RunTool(Remote({"-q", "--format=tsv", "b", "ssh://127.0.0.1" + odd}));
  EXPECT_EQ(url.status, 1) << url.err;

  Launch missing = Remote({"-q", "127.0.0.1:" + odd, "b"});
  missing.args[1] = temp / "not-installed";
  const Outcome notThere = RunTool(missing);
  EXPECT_EQ(notThere.status, 2);
  EXPECT_EQ(notThere.out, "");
  EXPECT_NE(notThere.err.find("127.0.0.1: the program that lists the tree was not found there"),
            std::string::npos)
      << notThere.err;

  // The far side's server killed mid-stream: the program there ends its own connection.
  MakeWideTree(temp / "wide", 60, 400);
  const std::string dropper = temp / "dropper";
  WriteFile(dropper, std::string("#!/bin/sh\n'") + VANTREL_COMPARE +
                         "' \"$@\" | head -c 100000\nkill -9 $PPID\n");
  chmod(dropper.c_str(), 0755);
  Launch drop = Remote({"--format=tsv", "b", "127.0.0.1:" + temp / "wide"});
  drop.args[1] = dropper;
  const Outcome lost = RunTool(drop);
  EXPECT_EQ(lost.status, 2);
  EXPECT_NE(lost.out.find("\nincomplete\t"), std::string::npos) << lost.out;
  EXPECT_NE(lost.err.find("the comparison is not complete\n"), std::string::npos) << lost.err;

  // A relative path that begins with "-", taken where the far side's program starts (the
  // home there; here temp, which a stand-in changes to first): a path, never an option.
  const std::string dashed = "-it's a \"tree\"";
  ASSERT_EQ(rename(odd.c_str(), (temp / dashed).c_str()), 0);
  const std::string inTemp = temp / "in-temp";
  WriteFile(inTemp,
            "#!/bin/sh\ncd '" + temp.Path() + "' && exec '" + VANTREL_COMPARE + "' \"$@\"\n");
  chmod(inTemp.c_str(), 0755);
  Launch relative = Remote({"-q", "--format=tsv", "127.0.0.1:" + dashed, "b"});
  relative.args[1] = inTemp;
  const Outcome fromHome = RunTool(relative);
  EXPECT_EQ(fromHome.status, 1) << fromHome.err;
  EXPECT_EQ(fromHome.out, direct.out);
}

}  // namespace
}  // namespace vantrel::test
