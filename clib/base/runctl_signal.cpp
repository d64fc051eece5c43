// The process-wide interrupt flag. Ctrl-C (SIGINT) or Ctrl-\ (SIGQUIT) sets
// it; the progress check of every running solve reads it and turns it into a
// user interrupt, clearing it by installing the handler afresh.
#include <csignal>

#include <signal.h>

#include "runctl.h"

namespace {

volatile std::sig_atomic_t g_interrupt = 0;

void install_for(int signo) {
  struct sigaction sa {};
  sa.sa_handler = runctl_on_interrupt;
  sigemptyset(&sa.sa_mask);
  // No SA_RESETHAND: the handler stays installed for the next interrupt.
  // SA_RESTART: an interrupted read or write of the caller resumes.
  sa.sa_flags = SA_RESTART;
  sigaction(signo, &sa, nullptr);
}

}  // namespace

int runctl_interrupt_flag() { return g_interrupt; }

void runctl_install_interrupt() {
  g_interrupt = 0;
  install_for(SIGINT);
  install_for(SIGQUIT);
}

void runctl_on_interrupt(int) {
  // Only the flag is written: nothing else is safe inside a signal handler.
  g_interrupt = 1;
}
