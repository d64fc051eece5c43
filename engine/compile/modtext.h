// The model text store and its commands: reading model lines (MODEL, EXT,
// MIN, MAX, HMODEL and the row statements), listing (LOOK, SAVE and the
// error displays), deleting (DEL), string replacement (ALT), the inserter
// of one line, the compile-error display, and the line scrambler of hidden
// models.
//
// The store: modelLines lines in two work-array blocks. The line index block
// (lineIndexBlock, indexSize entries of 32 bits) holds in entry k the 1-based
// position in the text block of the first character of line k; entry
// modelLines + 1 is one past the last character. The text block (textBlock,
// textSize bytes) holds the lines back to back, without line ends, as typed.
// rowSyntax tells which compiler reads them (0 the modeling language, 1 the
// row-oriented syntax).
#ifndef TELVAR_MODTEXT_H
#define TELVAR_MODTEXT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/tlvcontext.h"

namespace telvar {

// Most lines of a model text, and the character count a line may not reach.
inline constexpr int32_t kMaxModelLines = 2147483639;
inline constexpr int32_t kMaxModelChars = 1073741820;

// Adds model lines. mode 1 extends the current text, any other mode starts a
// new one; hiddenInput 1 reads scrambled lines (the password comes with
// them); syntax becomes rowSyntax; commandLineFlag 1 stores the current
// command line as one line and reads nothing more.
void GETMOD(TlvContext &t, int32_t mode, int32_t hiddenInput, int32_t syntax,
            int32_t commandLineFlag);
// Replaces the model text by the lines, as MODEL does with typed ones: the
// old text and all memory of the old model are released. False when a line
// could not be stored (its message is given; the lines before it stay).
bool replaceModelText(TlvContext &t, const std::vector<std::string> &lines);
// Lists lines first to last on the current output, or into a file. scramble
// 1 writes the scrambled form with the 8-character password; whole 1 frames
// even a partial range; truncate 1 cuts lines that are too wide for the
// terminal, 0 stops with 113. Into a file, lines are written whole (a
// scrambled one must fit the scrambler's buffer). False when the listing
// stopped early or a write failed; the message has been given.
bool LOOK2(TlvContext &t, int32_t first, int32_t last, int32_t scramble, const char *password,
           int32_t whole, int32_t truncate, std::FILE *file = nullptr);
// The number field of a listing: the line number right-justified in width
// columns followed by "]".
std::string PRTLNM(int32_t line, int32_t width);
void DELINE(TlvContext &t, int32_t first, int32_t last);
// The ALT command.
void ALTBOS(TlvContext &t);
// A delimited string from the read position (as typed); length -1 when none.
void GETSTR(TlvContext &t, std::string &text, char delimiter, int32_t &length);
// Replaces every occurrence of the old string in line k (case-insensitive);
// count of replacements and status (0 done, 2 result empty, 3 too long or no
// room, 4 no such line).
void ALTER(TlvContext &t, int32_t k, const std::string &oldText, const std::string &newText,
           int32_t space, int32_t &count, int32_t &status);
// The replaced text of one line; status 3 when it would exceed space.
void TXTSWP(const std::string &oldText, const std::string &newText, const char *line,
            int32_t lineLength, std::string &result, int32_t space, int32_t &count,
            int32_t &status);
char SHIFTK(char c);
char KSHFT(char c);
// Inserts n characters as line k; result 0, 1 (bad arguments), 2 (no free
// index entry), 3 (the text block cannot grow).
void INSRTL(TlvContext &t, const char *text, int32_t n, int32_t k, int32_t &result);
// Cuts the text block to the text's length plus one.
void fitTextBlock(TlvContext &t);
// The compile-error display around a column of the compiler's token buffer.
void PT2ERR(TlvContext &t, int32_t stream, int32_t column);
// Characters of line k (empty when there is no such line).
std::string modelLine(TlvContext &t, int32_t k);

// ---- hidden models ----
// Scrambles a listing line (200 characters, blank-padded) in place with the
// key character, the chain value carried from line to line and the line
// counter; noise varies the filler. The scrambled length.
int32_t LKRYPT(char *line, char key, char &chain, int32_t lineCounter, int32_t noise);
// Unscrambles a line of length (in/out) in place; returns the key character
// the line carries through key.
void LDKRYP(char *line, int32_t &length, char &chain, char &key, int32_t lineCounter);
// The key character of the first scrambled line and the filler noise of a
// listing: from the time of day and the count of scrambled listings.
char firstScrambleKey(TlvContext &t);
int32_t scrambleNoise(TlvContext &t, int32_t lineCounter);

}  // namespace telvar

#endif
