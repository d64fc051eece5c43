// Running the peer solvers as programs for the benchmarks.
#include "bench_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Starts a peer solver with its output tied to a pipe, collects that output while watching for
// exit or timeout, and reads CLP's result from the text. run_program fills ran, status and output,
// and parse_clp relies on them, so it has to come second.
extern char** environ;

// Counts the time of all threads of this process but not that of child processes.
double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// The clock's zero point is arbitrary, so only differences between two calls mean anything.
double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

RunResult run_program(const std::vector<std::string>& args, double timeout,
                      const std::string& stdinPath) {
  RunResult r;
  int fds[2];
  if (pipe(fds) != 0) {
    r.status = "pipe failed";
    return r;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!stdinPath.empty())
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, stdinPath.c_str(), O_RDONLY, 0);
  // Both streams go into one pipe. The duplicates must be made before the original descriptors are
  // closed below.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  // argv points into these strings, so copy must stay unchanged until the spawn.
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  const double t0 = now_seconds();
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this write end, read would never report the end of the output.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    r.status = "cannot start " + args[0];
    return r;
  }
  int wstatus = 0;
  bool exited = false;
  bool open = true;
  char buf[1 << 15];
  // Runs until the process has ended and the pipe is drained, so output still buffered at exit is
  // kept. The 20 ms limit on poll lets a silent process be checked for timeout too.
  while (!exited || open) {
    if (open) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        const ssize_t got = read(fds[0], buf, sizeof buf);
        if (got > 0) {
          r.output.append(buf, static_cast<size_t>(got));
        } else {
          open = false;
        }
      }
    } else {
      usleep(100);  // output closed: the process is ending; time it to a tenth of a millisecond
    }
    if (!exited) {
      const pid_t w = waitpid(pid, &wstatus, WNOHANG);
      if (w == pid) {
        exited = true;
        r.seconds = now_seconds() - t0;
      } else if (now_seconds() - t0 > timeout) {
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
        exited = true;
        r.timedOut = true;
        r.seconds = now_seconds() - t0;
      }
    }
  }
  close(fds[0]);
  // Tested first, because a process killed here would otherwise be reported as killed by signal 9.
  if (r.timedOut) {
    r.status = "timeout";
  } else if (WIFSIGNALED(wstatus)) {
    r.status = std::string("killed by signal ") + std::to_string(WTERMSIG(wstatus));
  } else if (WEXITSTATUS(wstatus) != 0) {
    r.status = "exit code " + std::to_string(WEXITSTATUS(wstatus));
  } else {
    r.ran = true;
  }
  return r;
}

void parse_clp(RunResult* r) {
  if (!r->ran) return;
  const std::string& out = r->output;
  size_t at = out.find("Optimal objective ");
  if (at != std::string::npos) {
    r->status = "optimal";
    const char* p = out.c_str() + at + std::strlen("Optimal objective ");
    char* end;
    r->obj = std::strtod(p, &end);
    // The search starts behind the number, so the minus sign of an objective such as -464.75 is
    // not taken for the dash before the iteration count.
    const char* dash = std::strstr(end, "- ");
    if (dash != nullptr) r->iters = std::strtol(dash + 2, nullptr, 10);
    const char* time = std::strstr(end, " time ");
    if (time != nullptr) r->solveSeconds = std::strtod(time + 6, nullptr);
    return;
  }
  for (const char* word : {"infeasible", "unbounded", "Stopped"}) {
    if (out.find(word) != std::string::npos) {
      r->status = word;
      return;
    }
  }
  r->status = "unknown";
}

