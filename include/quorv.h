/* Quorv callable optimization library, version 4.1: the public C interface.
 *
 * Every function returns 0 or one of the library's error codes (2001 to 2065;
 * QVgetErrorMessage turns a code into text), except the constructors, which
 * return the new handle and report their code through an out-argument.
 * Indices are 0-based. The library copies every array it is given.
 */
#ifndef QUORV_H
#define QUORV_H

#if defined(QUORV_BUILD) && defined(__GNUC__)
#define QV_API __attribute__((visibility("default")))
#else
#define QV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QuorvEnv QuorvEnv;
typedef struct QuorvModel QuorvModel;

/* Value that stands for an infinite bound. */
#define QV_INFINITY 1.0E30

/* Model and solution status values. */
#define QV_STATUS_GLOBAL_OPTIMUM           1
#define QV_STATUS_OPTIMUM                  2
#define QV_STATUS_INFEASIBLE               3
#define QV_STATUS_UNBOUNDED                4
#define QV_STATUS_FEASIBLE                 5
#define QV_STATUS_INFEASIBLE_OR_UNBOUNDED  6
#define QV_STATUS_LOCAL_OPTIMUM            8
#define QV_STATUS_LOCAL_INFEASIBLE         9
#define QV_STATUS_CUTOFF                   10
#define QV_STATUS_SOLVER_ERROR             11
#define QV_STATUS_UNKNOWN                  12
#define QV_STATUS_UNLOADED                 13
#define QV_STATUS_LOADED                   14

