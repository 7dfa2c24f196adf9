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
#include "pc/version.h"

namespace pc {
namespace {

std::string Usage(const ProgramFront& front) {
  std::string usage = std::string("usage: ") + front.name + " [-h | -V]";
  if (front.value_option != nullptr) usage += std::string(" [--") + front.value_option + "=" + front.value_name + "]";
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

}  // namespace

int RunOnTerminal(int argc, char** argv, const ProgramFront& front, void (*main_sequence)()) {
  constexpr int kValueOption = 0x100;  // no short form
  std::vector<option> options = {
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
  };
  if (front.value_option != nullptr) options.push_back({front.value_option, required_argument, nullptr, kValueOption});
  options.push_back({nullptr, 0, nullptr, 0});
  opterr = 0;  // the usage says what is wrong, once
  char asked = 0;
  const char* value = nullptr;
  int choice;
  while ((choice = getopt_long(argc, argv, "+hV", options.data(), nullptr)) != -1) {
    if (choice == '?') {
      std::fprintf(stderr, "%s: %s '%s'\n%s", front.name,
                   optopt == kValueOption ? "a value is needed after" : "unknown option", argv[optind - 1],
                   Usage(front).c_str());
      return 2;
    }
    if (choice == kValueOption) {
      value = optarg;
    } else if (asked == 0) {
      asked = static_cast<char>(choice);
    }
  }
  const int operands = argc - optind;
  if (operands > (front.operand != nullptr && asked == 0 ? 1 : 0)) {
    std::fprintf(stderr, "%s: unexpected argument '%s'\n%s", front.name, argv[argc - 1],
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

  std::setlocale(LC_CTYPE, "");  // only the character set matters here
  if (value != nullptr && front.take_value != nullptr) {
    if (int code = front.take_value(value)) return code;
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
