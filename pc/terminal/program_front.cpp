#include "pc/terminal/program_front.h"

#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "pc/runtime.h"
#include "pc/terminal/backend.h"
#include "pc/terminal/shown_name.h"
#include "pc/version.h"

namespace pc {
namespace {

std::string Usage(const ProgramFront& front) {
  std::string usage = std::string("usage: ") + front.name + " [-h | -V]";
  if (front.value_option != nullptr) {
    usage += front.value_repeats ? std::string(" [--") + front.value_option + " " + front.value_name + "]..."
                                 : std::string(" [--") + front.value_option + "=" + front.value_name + "]";
  }
  if (front.operand != nullptr) usage += std::string(" [") + front.operand + "]";
  return usage + "\n";
}

// Ends the process as the signal that ended the program would have, once the
// terminal is back as it was, so that the shell sees what happened.
void EndBySignal(int signal_number) {
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal_number);
}

// The option getopt found unknown in argument `arg`: a long one as written,
// a short one by its letter (in a cluster such as -xy getopt has not moved
// on from the argument, so the letter is all that names it).
std::string UnknownOption(const char* arg) {
  if (arg[0] == '-' && arg[1] == '-') return arg;
  return std::string("-") + static_cast<char>(optopt);
}

}  // namespace

int RunOnTerminal(int argc, char** argv, const ProgramFront& front, void (*main_sequence)()) {
  const option kOptions[] = {
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {front.value_option, required_argument, nullptr, 'o'},  // a null name ends the list here
      {nullptr, 0, nullptr, 0},
  };
  std::setlocale(LC_CTYPE, "");  // only the character set matters here
  opterr = 0;  // the usage says what is wrong, once
  char asked = 0;
  int choice;
  std::vector<char*> values;
  for (int at = optind; (choice = getopt_long(argc, argv, "+:hV", kOptions, nullptr)) != -1; at = optind) {
    if (choice == 'o') {
      values.push_back(optarg);
      continue;
    }
    if (choice == ':') {
      std::fprintf(stderr, "%s: option '%s' needs a value\n%s", front.name, ShownName(argv[optind - 1]).c_str(),
                   Usage(front).c_str());
      return 2;
    }
    if (choice == '?') {
      std::fprintf(stderr, "%s: unknown option '%s'\n%s", front.name, ShownName(UnknownOption(argv[at])).c_str(),
                   Usage(front).c_str());
      return 2;
    }
    if (asked == 0) asked = static_cast<char>(choice);
  }
  const int operands = argc - optind;
  if (operands > (front.operand != nullptr && asked == 0 ? 1 : 0)) {
    std::fprintf(stderr, "%s: unexpected argument '%s'\n%s", front.name, ShownName(argv[argc - 1]).c_str(),
                 Usage(front).c_str());
    return 2;
  }
  if (asked == 'h') {
    std::printf("%s\n%s%s", front.summary, Usage(front).c_str(), front.help);
    return 0;
  }
  if (asked == 'V') {
    std::printf("%s %s\n", front.name, kVersion);
    return 0;
  }

  if (front.take_values != nullptr) {
    if (int code = front.take_values(values.data(), static_cast<int>(values.size()))) return code;
  }
  if (operands == 1 && front.take_operand != nullptr) {
    if (int code = front.take_operand(argv[optind])) return code;
  }
  if (front.before_terminal != nullptr) {
    if (int code = front.before_terminal()) return code;
  }
  if (front.without_terminal != nullptr && !isatty(STDOUT_FILENO)) return front.without_terminal();
  std::string problem = TerminalBackend::CheckTerminal();
  if (!problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", front.name, problem.c_str());
    return 1;
  }

  int code;
  try {
    TerminalBackend backend;
    code = RunProgram(backend, main_sequence);
    backend.Close();
  } catch (const std::exception& e) {
    // The terminal could not be taken after all (no descriptors left for
    // the signal pipe, say); whatever was taken has been given back by now.
    std::fprintf(stderr, "%s: %s\n", front.name, e.what());
    return 1;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  if (int signal_number = TerminatingSignal()) EndBySignal(signal_number);
  return code;
}

}  // namespace pc
