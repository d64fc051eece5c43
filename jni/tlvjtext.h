// Texts between Java and the engine. Java strings are UTF-16; the engine
// takes scripts and file names as standard UTF-8 and hands back whatever
// bytes its messages hold, which are UTF-8 where they came from a script
// and may be single-byte text where they came from a file.
#ifndef TELVJ10_TLVJTEXT_H
#define TELVJ10_TLVJTEXT_H

#include <cstddef>
#include <string>

namespace telvj {

// Standard UTF-8 of `n` UTF-16 units; an unpaired surrogate becomes U+FFFD.
// False when the text holds U+0000, which would end it early for the engine.
bool utf8FromUtf16(const char16_t *units, std::size_t n, std::string &out);

// UTF-16 of NUL-terminated engine bytes: each valid UTF-8 sequence gives its
// character, every other byte the Latin-1 character of the same value.
std::u16string utf16FromEngine(const char *bytes);

}  // namespace telvj

#endif
