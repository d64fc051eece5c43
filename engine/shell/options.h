// The engine's 101 options: their names, kinds and defaults (the option
// table), and the named fields through which the rest of the engine reads
// them. The option vectors of the context record are the form exchanged with
// SET, the configuration file and the host; LOADPVECTOR and LOADPSCALAR keep
// the two forms in step.
#ifndef TELVAR_OPTIONS_H
#define TELVAR_OPTIONS_H

#include <cstdint>

namespace telvar {

inline constexpr int32_t kOptionCount = 101;
inline constexpr int32_t kLargestInt = 2147483640;  // the "no upper bound" of integer options

// Kinds of an option.
inline constexpr int32_t kOptNone = 0;  // real that may be unset ("NONE"): HURDLE only
inline constexpr int32_t kOptInt = 1;
inline constexpr int32_t kOptReal = 2;

struct OptionRow {
  char name[7];
  int32_t kind;
  double realDefault;
  int32_t intDefault;   // for kind 0 the "is set" flag
  int32_t intLow, intHigh;      // inclusive; high -1 = no upper bound
  double realLow, realHigh;     // inclusive; high -1 = no upper bound
  const char *description;
};

extern const OptionRow kOptionTable[kOptionCount];

// Every option in number order with its kind.
#define TLV_OPTION_LIST(X) \
  X(1, ILFTOL, REAL) \
  X(2, FLFTOL, REAL) \
  X(3, INFTOL, REAL) \
  X(4, FNFTOL, REAL) \
  X(5, RELINT, REAL) \
  X(6, NOPTOL, REAL) \
  X(7, ITRSLW, INT) \
  X(8, DERCMP, INT) \
  X(9, ITRLIM, INT) \
  X(10, TIMLIM, INT) \
  X(11, OBJCTS, INT) \
  X(12, MXMEMB, INT) \
  X(13, CUTAPP, INT) \
  X(14, ABSINT, REAL) \
  X(15, HEURIS, INT) \
  X(16, HURDLE, NONE) \
  X(17, IPTOLA, REAL) \
  X(18, IPTOLR, REAL) \
  X(19, TIM2RL, INT) \
  X(20, NODESL, INT) \
  X(21, LENPAG, INT) \
  X(22, LINLEN, INT) \
  X(23, TERSEO, INT) \
  X(24, STAWIN, INT) \
  X(25, SPLASH, INT) \
  X(26, OROUTE, INT) \
  X(27, WNLINE, INT) \
  X(28, WNTRIM, INT) \
  X(29, STABAR, INT) \
  X(30, FILFMT, INT) \
  X(31, TOOLBR, INT) \
  X(32, CHKDUP, INT) \
  X(33, ECHOIN, INT) \
  X(34, ERRDLG, INT) \
  X(35, USEPNM, INT) \
  X(36, NSTEEP, INT) \
  X(37, NCRASH, INT) \
  X(38, NSLPDR, INT) \
  X(39, SELCON, INT) \
  X(40, PRBLVL, INT) \
  X(41, SOLVEL, INT) \
  X(42, REDUCE, INT) \
  X(43, SCALEM, INT) \
  X(44, PRIMPR, INT) \
  X(45, DUALPR, INT) \
  X(46, DUALCO, INT) \
  X(47, RCMPSN, INT) \
  X(48, MREGEN, INT) \
  X(49, BRANDR, INT) \
  X(50, BRANPR, INT) \
  X(51, CUTOFF, REAL) \
  X(52, STRONG, INT) \
  X(53, REOPTB, INT) \
  X(54, REOPTX, INT) \
  X(55, MAXCTP, INT) \
  X(56, RCTLIM, REAL) \
  X(57, GUBCTS, INT) \
  X(58, FLWCTS, INT) \
  X(59, LFTCTS, INT) \
  X(60, PLOCTS, INT) \
  X(61, DISCTS, INT) \
  X(62, KNPCTS, INT) \
  X(63, LATCTS, INT) \
  X(64, GOMCTS, INT) \
  X(65, COFCTS, INT) \
  X(66, GCDCTS, INT) \
  X(67, SCLRLM, INT) \
  X(68, SCLRDL, INT) \
  X(69, PRNCLR, INT) \
  X(70, MULTIS, INT) \
  X(71, USEQPR, INT) \
  X(72, GLOBAL, INT) \
  X(73, LNRISE, INT) \
  X(74, LNBIGM, REAL) \
  X(75, LNDLTA, REAL) \
  X(76, BASCTS, INT) \
  X(77, MAXCTR, INT) \
  X(78, HUMNTM, INT) \
  X(79, DECOMP, INT) \
  X(80, GLBOPT, REAL) \
  X(81, GLBDLT, REAL) \
  X(82, GLBVBD, REAL) \
  X(83, GLBUBD, INT) \
  X(84, GLBBRN, INT) \
  X(85, GLBBXS, INT) \
  X(86, GLBREF, INT) \
  X(87, SUBOUT, INT) \
  X(88, NLPVER, INT) \
  X(89, DBGCLD, INT) \
  X(90, DBGWRM, INT) \
  X(91, LCRASH, INT) \
  X(92, BCROSS, INT) \
  X(93, LOWMEM, INT) \
  X(94, FILOUT, INT) \
  X(95, DBGLVL, INT) \
  X(96, UNARYM, INT) \
  X(97, LINEAR, INT) \
  X(98, LOPTOL, REAL) \
  X(99, SECORD, INT) \
  X(100, NONNEG, INT) \
  X(101, BIGMVL, REAL)

// One named field per option; HURDLE has a set flag and a value.
#define TLV_FIELD_REAL(N) double N;
#define TLV_FIELD_INT(N) int32_t N;
#define TLV_FIELD_NONE(N) int32_t N##SET; double N;
#define TLV_OPTION_FIELD(num, N, K) TLV_FIELD_##K(N)
struct OptionFields {
  TLV_OPTION_LIST(TLV_OPTION_FIELD)
};
#undef TLV_OPTION_FIELD
#undef TLV_FIELD_REAL
#undef TLV_FIELD_INT
#undef TLV_FIELD_NONE

// Option numbers by name, for the code that reads one option's vector slot.
enum OptionNumber : int32_t {
#define TLV_OPTION_ENUM(num, N, K) kOpt_##N = num,
  TLV_OPTION_LIST(TLV_OPTION_ENUM)
#undef TLV_OPTION_ENUM
};

}  // namespace telvar

#endif
