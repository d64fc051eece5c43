// Texts between Java's UTF-16 and the engine's bytes.
#include <gtest/gtest.h>

#include <string>

#include "jni/tlvjtext.h"

namespace {

using telvj::utf16FromEngine;
using telvj::utf8FromUtf16;

// Text that is not well-formed UTF-8 loses nothing: each byte that starts no valid sequence
// becomes the code unit of the same value, and decoding resumes at the very next byte. So E4 B8 5A
// gives U+00E4, U+00B8 and 'Z', with the 'Z' not swallowed. F4 90 80 80 would decode to 0x110000,
// one past the largest character, so it too comes out as four units.
TEST(EngineText, ValidUtf8IsDecodedAndEveryOtherByteIsLatin1) {
  struct Case {
    const char *name;
    std::string bytes;
    std::u16string want;
  } cases[] = {
      {"ASCII", "Invalid command: FOO", u"Invalid command: FOO"},
      {"two bytes", "FOO\xC3\xA9", u"FOO\u00e9"},
      {"three bytes", "\xE4\xB8\xAD", u"\u4e2d"},
      {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"largest character", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"a Latin-1 byte", "FOO\xE9", u"FOO\u00e9"},
      {"a Latin-1 byte before ASCII", "\xE9t\xE9", u"\u00e9t\u00e9"},
      {"a stray continuation byte", "\x80" "A", u"\u0080A"},
      {"an overlong NUL", "\xC0\x80", u"\u00c0\u0080"},
      {"an overlong slash", "\xE0\x80\xAF", u"\u00e0\u0080\u00af"},
      {"a surrogate in modified UTF-8", "\xED\xA0\xBD", u"\u00ed\u00a0\u00bd"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\u00f4\u0090\u0080\u0080"},
      {"F5 never starts a sequence", "\xF5\x80", u"\u00f5\u0080"},
      {"a sequence cut short by the end", "A\xE4\xB8", u"A\u00e4\u00b8"},
      {"a sequence cut short by ASCII", "\xE4\xB8Z", u"\u00e4\u00b8Z"},
      {"empty", "", u""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(utf16FromEngine(c.bytes.c_str()), c.want) << c.name;
  }
  // A null pointer reads as empty text.
  EXPECT_EQ(utf16FromEngine(nullptr), u"");
}

TEST(JavaText, Utf16BecomesStandardUtf8) {
  struct Case {
    const char *name;
    // Counted text, since U+0000 may stand inside it. That case passes the length 3 explicitly,
    // because building from the bare literal would stop after the 'A'.
    std::u16string units;
    bool ok;
    std::string want;
  } cases[] = {
      {"ASCII", u"TAKE m.tlv", true, "TAKE m.tlv"},
      {"two bytes", u"\u00e9", true, "\xC3\xA9"},
      {"three bytes", u"\u4e2d", true, "\xE4\xB8\xAD"},
      // One four-byte sequence, not two three-byte surrogates as the native
      // interface's own form would give.
      {"a pair of surrogates", u"\U0001F600", true, "\xF0\x9F\x98\x80"},
      {"an unpaired high surrogate", std::u16string(1, char16_t(0xD83D)) + u"A", true, "\xEF\xBF\xBD" "A"},
      {"an unpaired low surrogate", std::u16string(1, char16_t(0xDE00)), true, "\xEF\xBF\xBD"},
      {"U+0000 would end the text", std::u16string(u"A\0B", 3), false, ""},
      {"empty", u"", true, ""},
  };
  for (const Case &c : cases) {
    // The old content shows that a successful call replaces the output: without that, the empty
    // case would still hold "old".
    std::string out = "old";
    EXPECT_EQ(utf8FromUtf16(c.units.data(), c.units.size(), out), c.ok) << c.name;
    // After a refusal the content of the output is left open, so callers must go by the result.
    if (c.ok) {
      EXPECT_EQ(out, c.want) << c.name;
    }
  }
}

TEST(JavaText, EveryCharacterSurvivesTheRoundTrip) {
  // Each plane's edges and the characters around the surrogate block.
  const char32_t samples[] = {0x01,    0x7F,    0x80,     0x7FF,    0x800,   0xD7FF,
                              0xE000,  0xFFFD,  0xFFFF,   0x10000,  0x1F600, 0x10FFFF};
  // U+0000 and D800 to DFFF are left out because they cannot come back: the first is refused and
  // an unpaired surrogate turns into U+FFFD.
  for (char32_t c : samples) {
    std::u16string units;
    if (c < 0x10000) {
      units += char16_t(c);
    } else {
      // For 0x1F600 the offset is 0xF600: its upper ten bits, 0x3D, give D83D and its lower ten,
      // 0x200, give DE00.
      units += char16_t(0xD800 + ((c - 0x10000) >> 10));
      units += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    std::string bytes;
    ASSERT_TRUE(utf8FromUtf16(units.data(), units.size(), bytes));
    EXPECT_EQ(utf16FromEngine(bytes.c_str()), units) << std::hex << uint32_t(c);
  }
}

}  // namespace
