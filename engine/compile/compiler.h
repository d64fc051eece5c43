// The model compiler's routines shared between its source files: name
// tables and their hashes, conversions between names, numbers and texts,
// the lexer over the stored model text, model code and its listing, the
// compiler driver and the two statement compilers.
#ifndef TELVAR_COMPILER_H
#define TELVAR_COMPILER_H

#include <cstdint>
#include <string>

#include "shell/engine.h"

namespace telvar {

// ---- name tables ----
void KSHIFT(char &out, char in);
void HASHNAME(const char *text, int32_t size, int32_t &h);
int32_t FPRIME(int32_t n);
void GETNAM2(const char *array, int32_t n, int32_t width, char *text, int32_t &length);
void PUTNAM(char *array, int32_t n, const char *text, int32_t length);
void PUTNM2(char *array, int32_t n, const char *text, int32_t length, int32_t width);
void ADD_NAME_HASH(TlvContext &t, int32_t &block, int32_t &count, int32_t &capacity,
                   const char *name, int32_t length, int32_t &hash, int32_t &hashSize,
                   int32_t &status);
void FIND_NAME_HASH(TlvContext &t, const int32_t &block, const char *name, int32_t length,
                    const int32_t &hash, int32_t hashSize, int32_t &index);
void FIND_NAME_RNG_HASH(TlvContext &t, const int32_t &block, const char *name, int32_t length,
                        const int32_t &hash, int32_t hashSize, int32_t lowest, int32_t highest,
                        int32_t &index);
void GROW_HASH_TABLE(TlvContext &t, int32_t &hash, int32_t &hashSize, const int32_t &block,
                     int32_t count, int32_t &status);
// Kinds: 0 none, 1 set, 2 row, 3 index name, 4 attribute, 5 scalar variable, 6 submodel.
void FNDNMM(TlvContext &t, const char *name, int32_t &kind, int32_t &index);
void NDXFN2(const char *name, const char *table, int32_t width, int32_t count, int32_t &index);

// Which of the per-row integer arrays hold a row's name reference and the
// start of its index words.
inline constexpr int32_t kRowNameRef = 0;
inline constexpr int32_t kRowIndexStart = 1;

// ---- conversions ----
void NDX2NM(const char *prefix, int32_t prefixLength, int32_t number, char (&name)[8]);
void ENKODY(TlvContext &t, const char *line, int32_t &pos, int32_t lineLength, char (&name)[32],
            int32_t &n);
std::string WRTRCNAM(const char *prefix, int32_t width, int32_t n);
void DP2INT(double r, int32_t *words);
double INT2DP(const int32_t *words);
bool DOUBLETOINT(double value, int32_t &result);
void CPACK(int32_t n, const char *source, int32_t *target);
void CUNPACK(int32_t n, const int32_t *source, char *target);

// ---- lexer ----
int32_t I2XTR(char low, char high);
void I2PUT(int32_t value, char &low, char &high);
// Length of the stored model text (0 without a model).
int32_t textLength(TlvContext &t);
void FILBUF(TlvContext &t, int32_t &error);
char GETKX4(TlvContext &t, int32_t &pos, int32_t lineFlag);
int32_t GETKXB(TlvContext &t, int32_t &pos, int32_t lineFlag);
int32_t GETBLANK(TlvContext &t, int32_t lineFlag, int32_t &error);

// What GETSYM found.
struct SymResult {
  int32_t NDXKOD = 0;
  int32_t IVAL = 0;
  double VAL = 0.0;
  char KNAME[32] = {};
  int32_t NBYTES = 0;
  char text[kFileLineMax + 1] = {};
  int32_t textLength = 0;
  int32_t start = 0;  // buffer position of the token's first character
  int32_t error = 0;
};
// The two token tables.
struct TokenTable {
  const char *texts;
  const int32_t *offsets;  // offsets[k - 1] is the start of token k
  int32_t count;
};
const TokenTable &modelTokens();
const TokenTable &rowTokens();
void GETSYM(TlvContext &t, const TokenTable &table, const int32_t *candidates, int32_t count,
            int32_t endToken, SymResult &r);
void GETMST(TlvContext &t, char *text, int32_t &length);
void FIXANAME(char *name, int32_t &n, bool firstCharFlag, bool &ok);
void SHUTFI(TlvContext &t);

// ---- model code ----
inline constexpr int32_t kListNames = 172;
const char *listingName(int32_t code);  // 8 characters, null outside -17..154
// Appends words; false when the code block cannot be grown.
bool emit(TlvContext &t, int32_t word);
bool emitDouble(TlvContext &t, double value);
bool emitText(TlvContext &t, const char *text, int32_t n);
bool growCode(TlvContext &t, int32_t minimumFree);
int32_t codeWord(TlvContext &t, int32_t position);
void setCodeWord(TlvContext &t, int32_t position, int32_t value);
void INTRAN(TlvContext &t, const int32_t &block, int32_t first, int32_t last);
void SHOINS(TlvContext &t);

// ---- driver ----
bool COMPILE(TlvContext &t);
void CINIT(TlvContext &t, int32_t &error);
void FREESORT(TlvContext &t);
void RLSMOD(TlvContext &t);
void SAVET(TlvContext &t, const char *title, int32_t n, int32_t &error);
void ADDOUTOPTOSTREAM(TlvContext &t, const int32_t &block, int32_t n, int32_t &error);
void ADDTFILENAMETOSTREAM(TlvContext &t, const int32_t &block, int32_t kind, int32_t &error);
void HEAPSTRCPY(TlvContext &t, const int32_t &source, int32_t &readPos, int32_t &target,
                int32_t &count, int32_t &capacity, int32_t &error);
int32_t GETROWDIM(TlvContext &t, int32_t n, const int32_t *sets);
bool TIMEOUT(TlvContext &t);
// Adds a new scalar variable; 0, or 41 when memory ran out.
int32_t addScalarVariable(TlvContext &t, const char *name, int32_t length, int32_t &number);

// ---- statement compilers ----
void CMPEXPTLV(TlvContext &t, int32_t &state, int32_t &errorPos, int32_t &inCalc,
               int32_t &inSubmodel, int32_t &error);
void CMPEXPQRV(TlvContext &t, int32_t &state, int32_t &errorPos, int32_t &error);
// The modeling language's grammar, for checks: states, entries per state.
struct GrammarTable {
  const int32_t *start;   // start[s - 1], s = 1..126
  const int32_t *tokens;  // tokens[i - 1]
  const int32_t *next;
  int32_t states, entries;
};
const GrammarTable &modelGrammar();
const GrammarTable &rowGrammar();

}  // namespace telvar

#endif
