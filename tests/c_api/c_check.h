/* The check of the C test programs: a failed condition is printed with its
 * place and counted in `failures`, and the program goes on. */
#ifndef QUORV_TESTS_C_CHECK_H
#define QUORV_TESTS_C_CHECK_H

#include <stdio.h>

static int failures = 0;

#define CHECK(cond)                                               \
  do {                                                            \
    if (!(cond)) {                                                \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__,      \
              __LINE__, #cond);                                   \
      ++failures;                                                 \
    }                                                             \
  } while (0)

#endif
