// Headless commands over the same core as the workbench.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Process.h"

namespace {

struct TCommand {
  const char* name;
  const char* usage;
  const char* summary;
  int (*run)(const std::vector<std::string>& args);
};

int RunVersion(const std::vector<std::string>&) {
  std::printf("morvane-cli %s\n", MORVANE_VERSION);
  return 0;
}

const TCommand kCommands[] = {
    {"version", "version", "print the program's version", RunVersion},
};

void PrintHelp(std::FILE* out) {
  std::fprintf(out,
               "Usage: morvane-cli <command> [arguments]\n"
               "\n"
               "Morvane's headless commands: the core of the DB2 workbench without windows.\n"
               "\n"
               "Commands:\n");
  for (const auto& c : kCommands) std::fprintf(out, "  %-40s %s\n", c.usage, c.summary);
  std::fprintf(out, "  %-40s %s\n", "help", "show this text");
}

}  // namespace

int main(int argc, char** argv) {
  morvane::InitProcessLocale();
  if (argc < 2) {
    PrintHelp(stderr);
    return 2;
  }
  const std::string_view command = argv[1];
  if (command == "help" || command == "--help" || command == "-h") {
    PrintHelp(stdout);
    return 0;
  }
  if (command == "--version") return RunVersion({});
  std::vector<std::string> args(argv + 2, argv + argc);
  for (const auto& c : kCommands)
    if (command == c.name) return c.run(args);
  std::fprintf(stderr, "morvane-cli: unknown command '%s'\n\n", argv[1]);
  PrintHelp(stderr);
  return 2;
}
