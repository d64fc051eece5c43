/* Telvar embedding interface, telvd10: runs the Telvar modeling engine on
 * scripts of engine commands inside a host program.
 *
 * A host creates an environment, may open a log file, register the addresses
 * of its own arrays of doubles (the model's @POINTER n addresses the n-th
 * registration) and callbacks, runs any number of scripts and deletes the
 * environment. Callbacks run inside QVexecuteScriptTlv on the caller's thread.
 * Results: 0 success; 1 failure (memory, engine run); 2 the log file could not
 * be opened; 3 a NULL argument; 4 an unrecognised code; 5 a value that is not
 * available yet.
 */
#ifndef TELVD10_H
#define TELVD10_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TlvEnv TlvEnv;
typedef int (*TlvSolverCallback)(TlvEnv *env, int reserved, void *userData);
typedef int (*TlvErrorCallback)(TlvEnv *env, void *userData, int errorNumber, const char *text);
TlvEnv *QVcreateEnvTlv(void);  int QVdeleteEnvTlv(TlvEnv *env);
int QVexecuteScriptTlv(TlvEnv *env, const char *script);
int QVopenLogFileTlv(TlvEnv *env, const char *fileName);  int QVcloseLogFileTlv(TlvEnv *env);
int QVsetPointerTlv(TlvEnv *env, double *first, int *pointerCount);  int QVclearPointersTlv(TlvEnv *env);
int QVsetCallbackSolverTlv(TlvEnv *env, TlvSolverCallback fn, void *userData);
int QVsetCallbackErrorTlv(TlvEnv *env, TlvErrorCallback fn, void *userData);
int QVgetCallbackInfoTlv(TlvEnv *env, int code, void *out);

/* Codes of QVgetCallbackInfoTlv: 0 to 8 give an int, 9 to 12 a double. */
#define TLV_INFO_VARS            0
#define TLV_INFO_INT_VARS        1
#define TLV_INFO_NL_VARS         2
#define TLV_INFO_CONS            3
#define TLV_INFO_NL_CONS         4
#define TLV_INFO_NONZ            5
#define TLV_INFO_NL_NONZ         6
#define TLV_INFO_ITERATIONS      7
#define TLV_INFO_BRANCHES        8
#define TLV_INFO_INFEASIBILITY   9
#define TLV_INFO_OBJECTIVE       10
#define TLV_INFO_BEST_BOUND      11
#define TLV_INFO_BEST_OBJECTIVE  12

/* Status codes the engine reports while it counts and generates (the sign is
 * ignored). */
#define TLV_STAT_VARS            1
#define TLV_STAT_CONS            2
#define TLV_STAT_NONZ            3
#define TLV_STAT_INT_VARS        4
#define TLV_STAT_NL_NONZ         5
#define TLV_STAT_NL_CONS         6
#define TLV_STAT_NL_VARS         7

#ifdef __cplusplus
}
#endif

#endif
