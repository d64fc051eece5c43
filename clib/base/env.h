// The library environment: the message table, the default parameter block of
// each solver family, the list of its models, the infinity value, the
// environment log function and the interior-point kit's environment.
#pragma once

#include <cstdint>

#include "quorv.h"

struct LpParamBlock;
struct MipParamBlock;
struct NlpParamBlock;
struct GopParamBlock;
struct IisParamBlock;
struct KitEnv;

typedef int (*QvEnvLogFunc)(QuorvEnv* env, char* text, void* userData);

struct ModelListNode {
  QuorvModel* model;
  ModelListNode* next;
};

struct QuorvEnv {
  char* msgPool;
  int32_t* msgIndex;
  int32_t msgLen;
  int32_t msgCap;
  LpParamBlock* LPPam;
  MipParamBlock* MIPPam;
  NlpParamBlock* NLPPam;
  GopParamBlock* GOPPam;
  IisParamBlock* IISPam;
  ModelListNode* models;  // newest first
  double infinity;
  QvEnvLogFunc logFunc;
  void* logData;
  KitEnv* kitEnv;  // null when the kit could not make one
};

QuorvEnv* env_construct(int* code);
KitEnv* env_make_kit_env();
void env_delete_kit_env(KitEnv** kitEnv);
int env_copy_infinity(const QuorvEnv* from, QuorvEnv* to);
