/*
 * Translates executor result codes into analyzer codes, then looks up and prints the message for
 * an analyzer code. The two numberings differ, so translation must come first: executor code 1
 * becomes 2 and gives message 65, while an untranslated 1 would give 64.
 */
#include "symxec.h"

#include "engine.h"
#include "tlvcontext.h"
#include "tlverror.h"

namespace telvar {

namespace {

// Message per analyzer code 1..34.
constexpr int32_t kMessages[35] = {
    172,                                     // (no code 0)
    64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  85,  67,  147, 87, 75,
    225, 172, 140, 221, 0,   217, 184, 222, 236, 216, 212, 257, 258, 261, 90,  109, 262,
};

}  // namespace

int32_t symxecAnalyzerCode(TlvContext &t, int32_t executorCode, int32_t expression) {
  if (executorCode <= 0) return executorCode;
  switch (executorCode) {
    case 1: return 2;
    case 2: return 7;
    case 3: return 8;
    case 4: return 14;
    case 6: return 4;
    case 7:
    case 14: return 3;
    case 8: return 13;
    case 9:
    case 17: throw InternalError("unexpected error code");
    case 13: return 1;
    case 15: return 5;
    // Listed explicitly because the default branch would return 5 and 19 unchanged; like codes
    // above 34, they end as 6.
    case 5:
    case 19: break;
    default:
      if (executorCode <= 34) return executorCode;
      break;
  }
  // Undefined arithmetic: the message names the expression.
  t.errNum1 = expression;
  return 6;
}

int32_t symxecMessage(int32_t code) { return code >= 1 && code <= 34 ? kMessages[code] : 172; }

void SYMXEC_EMESS(int32_t *, TlvContext &t, int32_t code) { ERRMSH(t, symxecMessage(code)); }

}  // namespace telvar
