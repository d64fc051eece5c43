// The parameters of the infeasibility and unboundedness analysis.
#pragma once

#include <cstdint>

struct IisParamBlock {
  int32_t topOpt;           // 552
  int32_t reOpt;            // 553
  int32_t printLevel;       // 555
  int32_t useSFilter;       // 554
  int32_t useEFilter;       // 560
  int32_t infeasNorm;       // 556
  int32_t iterLimit;        // 557
  int32_t timeLimit;        // 558
  int32_t iisAnalyzeLevel;  // 550
  int32_t iusAnalyzeLevel;  // 551
  int32_t method;           // 559
  int32_t useGop;           // 561
};

// Sets *out to null, allocates a block with every default and stores it.
// Returns 0 or 2001.
int iisius_default_params(IisParamBlock** out);
