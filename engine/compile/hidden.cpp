// The line scrambler of hidden models and its inverse.
//
// Scrambled characters lie in the code range 33 to 255: never a blank (the
// line reader cuts trailing blanks) and never a control character (a NUL,
// tab, carriage return or line feed would break the file). The plain
// characters that a listing can hold are the blank up to '~' and the bytes
// 128 to 255: 223 characters, as many as the code range, so every such line
// comes back unchanged. Any other byte (a control character or DEL) is
// saved as a blank.
//
// Each character is shifted by the line's key, a running chain value and its
// position; the chain carries on from line to line. One check position of
// the line holds the key (combined with the incoming chain), the character
// it displaces moves behind the line, and a filler character that carries
// nothing ends it: a scrambled line is two characters longer than its plain
// form.
#include <algorithm>

#include "shell/engine.h"
#include "compile/modtext.h"

namespace telvar {
namespace {

constexpr int32_t kCodeLow = 33;
constexpr int32_t kRange = 223;       // codes 33..255, and the plain alphabet's size
constexpr int32_t kPlainAscii = 95;   // blank .. '~'
constexpr int32_t kCheckModulus = 7;  // check positions per line length
constexpr int32_t kMaxPlain = 198;    // a scrambled line must fit 200 characters

int32_t wrap(int64_t a) {
  const int64_t m = a % kRange;
  return static_cast<int32_t>(m < 0 ? m + kRange : m);
}

int32_t plainIndex(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 32 && u <= 126) return u - 32;
  if (u >= 128) return u - 128 + kPlainAscii;
  return 0;
}

char plainChar(int32_t i) {
  return static_cast<char>(i < kPlainAscii ? 32 + i : 128 + (i - kPlainAscii));
}

char codeChar(int32_t i) { return static_cast<char>(kCodeLow + i); }

int32_t codeIndex(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= kCodeLow ? u - kCodeLow : 0;
}

int32_t chainIndex(char chain) { return wrap(static_cast<unsigned char>(chain)); }

int32_t checkPosition(int32_t lineCounter, int32_t length) {
  const int32_t j = std::max(lineCounter, 1);
  return length * ((j - 1) % kCheckModulus) / kCheckModulus + 1;
}

int32_t checkIndex(int32_t key, int32_t chain) { return wrap(int64_t(key) + 3 * int64_t(chain) + 11); }

int32_t nextChain(int32_t running, int32_t scrambled) { return wrap(int64_t(running) * 5 + scrambled + 1); }

}  // namespace

int32_t LKRYPT(char *line, char key, char &chain, int32_t lineCounter, int32_t noise) {
  const int32_t length = std::min(trimmedLength(line, kMaxPlain + 2), kMaxPlain);
  const int32_t k = plainIndex(key);
  const int32_t c0 = chainIndex(chain);
  int32_t running = c0;
  for (int32_t i = 1; i <= length; ++i) {
    const int32_t s = wrap(int64_t(plainIndex(line[i - 1])) + running + k + i);
    line[i - 1] = codeChar(s);
    running = nextChain(running, s);
  }
  const int32_t p = checkPosition(lineCounter, length);
  const int32_t check = checkIndex(k, c0);
  line[length] = line[p - 1];
  line[p - 1] = codeChar(check);
  const int32_t out = wrap(int64_t(running) + check);
  line[length + 1] = codeChar(wrap(int64_t(noise) + out + length));
  chain = static_cast<char>(out);
  return length + 2;
}

void LDKRYP(char *line, int32_t &length, char &chain, char &key, int32_t lineCounter) {
  const int32_t plain = std::min(std::max(length - 2, 0), kMaxPlain);
  const int32_t c0 = chainIndex(chain);
  const int32_t p = checkPosition(lineCounter, plain);
  const int32_t check = codeIndex(line[p - 1]);
  const int32_t k = wrap(int64_t(check) - 3 * int64_t(c0) - 11);
  key = plainChar(k);
  line[p - 1] = line[plain];
  int32_t running = c0;
  for (int32_t i = 1; i <= plain; ++i) {
    const int32_t s = codeIndex(line[i - 1]);
    line[i - 1] = plainChar(wrap(int64_t(s) - running - k - i));
    running = nextChain(running, s);
  }
  chain = static_cast<char>(wrap(int64_t(running) + check));
  line[plain] = ' ';
  line[plain + 1] = ' ';
  length = plain;
}

char firstScrambleKey(TlvContext &t) {
  t.scrambleCount += 1;
  return plainChar(wrap(int64_t(GETIME()) + 37 * int64_t(t.scrambleCount)));
}

int32_t scrambleNoise(TlvContext &t, int32_t lineCounter) {
  return wrap(int64_t(GETIME()) * 7 + 13 * int64_t(t.scrambleCount) + lineCounter);
}

}  // namespace telvar
