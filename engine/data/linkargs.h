// The argument lists of link statements (@OLE, @ODBC, @TEXT, @POINTER): the
// literal texts of one statement and its model objects, with the helpers
// that store, read, expand and transpose them.
#ifndef TELVAR_LINKARGS_H
#define TELVAR_LINKARGS_H

#include <cstdint>
#include <string>
#include <vector>

#include "shell/tlvcontext.h"

namespace telvar {

// Object codes: how an object's values are taken.
enum LinkObjectCode : int32_t {
  kLinkScalar = 0, kLinkScalarDual, kLinkScalarRangeU, kLinkScalarRangeD,
  kLinkAttribute = 4, kLinkAttributeDual, kLinkAttributeRangeU, kLinkAttributeRangeD,
  kLinkRow = 8, kLinkRowDual, kLinkRowRangeU, kLinkRowRangeD,
  kLinkSet = 12
};

struct LinkTextList {
  int32_t textBlock = 0, endBlock = 0, textCount = 0, textCapacity = 0, endCapacity = 0;
};

struct LinkObjectList {
  int32_t objectNumber = 0, objectCode = 0, ownerSet = 0, setClass = 0;
  int32_t objectCount = 0, capacity = 0;
};

// Appends n characters and a NUL: 0, 1 (a negative argument), 2 (no memory).
void STORELT(int32_t *work, TlvContext &t, int32_t &block, int32_t &used, int32_t &capacity,
             const char *text, int32_t n, int32_t &result);
// Copies the NUL-terminated text at `start` with its NUL; length without it.
void STRFRMHP(const int32_t *work, const TlvContext &t, int32_t block, int32_t start, char *out,
              int32_t &length);
// The n-th 32-character name; length up to its last non-blank character.
void GETNAM(const char *names, int32_t n, char *out, int32_t &length);
// One entry per component of each derived set; the output list is made or
// grown as needed. result 1 when a block cannot be made.
void EXPANDARGLIST(int32_t *work, TlvContext &t, const LinkObjectList &in, LinkObjectList &out,
                   int32_t &result);
void TXTPOSE(int32_t *work, TlvContext &t, int32_t &block, int32_t rows, int32_t columns,
             int32_t &result);
void TRANSPOSE(int32_t *work, TlvContext &t, int32_t &block, int32_t rows, int32_t columns,
               int32_t &result);

}  // namespace telvar

#endif

namespace telvar {

// The texts of a list, in order (a missing text is empty).
std::vector<std::string> linkTexts(const TlvContext &t, const LinkTextList &texts);
// Replaces the texts of a list: one extra NUL ends them. 0, or 2 when a
// block cannot be made (the list then stays as it was).
int32_t putLinkTexts(TlvContext &t, LinkTextList &texts, const std::vector<std::string> &list);
// The name of an object by the name table its code selects, trimmed.
std::string linkObjectName(const TlvContext &t, int32_t number, int32_t code);
// Dimension of set s taken as at least 1, and its j-th component set (s
// itself for a primitive set).
int32_t linkSetColumns(const TlvContext &t, int32_t s);
int32_t linkSetComponent(const TlvContext &t, int32_t s, int32_t j);
// The members of set s (0 while undefined).
int32_t linkSetSize(const TlvContext &t, int32_t s);
// Prints the texts of a list after an argument form when tracing.
void traceLinkTexts(TlvContext &t, const char *leaving, const LinkTextList &texts);

}  // namespace telvar