/* Parameter ids. QV_IPARAM_ ids hold an int, QV_DPARAM_ ids a double. */
#define QV_IPARAM_OBJSENSE                         22
#define QV_DPARAM_CALLBACKFREQ                     23
#define QV_DPARAM_OBJPRINTMUL                      24
#define QV_IPARAM_CHECK_FOR_ERRORS                 25
#define QV_IPARAM_ALLOW_CNTRLBREAK                 26
#define QV_IPARAM_DECOMPOSITION_TYPE               27
#define QV_IPARAM_SPLEX_PREP                       28
#define QV_IPARAM_SPLEX_SCALE                      29
#define QV_IPARAM_SPLEX_ITRLMT                     30
#define QV_IPARAM_SPLEX_PPRICING                   31
#define QV_IPARAM_SPLEX_REFACFRQ                   32
#define QV_IPARAM_BARRIER_SOLVER                   33
#define QV_IPARAM_PROB_TO_SOLVE                    34
#define QV_IPARAM_LP_PRINTLEVEL                    35
#define QV_IPARAM_MPS_OBJ_WRITESTYLE               36
#define QV_IPARAM_SPLEX_DPRICING                   37
#define QV_IPARAM_SOL_REPORT_STYLE                 38
#define QV_IPARAM_INSTRUCT_LOADTYPE                39
#define QV_IPARAM_SPLEX_DUAL_PHASE                 40
#define QV_IPARAM_LP_PRELEVEL                      41
#define QV_IPARAM_STRING_LENLMT                    42
#define QV_IPARAM_USE_NAMEDATA                     43
#define QV_IPARAM_SOLVER_IUSOL                     51
#define QV_IPARAM_SOLVER_TIMLMT                    52
#define QV_DPARAM_SOLVER_CUTOFFVAL                 53
#define QV_DPARAM_SOLVER_FEASTOL                   54
#define QV_IPARAM_SOLVER_RESTART                   55
#define QV_IPARAM_SOLVER_IPMSOL                    56
#define QV_DPARAM_SOLVER_OPTTOL                    57
#define QV_IPARAM_SOLVER_USECUTOFFVAL              58
#define QV_IPARAM_SOLVER_PRE_ELIM_FILL             59
#define QV_IPARAM_NLP_SOLVE_AS_LP                  200
#define QV_IPARAM_NLP_SOLVER                       201
#define QV_IPARAM_NLP_SUBSOLVER                    202
#define QV_IPARAM_NLP_PRINTLEVEL                   203
#define QV_DPARAM_NLP_PSTEP_FINITEDIFF             204
#define QV_IPARAM_NLP_DERIV_DIFFTYPE               205
#define QV_DPARAM_NLP_FEASTOL                      206
#define QV_DPARAM_NLP_REDGTOL                      207
#define QV_IPARAM_NLP_USE_CRASH                    208
#define QV_IPARAM_NLP_USE_STEEPEDGE                209
#define QV_IPARAM_NLP_USE_SLP                      210
#define QV_IPARAM_NLP_USE_SELCONEVAL               211
#define QV_IPARAM_NLP_PRELEVEL                     212
#define QV_IPARAM_NLP_ITRLMT                       213
#define QV_IPARAM_NLP_LINEARZ                      214
#define QV_IPARAM_NLP_LINEARITY                    215
#define QV_IPARAM_NLP_STARTPOINT                   216
#define QV_IPARAM_NLP_CONVEXRELAX                  217
#define QV_IPARAM_NLP_CR_ALG_REFORM                218
#define QV_IPARAM_NLP_QUADCHK                      219
#define QV_IPARAM_NLP_AUTODERIV                    220
#define QV_IPARAM_NLP_MAXLOCALSEARCH               221
#define QV_IPARAM_NLP_CONVEX                       222
#define QV_IPARAM_NLP_CONOPT_VER                   223
#define QV_IPARAM_NLP_USE_QUORV_CRASH              224
#define QV_IPARAM_NLP_STALL_ITRLMT                 225
#define QV_IPARAM_NLP_AUTOHESS                     226
#define QV_IPARAM_MIP_TIMLIM                       300
#define QV_IPARAM_MIP_AOPTTIMLIM                   301
#define QV_IPARAM_MIP_LSOLTIMLIM                   302
#define QV_IPARAM_MIP_PRELEVEL                     303
#define QV_IPARAM_MIP_NODESELRULE                  304
#define QV_DPARAM_MIP_INTTOL                       305
#define QV_DPARAM_MIP_RELINTTOL                    306
#define QV_DPARAM_MIP_RELOPTTOL                    307
#define QV_DPARAM_MIP_PEROPTTOL                    308
#define QV_IPARAM_MIP_MAXCUTPASS_TOP               309
#define QV_IPARAM_MIP_MAXCUTPASS_TREE              310
#define QV_DPARAM_MIP_ADDCUTPER                    311
#define QV_DPARAM_MIP_ADDCUTPER_TREE               312
#define QV_IPARAM_MIP_MAXNONIMP_CUTPASS            313
#define QV_IPARAM_MIP_CUTLEVEL_TOP                 314
#define QV_IPARAM_MIP_CUTLEVEL_TREE                315
#define QV_IPARAM_MIP_CUTTIMLIM                    316
#define QV_IPARAM_MIP_CUTDEPTH                     317
#define QV_IPARAM_MIP_CUTFREQ                      318
#define QV_IPARAM_MIP_HEULEVEL                     319
#define QV_IPARAM_MIP_PRINTLEVEL                   320
#define QV_IPARAM_MIP_PREPRINTLEVEL                321
#define QV_DPARAM_MIP_CUTOFFOBJ                    322
#define QV_IPARAM_MIP_STRONGBRANCHLEVEL            324
#define QV_IPARAM_MIP_TREEREORDERLEVEL             325
#define QV_IPARAM_MIP_BRANCHDIR                    326
#define QV_IPARAM_MIP_TOPOPT                       327
#define QV_IPARAM_MIP_REOPT                        328
#define QV_IPARAM_MIP_SOLVERTYPE                   329
#define QV_IPARAM_MIP_KEEPINMEM                    330
#define QV_IPARAM_MIP_BRANCHRULE                   331
#define QV_DPARAM_MIP_REDCOSTFIX_CUTOFF            332
#define QV_DPARAM_MIP_ADDCUTOBJTOL                 333
#define QV_IPARAM_MIP_HEUMINTIMLIM                 334
#define QV_IPARAM_MIP_BRANCH_PRIO                  335
#define QV_IPARAM_MIP_SCALING_BOUND                336
#define QV_DPARAM_MIP_PSEUDOCOST_WEIGT             337
#define QV_DPARAM_MIP_LBIGM                        338
#define QV_DPARAM_MIP_DELTA                        339
#define QV_IPARAM_MIP_DUAL_SOLUTION                340
#define QV_IPARAM_MIP_BRANCH_LIMIT                 341
#define QV_IPARAM_MIP_ITRLIM                       342
#define QV_IPARAM_MIP_AGGCUTLIM_TOP                343
#define QV_IPARAM_MIP_AGGCUTLIM_TREE               344
#define QV_IPARAM_MIP_SWITCHFAC_SIM_IPM            345
#define QV_IPARAM_MIP_ANODES_SWITCH_DF             346
#define QV_DPARAM_MIP_ABSOPTTOL                    347
#define QV_DPARAM_MIP_MINABSOBJSTEP                348
#define QV_IPARAM_MIP_PSEUDOCOST_RULE              349
#define QV_IPARAM_MIP_USE_ENUM_HEU                 350
#define QV_IPARAM_MIP_PRELEVEL_TREE                351
#define QV_DPARAM_MIP_REDCOSTFIX_CUTOFF_TREE       352
#define QV_IPARAM_MIP_USE_INT_ZERO_TOL             353
#define QV_IPARAM_MIP_USE_CUTS_HEU                 354
#define QV_DPARAM_MIP_BIGM_FOR_INTTOL              355
#define QV_IPARAM_MIP_STRONGBRANCHDONUM            366
#define QV_IPARAM_MIP_MAKECUT_INACTIVE_COUNT       367
#define QV_IPARAM_MIP_PRE_ELIM_FILL                368
#define QV_DPARAM_GOP_OPTTOL                       400
#define QV_DPARAM_GOP_FLTTOL                       401
#define QV_DPARAM_GOP_BOXTOL                       402
#define QV_DPARAM_GOP_WIDTOL                       403
#define QV_DPARAM_GOP_DELTATOL                     404
#define QV_DPARAM_GOP_BNDLIM                       405
#define QV_IPARAM_GOP_TIMLIM                       406
#define QV_IPARAM_GOP_OPTCHKMD                     407
#define QV_IPARAM_GOP_BRANCHMD                     408
#define QV_IPARAM_GOP_MAXWIDMD                     409
#define QV_IPARAM_GOP_PRELEVEL                     410
#define QV_IPARAM_GOP_POSTLEVEL                    411
#define QV_IPARAM_GOP_BBSRCHMD                     412
#define QV_IPARAM_GOP_DECOMPPTMD                   413
#define QV_IPARAM_GOP_ALGREFORMMD                  414
#define QV_IPARAM_GOP_RELBRNDMD                    415
#define QV_IPARAM_GOP_PRINTLEVEL                   416
#define QV_IPARAM_GOP_USEBNDLIM                    417
#define QV_IPARAM_GOP_BRANCH_LIMIT                 418
#define QV_IPARAM_GOP_CORELEVEL                    419
#define QV_IPARAM_GOP_OPT_MODE                     420
#define QV_IPARAM_GOP_HEU_MODE                     421
#define QV_IPARAM_GOP_SUBOUT_MODE                  422
#define QV_IPARAM_GOP_USE_NLPSOLVE                 423
#define QV_IPARAM_GOP_LSOLBRANLIM                  424
#define QV_IPARAM_GOP_LPSOPT                       425
#define QV_IPARAM_IIS_ANALYZE_LEVEL                550
#define QV_IPARAM_IUS_ANALYZE_LEVEL                551
#define QV_IPARAM_IIS_TOPOPT                       552
#define QV_IPARAM_IIS_REOPT                        553
#define QV_IPARAM_IIS_USE_SFILTER                  554
#define QV_IPARAM_IIS_PRINT_LEVEL                  555
#define QV_IPARAM_IIS_INFEAS_NORM                  556
#define QV_IPARAM_IIS_ITER_LIMIT                   557
#define QV_IPARAM_IIS_TIME_LIMIT                   558
#define QV_IPARAM_IIS_METHOD                       559
#define QV_IPARAM_IIS_USE_EFILTER                  560
#define QV_IPARAM_IIS_USE_GOP                      561
#define QV_DPARAM_LP_MIN_FEASTOL                   20060
#define QV_DPARAM_LP_MAX_FEASTOL                   20061
#define QV_DPARAM_LP_MIN_OPTTOL                    20062
#define QV_DPARAM_LP_MAX_OPTTOL                    20063
#define QV_DPARAM_LP_MIN_PIVTOL                    20064
#define QV_DPARAM_LP_MAX_PIVTOL                    20065
#define QV_DPARAM_LP_AIJ_ZEROTOL                   20066
#define QV_DPARAM_LP_PIV_ZEROTOL                   20067
#define QV_DPARAM_LP_PIV_BIGTOL                    20068
#define QV_DPARAM_LP_BIGM                          20069
#define QV_DPARAM_LP_BNDINF                        20070
#define QV_DPARAM_LP_INFINITY                      20071
#define QV_IPARAM_LP_PPARTIAL                      20072
#define QV_IPARAM_LP_DPARTIAL                      20073
#define QV_IPARAM_LP_DRATIO                        20074
#define QV_IPARAM_LP_PRATIO                        20075
#define QV_IPARAM_LP_RATRANGE                      20076
#define QV_IPARAM_LP_DPSWITCH                      20077
#define QV_IPARAM_LP_PALLOC                        20078
#define QV_IPARAM_LP_PRTFG                         20079
#define QV_IPARAM_LP_OPRFREE                       20080

