// What the engine's link libraries (telvxl3, telvdb3) share at their C
// border: the mark of an exported routine.
#ifndef TELVAR_TELVLINK_H
#define TELVAR_TELVLINK_H

#include <stdint.h>

#define TELVLINK_API __attribute__((visibility("default")))

#endif
