// Signals while the terminal backend holds the terminal: which handlers are
// installed, and what is left as the program found it.
#include "pc/terminal/signals.h"

#include <signal.h>

#include <gtest/gtest.h>

namespace {

void (*HandlerOf(int signal_number))(int) {
  struct sigaction current;
  sigaction(signal_number, nullptr, &current);
  return current.sa_handler;
}

// Started under nohup or as a script's background job, the program finds
// some signals ignored; they stay so (SIGQUIT would otherwise restore the
// terminal and leave the program running in cooked mode). The others get
// handlers, and everything is as it was after uninstalling.
TEST(SignalHandlers, ASignalIgnoredAtStartStaysIgnored) {
  const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
  struct sigaction saved[5];
  for (int i = 0; i < 5; ++i) sigaction(kSignals[i], nullptr, &saved[i]);

  signal(SIGQUIT, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  ASSERT_TRUE(pc::terminal::InstallSignalHandlers());
  EXPECT_EQ(HandlerOf(SIGQUIT), SIG_IGN);
  EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
  EXPECT_NE(HandlerOf(SIGTERM), SIG_DFL);
  EXPECT_NE(HandlerOf(SIGINT), SIG_DFL);
  raise(SIGQUIT);  // ignored: nothing happens, nothing is noted
  pc::terminal::UninstallSignalHandlers();
  EXPECT_EQ(HandlerOf(SIGQUIT), SIG_IGN);
  EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
  EXPECT_EQ(HandlerOf(SIGTERM), SIG_DFL);
  EXPECT_EQ(HandlerOf(SIGINT), SIG_DFL);

  for (int i = 0; i < 5; ++i) sigaction(kSignals[i], &saved[i], nullptr);
}

}  // namespace
