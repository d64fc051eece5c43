// The @OLE argument forms; see ssargs.h.
#include "data/ssargs.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/telvxl3.h"
#include "shell/engine.h"

namespace telvar {
namespace {

// Completes the text list of a spreadsheet statement in place: workbook first, an optional second
// fixed text, then the ranges. Both forms first make sure a workbook text exists, then check the
// number of texts against the number of objects, and build a new list that rebuild stores back.
// Empty or absent ranges get the names of their objects. The grouped form first joins the
// components of a derived set into one group, and can open the workbook to cut a single range into
// column blocks. Outcomes are reported through the result argument, and the text list is replaced
// only once the new list is complete, apart from the default workbook added at the start.
constexpr std::size_t kRangeText = 256;

// A text as the spreadsheet link takes it: 256 bytes, blank-padded. A
// longer text does not fit and is refused, never cut into another name.
struct LinkText {
  // The longest text that fits has 255 characters, so at least one padding blank remains. When it
  // does not fit, b is all blanks, and fits must be tested before b is used.
  explicit LinkText(const std::string &s) : fits(s.size() < sizeof b) {
    std::memset(b, ' ', sizeof b);
    if (fits) std::memcpy(b, s.data(), s.size());
  }
  char b[kRangeText];
  bool fits;
};

std::string trimmedText(const char *p, std::size_t n) {
  // strnlen stops at a NUL or after n bytes, so a full buffer without a NUL can be read too.
  std::string s(p, strnlen(p, n));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The default workbook when no text is given: false when there is none
// (the list then stays empty).
bool defaultWorkbook(TlvContext &t, LinkTextList &texts, bool &emptyName) {
  // Separates the two kinds of failure for the caller: true when a workbook is active but its name
  // is blank, false when there is none or the text cannot be stored.
  emptyName = false;
  if (texts.textCount >= 1) return true;
  // One byte more than the name length, all zero, so the name ends with a NUL even at full length.
  char name[kRangeText + 1] = {};
  if (!GETOPENWBNAME(name)) return false;
  const std::string s = trimmedText(name, kRangeText);
  if (s.empty()) {
    emptyName = true;
    return false;
  }
  return putLinkTexts(t, texts, {s}) == 0;
}

// Replaces the statement's texts by the finished list; a failed store becomes kSsMemory.
int32_t rebuild(TlvContext &t, LinkTextList &texts, const std::vector<std::string> &list) {
  if (putLinkTexts(t, texts, list) != 0) return kSsMemory;
  traceLinkTexts(t, " LEAVING SSARGS, NTXTLIT = ", texts);
  return kSsDone;
}

}  // namespace

// Uses a short-lived link of its own, not the one kept in the context, and ends it whether or not
// a name was found. The buffer must have room for the library's 256 bytes.
bool GETOPENWBNAME(char *name) {
  void *handle = nullptr;
  if (::XLXINIT(&handle) == 0) return false;
  const bool active = ::XLXGETNAMEOFACTIVEWORKBOOK(&handle, name) != 0;
  ::XLXEXIT(&handle);
  return active;
}

void SSARGS(int32_t *, TlvContext &t, int32_t mode, int32_t objectCount, LinkTextList &texts, int32_t set,
            const int32_t *numbers, const int32_t *codes, int32_t keepSecond, int32_t &result) {
  // Number of ranges expected: the components of the set in mode 1, else the objects.
  const int32_t n = mode == 1 ? linkSetColumns(t, set) : objectCount;
  bool emptyName = false;
  if (!defaultWorkbook(t, texts, emptyName)) {
    result = emptyName ? kSsBadCount : kSsLinkFailed;
    return;
  }
  const std::vector<std::string> given = linkTexts(t, texts);
  const int32_t tc = static_cast<int32_t>(given.size());
  const int32_t fixed = keepSecond % 2 != 0 ? 2 : 1;
  // Accepted are no range, one range, or one per object or component. With n = 3 and no second
  // fixed text that is 1, 2 or 4 texts; 3 texts are refused.
  if (tc != fixed && tc != fixed + 1 && tc != n + fixed) {
    result = kSsBadCount;
    return;
  }
  // With n = 1 the single range goes on to the loop below, where an empty text is replaced by the
  // object's name.
  if (tc == fixed + 1 && n != 1) {
    result = kSsDone;  // one range for every object or component
    return;
  }
  // In mode 1 without a range, one range named after the whole set serves all components.
  const int32_t m = mode == 1 && tc == fixed ? 1 : n;
  std::vector<std::string> list(given.begin(), given.begin() + fixed);
  for (int32_t k = 1; k <= m; ++k) {
    // Ranges follow the fixed texts: with fixed = 2, range k = 1 is at position 2 of the 0-based
    // list.
    const std::size_t at = static_cast<std::size_t>(k + fixed - 1);
    std::string range = at < given.size() ? given[at] : std::string();
    if (range.empty()) range = mode == 1 ? linkObjectName(t, set, kLinkSet) : linkObjectName(t, numbers[k - 1], codes[k - 1]);
    list.push_back(range);
  }
  result = rebuild(t, texts, list);
}

namespace {

void groupedForm(TlvContext &t, int32_t direction, int32_t e, LinkTextList &texts, const int32_t *numbers,
                 const int32_t *codes, const int32_t *owners, const int32_t *classes, int32_t keepSecond,
                 int32_t &groupCount, int32_t &result) {
  if (t.traceLevel > 3) {
    LPRINT(t, t.currentOutput, " ON ENTRY-> ");
    for (const std::string &s : linkTexts(t, texts)) LPRINT(t, t.currentOutput, "    STRING( I)=" + s);
  }
  // Groups: a derived set's components form one group.
  struct Group {
    // Position of the group's first entry in the 0-based object list, and its number of entries.
    int32_t first, size;
  };
  std::vector<Group> groups;
  bool laterDerived = false;
  for (int32_t i = 0; i < e;) {
    int32_t size = 1;
    if (codes[i] == kLinkSet && classes[i] == 5) {
      // The group is cut at the end of the object list, so the sizes add up to e. A plain entry
      // followed by a derived set of 2 components and another plain entry gives sizes 1, 2, 1: g =
      // 3, e = 4.
      size = std::min(linkSetColumns(t, owners[i]), e - i);
      if (i > 0) laterDerived = true;
    }
    groups.push_back({i, size});
    i += size;
  }
  const int32_t g = static_cast<int32_t>(groups.size());
  // Set before the first failure exit, so the caller gets the group count with each result.
  groupCount = g;
  bool emptyName = false;
  if (!defaultWorkbook(t, texts, emptyName)) {
    result = kSsNoWorkbook;
    return;
  }
  const std::vector<std::string> given = linkTexts(t, texts);
  const int32_t fixed = keepSecond % 2 != 0 ? 2 : 1;
  // The second fixed text is left out of the count, so tc is 1 without ranges and 2 with one
  // range, whichever form called. With g = 3 and e = 4, the counts 1, 2, 4 and 5 pass.
  const int32_t tc = static_cast<int32_t>(given.size()) - (fixed - 1);
  if (tc != 1 && tc != 2 && tc != e + 1 && tc != g + 1) {
    result = kSsBadCount;
    return;
  }
  std::vector<std::string> list(given.begin(), given.begin() + fixed);
  // Default name of group k: the owner set for a derived set, else the object itself.
  auto name = [&](int32_t k) {
    const Group &gr = groups[static_cast<std::size_t>(k)];
    const int32_t i = gr.first;
    return codes[i] == kLinkSet && classes[i] == 5 ? linkObjectName(t, owners[i], kLinkSet)
                                                   : linkObjectName(t, numbers[i], codes[i]);
  };
  if (g >= 2 && tc == 2) {
    // One range for several objects: split into consecutive column blocks.
    if (direction % 2 != 0 && laterDerived) {
      // For input, one range cannot be shared when a derived set follows the first object.
      result = kSsBadCount;
      return;
    }
    const std::string range = given[static_cast<std::size_t>(fixed)];
    ::XLXEXIT(&t.xlxHandle);  // a link left from an earlier statement
    // The link is kept in the context and is not ended on return from here, neither after success
    // nor after failure.
    if (::XLXINIT(&t.xlxHandle) == 0) {
      result = kSsLinkFailed;
      return;
    }
    const LinkText workbook(given[0]), rangeText(range);
    if (!workbook.fits || ::XLXOPENFILE(&t.xlxHandle, workbook.b) == 0) {
      setTextArg(t.messageText, given[0]);
      result = kSsOpenFailed;
      return;
    }
    char sheet[kRangeText];
    int32_t p1 = 0, p2 = 0, p3 = 0, columns = 0;
    // Here 0 means found, unlike the success flags of the other calls; not found and link failure
    // both end as kSsNoRange.
    if (!rangeText.fits || ::XLXGETRANGEINFO(&t.xlxHandle, rangeText.b, sheet, &p1, &p2, &p3, &columns) != 0) {
      setTextArg(t.errorText, range);
      result = kSsNoRange;
      return;
    }
    // Each entry takes one column, so the range must be exactly as wide as the object list; the
    // expected width goes into the message.
    if (columns != e) {
      setTextArg(t.errorText, range);
      t.errNum2 = e;
      result = kSsColumnCount;
      return;
    }
    for (const Group &gr : groups) {
      char reference[kRangeText];
      int32_t size = gr.size;
      if (::XLXBUILDRANGE(&t.xlxHandle, sheet, &p1, &p2, &p3, &size, reference) == 0) {
        result = kSsLinkFailed;
        return;
      }
      list.push_back(trimmedText(reference, kRangeText));
      // The next block starts right after this one. From column 2, sizes 1, 2, 1 give column 2,
      // columns 3 to 4 and column 5, all over the same rows.
      p2 += gr.size;
    }
    result = rebuild(t, texts, list);
    return;
  }
  // One range per object group, or per entry when every entry has a text.
  const int32_t m = tc == g + 1 || tc == 1 ? g : e;
  for (int32_t k = 0; k < m; ++k) {
    const std::size_t at = static_cast<std::size_t>(k + fixed);
    std::string range = at < given.size() ? given[at] : std::string();
    // When the texts are per entry, an empty one takes the name of that entry rather than of its
    // group.
    if (range.empty()) range = m == g ? name(k) : linkObjectName(t, numbers[k], codes[k]);
    list.push_back(range);
  }
  result = rebuild(t, texts, list);
}

}  // namespace

void SSARGS4(int32_t *, TlvContext &t, int32_t direction, int32_t objectCount, LinkTextList &texts,
             const int32_t *numbers, const int32_t *codes, const int32_t *owners, const int32_t *classes,
             int32_t &groupCount, int32_t &result) {
  // The 0 says that the workbook is the sole fixed text.
  groupedForm(t, direction, objectCount, texts, numbers, codes, owners, classes, 0, groupCount, result);
}

void SSARGS3(int32_t *, TlvContext &t, int32_t direction, int32_t objectCount, LinkTextList &texts,
             const int32_t *numbers, const int32_t *codes, const int32_t *owners, const int32_t *classes,
             int32_t keepSecond, int32_t &groupCount, int32_t &result) {
  groupedForm(t, direction, objectCount, texts, numbers, codes, owners, classes, keepSecond, groupCount, result);
}

}  // namespace telvar
