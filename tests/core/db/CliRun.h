// Runs the built morvane-cli with an argument vector and captures what it writes.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/db/OdbcTestSupport.h"
#include "support/TestEnv.h"

namespace morvane::test {

// exitCode stays -1 when the process could not be spawned.
struct TCliResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::filesystem::path CliPath() { return TestBinaryDir() / "bin" / "morvane-cli"; }

// The child's stdout and stderr go to new files in a temporary directory; O_EXCL makes each open
// fail if the file already exists. Both files are read only after waitpid returns.
inline TCliResult RunCli(const std::vector<std::string>& args) {
  CTempDir dir;
  const std::string outFile = (dir.Path() / "out").string(), errFile = (dir.Path() / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  const std::string program = CliPath().string();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  TCliResult result;
  pid_t pid = 0;
  // environ is passed on so the child inherits the caller's environment, including variables the
  // tests set.
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal reports 128 plus the signal number, so SIGSEGV (11) gives 139.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  auto slurp = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  result.out = slurp(outFile);
  result.err = slurp(errFile);
  return result;
}

}  // namespace morvane::test
