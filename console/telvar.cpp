// telvar: the Telvar engine in a terminal. One engine instance, one run: the
// banner, the ": " prompt, commands typed or piped in, the reports on the
// screen; QUIT or the end of input ends the run and the program. Ctrl-C
// stops a solve and leaves the program running.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "telvf10.h"

// Installs the library's Ctrl-C handler (termhost.cpp).
void armInterrupt();

int main() {
  armInterrupt();
  const int32_t size = SIZEOFTLVTYPE();
  void *shell = std::calloc(1, static_cast<std::size_t>(size));
  if (shell == nullptr) {
    std::fputs("telvar: out of memory\n", stderr);
    return 1;
  }
  TLVTYPE *record = static_cast<TLVTYPE *>(shell);
  INIT(record);
  void *handle = nullptr;
  const int32_t ran = TELVAR(record, &handle);
  DELETEQUORV(record);
  std::free(shell);
  std::fflush(stdout);
  if (ran == 0) {
    std::fputs("telvar: no memory for the engine's work array\n", stderr);
    return 1;
  }
  return 0;
}
