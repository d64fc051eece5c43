// The benchmarks' way into the engine's model text: the lines stored as the
// model commands store them, ready for COMPILE.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/memory/blkmem.h"
#include "engine/shell/tlvcontext.h"

namespace benchtext {

// Stores the lines as the model text, as the model commands do.
inline bool storeText(telvar::TlvContext &t, const std::vector<std::string> &lines) {
  std::string all;
  for (const std::string &l : lines) all += l;
  int32_t n = static_cast<int32_t>(lines.size()) + 2, status = 0;
  telvar::setblk(telvar::kTypeInt, n, t.work, t.blocks, t.lineIndexBlock, status);
  if (status != 0) return false;
  int32_t chars = static_cast<int32_t>(all.size()) + 1;
  telvar::setblk(telvar::kTypeChar, chars, t.work, t.blocks, t.textBlock, status);
  if (status != 0) return false;
  telvar::IntBlock index(t.work, t.blocks, t.lineIndexBlock);
  int32_t pos = 1;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    index.put(static_cast<int32_t>(k) + 1, pos);
    pos += static_cast<int32_t>(lines[k].size());
  }
  index.put(static_cast<int32_t>(lines.size()) + 1, pos);
  std::memcpy(telvar::CharBlock(t.work, t.blocks, t.textBlock).data(), all.data(), all.size());
  t.modelLines = static_cast<int32_t>(lines.size());
  t.rowSyntax = 0;
  return true;
}

}  // namespace benchtext