/* The MIP cutoff switch: reads 1 while QV_DPARAM_MIP_CUTOFFOBJ is in force. */
#define QV_IPARAM_MIP_USECUTOFFOBJ                 323

/* Read-only version ids. */
#define QV_IPARAM_VER_MAJOR                        990
#define QV_IPARAM_VER_MINOR                        991
#define QV_IPARAM_VER_BUILD                        992
#define QV_IPARAM_VER_REVISION                     993

/* Environments and models. The text argument of QVcreateEnv is not read. */
QV_API QuorvEnv *QVcreateEnv(int *pnErrorcode, const char *pszReserved);
QV_API int QVdeleteEnv(QuorvEnv **pEnv);
QV_API QuorvModel *QVcreateModel(QuorvEnv *pEnv, int *pnErrorcode);
QV_API int QVdeleteModel(QuorvModel **pModel);

/* Error messages. The buffer must hold the longest text (140 bytes). */
QV_API int QVgetErrorMessage(QuorvEnv *pEnv, int nErrorcode, char *pachMessage);
QV_API int QVgetFileError(QuorvModel *pModel, int *pnLinenum, char *pachLinetxt);

/* Parameters of a model. */
QV_API int QVsetModelIntParameter(QuorvModel *pModel, int nParameter, int nValue);
QV_API int QVsetModelDouParameter(QuorvModel *pModel, int nParameter, double dValue);
QV_API int QVsetModelParameter(QuorvModel *pModel, int nParameter, void *pvValue);
QV_API int QVgetModelIntParameter(QuorvModel *pModel, int nParameter, int *pnValue);
QV_API int QVgetModelDouParameter(QuorvModel *pModel, int nParameter, double *pdValue);
QV_API int QVgetModelParameter(QuorvModel *pModel, int nParameter, void *pvValue);

