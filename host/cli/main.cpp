// gaugehost: the panel host on the command line.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "host/cli/commands.h"
#include "host/core/paths.h"
#include "host/core/text_file.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

const char* about = "The vk4 panel host: loads gauge modules and shows, clicks and checks them.";

const char* footer =
    "MODULE is a file path or a gauge name; a name is looked up as NAME"
#if defined(_WIN32)
    ".gau"
#else
    ".so"
#endif
    " in the\n"
    "--module-path folders, then GAUGEHOST_MODULE_PATH, then the build beside this program.\n"
    "Run 'gaugehost COMMAND --help' for a command's options. Exit status: 0 done,\n"
    "1 failed, 2 a mistake on the command line, 3 a module crashed the host (named on\n"
    "standard error, with the call and the signal).";

// The name of the subcommand the arguments chose, for messages ("" before one is known).
// The command chosen, down to its own subcommand ("feed record"), and its parser.
const CLI::App* chosen_app(const CLI::App& program) {
  const CLI::App* app = &program;
  while (!app->get_subcommands().empty()) app = app->get_subcommands().front();
  return app;
}
std::string chosen(const CLI::App& program) {
  std::string name;
  for (const CLI::App* app = &program; !app->get_subcommands().empty();) {
    app = app->get_subcommands().front();
    name += (name.empty() ? "" : " ") + app->get_name();
  }
  return name;
}

// The help of the program, or of the subcommand chosen, ending with a newline.
void print_help(const CLI::App& program, FILE* to) {
  std::string text = program.help();
  if (!text.empty() && text.back() != '\n') text += '\n';
  std::fputs(text.c_str(), to);
}

#if defined(_WIN32)
// Started from Explorer (a double-click), not from a command prompt: the console is the
// program's own, and goes when it ends.
bool double_clicked() {
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}
#endif

int run(int argc, char** raw_argv);

}  // namespace

int main(int argc, char** raw_argv) {
#if defined(_WIN32)
  // What the host prints is UTF-8 (file names in any language): the console shows it so.
  SetConsoleOutputCP(CP_UTF8);
  // A double-click serves the panel beside the program and opens it in the browser; an
  // error stays on the screen until it is read.
  if (argc == 1 && double_clicked()) {
    char serve[] = "serve", open[] = "--open";
    char* args[] = {raw_argv[0], serve, open, nullptr};
    const int status = run(3, args);
    if (status != 0) {
      std::fputs("\nPress Enter to close this window.", stderr);
      std::getchar();
    }
    return status;
  }
#endif
  return run(argc, raw_argv);
}

namespace {

int run(int argc, char** raw_argv) {
  // UTF-8 arguments on every system (a file name in any language, on Windows too).
  const std::vector<std::string> arguments = host::program_arguments(argc, raw_argv);
  std::vector<const char*> argv;
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  CLI::App program(about, "gaugehost");
  program.footer(footer);
  program.require_subcommand(1);
  // "/work/x.gau" is a module under Wine, not a Windows-style option (the subcommands take it).
  program.allow_windows_style_options(false);
  program.formatter(std::make_shared<cli::HelpFormatter>());  // the subcommands take it too
  std::vector<cli::Command> commands = {cli::add_feed(program),   cli::add_info(program),
                                        cli::add_render(program), cli::add_run(program),
                                        cli::add_serve(program),  cli::add_sheet(program),
                                        cli::add_vars(program),   cli::add_validate(program)};
  if (argc == 1) {
    print_help(program, stderr);
    return 2;
  }
  const std::string first = argv[1];
  if (first == "help") {
    print_help(program, stdout);
    return 0;
  }
  if (first[0] == '-' && first != "-h" && first != "--help") {
    std::fprintf(stderr, "gaugehost: unknown option %s (see gaugehost --help)\n",
                 host::printable(first).c_str());
    return 2;
  }
  if (first[0] != '-' && std::none_of(commands.begin(), commands.end(),
                                      [&](const auto& c) { return c.app->get_name() == first; })) {
    std::fprintf(stderr, "gaugehost: unknown command %s (see gaugehost --help)\n",
                 host::printable(first).c_str());
    return 2;
  }
  try {
    program.parse(argc, argv.data());
  } catch (const CLI::ExtrasError&) {
    // What is left over: an option the command does not have, or one operand too many.
    const std::string command = chosen(program);
    const CLI::App* app = chosen_app(program);
    const auto rest = app->remaining();
    const std::string extra = rest.empty() ? "" : rest.front();
    std::fprintf(stderr, "gaugehost: %s: %s %s (see gaugehost %s --help)\n", command.c_str(),
                 !extra.empty() && extra[0] == '-' ? "unknown option" : "one operand too many:",
                 extra.c_str(), command.c_str());
    return 2;
  } catch (const CLI::CallForHelp&) {
    print_help(program, stdout);
    return 0;
  } catch (const CLI::ParseError& e) {
    const std::string command = chosen(program);
    std::fprintf(stderr, "gaugehost: %s%s (see gaugehost %s--help)\n",
                 command.empty() ? "" : (command + ": ").c_str(), e.what(),
                 command.empty() ? "" : (command + " ").c_str());
    return 2;
  }
  try {
    for (const cli::Command& c : commands)
      if (c.app->parsed()) {
        const int status = c.run();
        // What the command printed must have reached its destination.
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
          throw std::runtime_error(std::string("cannot write the standard output: ") +
                                   std::strerror(errno));
        return status;
      }
    return 2;  // require_subcommand(1) leaves no other way here
  } catch (const cli::UsageError& e) {
    std::fprintf(stderr, "gaugehost: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gaugehost: %s\n", e.what());
    return 1;
  }
}

}  // namespace
