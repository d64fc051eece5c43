// The engine's internal error: a consistency fault that ordinary input cannot
// reach ("SETBLK", "RLSBLK", "TABLE FULL", ...). It abandons the current
// command; the command loop catches it, prints message 9999 and reads on.
#ifndef TELVAR_TLVERROR_H
#define TELVAR_TLVERROR_H

#include <stdexcept>
#include <string>

namespace telvar {

struct InternalError : std::runtime_error {
  explicit InternalError(const std::string &where) : std::runtime_error(where) {}
};

}  // namespace telvar

#endif
