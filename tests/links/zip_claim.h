// A workbook whose zip directory claims another size for one of its parts
// than its data holds: the claim is written over the central directory's
// entry (the one a reader goes by), the data left as it is.
#ifndef TESTS_LINKS_ZIP_CLAIM_H
#define TESTS_LINKS_ZIP_CLAIM_H

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

inline std::string fileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets the size claimed for a part; false when the file has no such part.
inline bool claimSize(const std::string &file, const std::string &part, uint32_t size) {
  std::string bytes = fileBytes(file);
  const std::string entry("PK\x01\x02", 4);
  bool found = false;
  for (std::size_t p = bytes.find(entry); p != std::string::npos; p = bytes.find(entry, p + 4)) {
    if (p + 46 > bytes.size()) break;
    const std::size_t nameLength = static_cast<unsigned char>(bytes[p + 28]) |
                                   static_cast<std::size_t>(static_cast<unsigned char>(bytes[p + 29])) << 8;
    if (bytes.compare(p + 46, nameLength, part) != 0) continue;
    for (int k = 0; k < 4; ++k) bytes[p + 24 + k] = static_cast<char>((size >> (8 * k)) & 0xff);
    found = true;
  }
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  return found;
}

#endif