/* Parameters of an environment: the defaults of the models created later. */
QV_API int QVsetEnvIntParameter(QuorvEnv *pEnv, int nParameter, int nValue);
QV_API int QVsetEnvDouParameter(QuorvEnv *pEnv, int nParameter, double dValue);
QV_API int QVsetEnvParameter(QuorvEnv *pEnv, int nParameter, void *pvValue);
QV_API int QVgetEnvIntParameter(QuorvEnv *pEnv, int nParameter, int *pnValue);
QV_API int QVgetEnvDouParameter(QuorvEnv *pEnv, int nParameter, double *pdValue);
QV_API int QVgetEnvParameter(QuorvEnv *pEnv, int nParameter, void *pvValue);

/* Callback function types. */
/* @@callback-types@@ */

/* Information ids of QVgetInfo. */
/* @@info-ids@@ */

/* Loading the linear model. */
/* @@loading@@ */

/* Model data queries. */
/* @@model-queries@@ */

/* Solution and information queries. */
/* @@solution-queries@@ */

/* Callbacks and callback information. */
/* @@callbacks@@ */

/* Memory release and log functions. */
/* @@memory-log@@ */

/* Basis solves, solver memory and model compression. */
/* @@advanced@@ */

#ifdef __cplusplus
}
#endif

#endif /* QUORV_H */
