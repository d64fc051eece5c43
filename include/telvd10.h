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

/* Registers a host array together with the number of doubles it holds: a
 * model that reads or writes past them gets its @POINTER error instead.
 * Results as QVsetPointerTlv; 4 for a negative length. */
int QVsetPointerLenTlv(TlvEnv *env, double *first, int length, int *pointerCount);

/* One whole run per call: create an environment, open the log, register the
 * pointers, run the script, close the log, delete the environment. */
typedef struct TlvScriptRequest {
  const char *script;   /* required */
  const char *logFile;  /* or NULL */
  void *reserved;       /* ignored */
  double **pointers;    /* pointer-number order, ended by NULL; or NULL */
} TlvScriptRequest;

/* mode: 1 script only, 2 and 3 with the log file, 4 with the log file and the
 * pointers. status: 0 the script ran; 1 no script or a mode outside 1 to 4;
 * 2 no environment, a pointer not registered or the run failed; 3 the log
 * file could not be opened. */
void TVCSCRIPT(TlvScriptRequest *request, int *mode, int *status);
/* Pointer n addresses values from its 1-based position positions[n - 1]
 * onward; a first position of 0 registers none. status: 0 the script ran;
 * 1 no script, no positions, a position below 1 or no array; 2 no
 * environment, the log file not opened, a pointer not registered or the run
 * failed. */
void TVVBSCRIPT(const char *script, const char *logFile, int *count, double *values,
                int *positions, int *status);

/* The earlier interface: one process-wide solver callback that TVCSCRIPT
 * installs in every environment it creates, and progress values by the
 * earlier codes (0 iterations, 1 objective, 2 nonlinear variables,
 * 3 infeasibility, 4 nonlinear constraints, 5 best objective, 6 best bound;
 * any other code as QVgetCallbackInfoTlv). The callable library's quorv.h
 * declares other functions of the same two names, so these are declared
 * only for a host that asks for them by defining TELVD10_EARLIER_INTERFACE
 * before it includes this header; such a host cannot also include quorv.h
 * (a translation unit that tries is refused with a message, in either
 * order). The library exports them under these names either way. */
#ifdef TELVD10_EARLIER_INTERFACE
#ifdef QUORV_H
#error "TELVD10_EARLIER_INTERFACE: telvd10's QVsetCallback and QVgetCallbackInfo clash with quorv.h's; include only one of the two headers in this file"
#endif
#define TELVD10_EARLIER_DECLARED
void QVsetCallback(void *ignored, TlvSolverCallback fn, void *userData);
int QVgetCallbackInfo(TlvEnv *env, int code, void *out);
#endif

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
