// The command table: 58 numbered entries (names packed one after another,
// the end of each name, its listing category and whether it may run while
// the model is hidden) and the nine listing categories.
#ifndef TELVAR_COMMANDS_H
#define TELVAR_COMMANDS_H

#include <cstdint>
#include <string>
#include <string_view>

namespace telvar {

inline constexpr int32_t kCommandCount = 58;
inline constexpr int32_t kCategoryCount = 9;

extern const char kCommandNames[];
extern const int32_t kCommandNameEnd[kCommandCount];
extern const int32_t kCommandCategory[kCommandCount];
extern const int32_t kCommandHidden[kCommandCount];
extern const int32_t kCategoryNameEnd[kCategoryCount];

// Name of command k (1-based).
std::string_view commandName(int32_t k);
// Name of category c (1-based), blank-padded to whole 4-character units.
std::string categoryName(int32_t c);

}  // namespace telvar

#endif
