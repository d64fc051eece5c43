/* Quorv callable optimization library, version 4.1: the public C interface.
 *
 * Every function returns 0 or one of the library's error codes (2001 to 2065;
 * QVgetErrorMessage turns a code into text), except the constructors, which
 * return the new handle and report their code through an out-argument.
 * Indices are 0-based. The library copies every array it is given.
 */
#ifndef QUORV_H
#define QUORV_H

/* telvd10.h declares the embedding interface's earlier QVsetCallback and
 * QVgetCallbackInfo, which differ from this library's, only on request
 * (TELVD10_EARLIER_INTERFACE); a file that asked for them cannot include
 * this header too. */
#ifdef TELVD10_EARLIER_DECLARED
#error "TELVD10_EARLIER_INTERFACE: telvd10's QVsetCallback and QVgetCallbackInfo clash with quorv.h's; include only one of the two headers in this file"
#endif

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

/* Basis statuses of a column or of a row's slack. */
#define QV_BASTYPE_BAS                     0
#define QV_BASTYPE_ATLO                    (-1)
#define QV_BASTYPE_ATUP                    (-2)
#define QV_BASTYPE_FNUL                    (-3)
#define QV_BASTYPE_SBAS                    (-4)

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

/* Opcodes of the instruction lists (postfix rows of QVloadNLPCode and the
 * row-wise input). Pushes and counted operators are followed by operand words. */
#define EP_NO_OP                                    0
#define EP_PLUS                                     1001
#define EP_MINUS                                    1002
#define EP_MULTIPLY                                 1003
#define EP_DIVIDE                                   1004
#define EP_POWER                                    1005
#define EP_EQUAL                                    1006
#define EP_NOT_EQUAL                                1007
#define EP_LTOREQ                                   1008
#define EP_GTOREQ                                   1009
#define EP_LTHAN                                    1010
#define EP_GTHAN                                    1011
#define EP_AND                                      1012
#define EP_OR                                       1013
#define EP_NOT                                      1014
#define EP_PERCENT                                  1015
#define EP_POSATE                                   1016
#define EP_NEGATE                                   1017
#define EP_ABS                                      1018
#define EP_SQRT                                     1019
#define EP_LOG                                      1020
#define EP_LN                                       1021
#define EP_PI                                       1022
#define EP_SIN                                      1023
#define EP_COS                                      1024
#define EP_TAN                                      1025
#define EP_ATAN2                                    1026
#define EP_ATAN                                     1027
#define EP_ASIN                                     1028
#define EP_ACOS                                     1029
#define EP_EXP                                      1030
#define EP_MOD                                      1031
#define EP_FALSE                                    1032
#define EP_TRUE                                     1033
#define EP_IF                                       1034
#define EP_PSN                                      1035
#define EP_PSL                                      1036
#define EP_LGM                                      1037
#define EP_SIGN                                     1038
#define EP_FLOOR                                    1039
#define EP_FPA                                      1040
#define EP_FPL                                      1041
#define EP_PEL                                      1042
#define EP_PEB                                      1043
#define EP_PPS                                      1044
#define EP_PPL                                      1045
#define EP_PTD                                      1046
#define EP_PCX                                      1047
#define EP_WRAP                                     1048
#define EP_PBN                                      1049
#define EP_PFS                                      1050
#define EP_PFD                                      1051
#define EP_PHG                                      1052
#define EP_RAND                                     1053
#define EP_USER                                     1054
#define EP_SUM                                      1055
#define EP_AVG                                      1056
#define EP_MIN                                      1057
#define EP_MAX                                      1058
#define EP_NPV                                      1059
#define EP_VAND                                     1060
#define EP_VOR                                      1061
#define EP_PUSH_NUM                                 1062
#define EP_PUSH_VAR                                 1063
#define EP_NORMDENS                                 1064
#define EP_NORMINV                                  1065
#define EP_TRIAINV                                  1066
#define EP_EXPOINV                                  1067
#define EP_UNIFINV                                  1068
#define EP_MULTINV                                  1069
#define EP_USRCOD                                   1070
#define EP_SUMPROD                                  1071
#define EP_SUMIF                                    1072
#define EP_VLOOKUP                                  1073
#define EP_VPUSH_NUM                                1074
#define EP_VPUSH_VAR                                1075
#define EP_VMULT                                    1076
#define EP_SQR                                      1077
#define EP_SINH                                     1078
#define EP_COSH                                     1079
#define EP_TANH                                     1080
#define EP_ASINH                                    1081
#define EP_ACOSH                                    1082
#define EP_ATANH                                    1083
#define EP_LOGB                                     1084
#define EP_LOGX                                     1085
#define EP_LNX                                      1086
#define EP_TRUNC                                    1087
#define EP_NORMSINV                                 1088
#define EP_INT                                      1089
#define EP_PUSH_STR                                 1090
#define EP_VPUSH_STR                                1091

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

/* Parameter files. */
/* One entry of a parameter list: the id, the name searched in the file
 * (null: skipped), the text the value is echoed with (null: no echo) and the
 * type, 4 for an int and 8 for a double. */
typedef struct QVparamEntry {
  int nId;
  const char *pszName;
  const char *pszDesc;
  int nType;
} QVparamEntry;
/* Writes one "NAME = value" line per parameter of the model and the
 * companion file (the name's part after its last dot replaced by
 * "_param.csv") with the names and the values. A double is written with
 * "%g" when that reads back as the same value, else with 17 digits. */
QV_API int QVwriteModelParameter(QuorvModel *pModel, const char *pszFname);
/* Read such a file into a model or an environment (every parameter but
 * QV_IPARAM_LP_OPRFREE); a line counts when "=" and a number follow the
 * name, the first such line of a name wins. */
QV_API int QVreadModelParameter(QuorvModel *pModel, const char *pszFname);
QV_API int QVreadEnvParameter(QuorvEnv *pEnv, const char *pszFname);
/* The same over a caller's list of nCount entries; a null file name reads
 * quorv.par. Returns the code of the last parameter set (0 when none was
 * found), or 2012 for an entry whose type is not 4 or 8. */
QV_API int QVloadModelParameter(QuorvModel *pModel, const char *pszFname, int nCount,
                                const QVparamEntry *paList);
QV_API int QVloadEnvParameter(QuorvEnv *pEnv, const char *pszFname, int nCount,
                              const QVparamEntry *paList);
/* One line of comma-separated labels and one of values: nLayout 0 to 9 and
 * 11 to 14 pick a built-in layout of solve and model figures, 10 lists the
 * parameters. With a file name the layout is read from the file instead, one
 * item per line: label, printf format (one conversion: d, i, u or x for an
 * integer item, e, f or g for a double, s for a text) and item name. Returns
 * the code of the last item read; 2025 when a file's format does not fit its
 * item (the item is skipped), and 2025 with both texts empty when an item
 * would print more than 268 characters. Both buffers must hold the whole
 * line. */
QV_API int QVgetFormattedInfo(QuorvModel *pModel, const char *pszFname, char *pachLabels,
                              char *pachValues, int nLayout);

/* Callback function types. */
/* @@callback-types@@ */
/* Every callback gets the model first and returns an int. Rows are 0-based,
 * -1 standing for the objective. */
/* Progress: called at the solvers' check points; nonzero asks them to stop. */
typedef int (*QV_CALLBACK_FUNC)(QuorvModel *pModel, int nLocation, void *pvUserData);
/* Log function of an environment. */
typedef int (*QV_ENV_LOG_FUNC)(QuorvEnv *pEnv, char *pszText, void *pvUserData);
/* Log: one text the library writes. */
typedef int (*QV_LOG_FUNC)(QuorvModel *pModel, char *pszText, void *pvUserData);
/* Function evaluation: nMode 1 asks for the value, 2 for the derivatives of the
 * listed variables, 3 for both; nIndexBase is subtracted from nRow and from
 * every entry of panVarIndices. Failures are added to *pnErrorCount. */
typedef int (*QV_FDE_FUNC)(QuorvModel *pModel, void *pvUserData, int nIndexBase, int nRow,
                           int nMode, double *padX, int nNewPoint, int *panVarIndices,
                           int nVarCount, double *pdValue, double *padDerivatives,
                           int *pnErrorCount);
/* Function value of one row; nChangedVar is -1 at a new point. */
typedef int (*QV_FUNCALC_FUNC)(QuorvModel *pModel, void *pvUserData, int nRow, double *padX,
                               int nChangedVar, double dReserved, double *pdValue,
                               void *pvReserved);
/* Gradient of one row: QVsetGradcalc's function writes padPartials[i] for
 * column panCols[i]; QVsetGradcalcFullPartial's function gets the full-length
 * derivative vector, indexed by column, as its last argument. */
typedef int (*QV_GRADCALC_FUNC)(QuorvModel *pModel, void *pvUserData, int nRow, double *padX,
                                double *padLower, double *padUpper, int nNewPoint, int nCount,
                                int *panCols, double *padPartials);
/* Second derivatives of one row times a direction, for the listed columns. */
typedef int (*QV_HESSDC_FUNC)(QuorvModel *pModel, void *pvUserData, int nRow, double *padX,
                              double *padDirection, double *padLower, double *padUpper,
                              int nNewPoint, int nCount, int *panCols, double *padValues);
/* User instruction: nArgs argument values in, one result out; 0 for success. */
typedef int (*QV_USERCALC_FUNC)(QuorvModel *pModel, int nArgs, double *padArgs,
                                void *pvUserData, double *pdResult);
/* New MIP incumbent: its objective value and primal values. */
typedef int (*QV_MIP_CALLBACK_FUNC)(QuorvModel *pModel, void *pvUserData, double dObjective,
                                    double *padX);

/* Information ids of QVgetInfo. */
/* @@info-ids@@ */
/* Model sizes; QV_IINFO_NUM_SUF_ROWS to QV_IINFO_NUM_IUS_COLS count the sets of
 * the infeasibility and unboundedness analyses. */
#define QV_IINFO_NUM_CONS                          1200
#define QV_IINFO_NUM_VARS                          1201
#define QV_IINFO_NUM_NONZ                          1202
#define QV_IINFO_NUM_BIN                           1203
#define QV_IINFO_NUM_INT                           1204
#define QV_IINFO_NUM_CONT                          1205
#define QV_IINFO_NUM_QC_NONZ                       1206
#define QV_IINFO_NUM_NLP_NONZ                      1207
#define QV_IINFO_NUM_NLPOBJ_NONZ                   1208
#define QV_IINFO_NUM_RDCONS                        1209
#define QV_IINFO_NUM_RDVARS                        1210
#define QV_IINFO_NUM_RDNONZ                        1211
#define QV_IINFO_NUM_RDINT                         1212
#define QV_IINFO_LEN_VARNAMES                      1213
#define QV_IINFO_LEN_CONNAMES                      1214
#define QV_IINFO_NUM_NLP_CONS                      1215
#define QV_IINFO_NUM_NLP_VARS                      1216
#define QV_IINFO_NUM_SUF_ROWS                      1217
#define QV_IINFO_NUM_IIS_ROWS                      1218
#define QV_IINFO_NUM_SUF_BNDS                      1219
#define QV_IINFO_NUM_IIS_BNDS                      1220
#define QV_IINFO_NUM_SUF_COLS                      1221
#define QV_IINFO_NUM_IUS_COLS                      1222
#define QV_IINFO_NUM_CONES                         1223
#define QV_IINFO_NUM_CONE_NONZ                     1224
#define QV_IINFO_LEN_CONENAMES                     1225
/* Statistics of the instruction lists. */
#define QV_DINFO_INST_VAL_MIN_COEF                 1226
#define QV_IINFO_INST_VARNDX_MIN_COEF              1227
#define QV_IINFO_INST_CONNDX_MIN_COEF              1228
#define QV_DINFO_INST_VAL_MAX_COEF                 1229
#define QV_IINFO_INST_VARNDX_MAX_COEF              1230
#define QV_IINFO_INST_CONNDX_MAX_COEF              1231
#define QV_IINFO_NLP_CALL_FUN                      1271
#define QV_IINFO_NLP_CALL_DEV                      1272
#define QV_IINFO_NLP_CALL_HES                      1273
/* The continuous solution. */
#define QV_IINFO_METHOD                            1250
#define QV_DINFO_POBJ                              1251
#define QV_DINFO_DOBJ                              1252
#define QV_DINFO_PINFEAS                           1253
#define QV_DINFO_DINFEAS                           1254
#define QV_IINFO_MODEL_STATUS                      1255
#define QV_IINFO_PRIMAL_STATUS                     1256
#define QV_IINFO_DUAL_STATUS                       1257
#define QV_IINFO_BASIC_STATUS                      1258
#define QV_IINFO_BAR_ITER                          1259
#define QV_IINFO_SIM_ITER                          1260
#define QV_IINFO_NLP_ITER                          1261
#define QV_IINFO_ELAPSED_TIME                      1262
#define QV_DINFO_MSW_POBJ                          1263
#define QV_IINFO_MSW_PASS                          1264
#define QV_IINFO_MSW_NSOL                          1265
#define QV_IINFO_IPM_STATUS                        1266
#define QV_DINFO_IPM_POBJ                          1267
#define QV_DINFO_IPM_DOBJ                          1268
#define QV_DINFO_IPM_PINFEAS                       1269
#define QV_DINFO_IPM_DINFEAS                       1270
/* The MIP search. */
#define QV_IINFO_MIP_STATUS                        1300
#define QV_DINFO_MIP_OBJ                           1301
#define QV_DINFO_MIP_BESTBOUND                     1302
#define QV_IINFO_MIP_SIM_ITER                      1303
#define QV_IINFO_MIP_BAR_ITER                      1304
#define QV_IINFO_MIP_NLP_ITER                      1305
#define QV_IINFO_MIP_BRANCHCOUNT                   1306
#define QV_IINFO_MIP_NEWIPSOL                      1307
#define QV_IINFO_MIP_LPCOUNT                       1308
#define QV_IINFO_MIP_ACTIVENODES                   1309
#define QV_IINFO_MIP_LTYPE                         1310
#define QV_IINFO_MIP_AOPTTIMETOSTOP                1311
#define QV_IINFO_MIP_NUM_TOTAL_CUTS                1312
#define QV_IINFO_MIP_GUB_COVER_CUTS                1313
#define QV_IINFO_MIP_FLOW_COVER_CUTS               1314
#define QV_IINFO_MIP_LIFT_CUTS                     1315
#define QV_IINFO_MIP_PLAN_LOC_CUTS                 1316
#define QV_IINFO_MIP_DISAGG_CUTS                   1317
#define QV_IINFO_MIP_KNAPSUR_COVER_CUTS            1318
#define QV_IINFO_MIP_LATTICE_CUTS                  1319
#define QV_IINFO_MIP_GOMORY_CUTS                   1320
#define QV_IINFO_MIP_COEF_REDC_CUTS                1321
#define QV_IINFO_MIP_GCD_CUTS                      1322
#define QV_IINFO_MIP_OBJ_CUT                       1323
#define QV_IINFO_MIP_BASIS_CUTS                    1324
#define QV_IINFO_MIP_CARDGUB_CUTS                  1325
#define QV_IINFO_MIP_CLIQUE_CUTS                   1326
#define QV_IINFO_MIP_CONTRA_CUTS                   1327
#define QV_IINFO_MIP_GUB_CONS                      1328
#define QV_IINFO_MIP_GLB_CONS                      1329
#define QV_IINFO_MIP_PLANTLOC_CONS                 1330
#define QV_IINFO_MIP_DISAGG_CONS                   1331
#define QV_IINFO_MIP_SB_CONS                       1332
#define QV_IINFO_MIP_IKNAP_CONS                    1333
#define QV_IINFO_MIP_KNAP_CONS                     1334
#define QV_IINFO_MIP_NLP_CONS                      1335
#define QV_IINFO_MIP_CONT_CONS                     1336
#define QV_DINFO_MIP_TOT_TIME                      1347
#define QV_DINFO_MIP_OPT_TIME                      1348
#define QV_DINFO_MIP_HEU_TIME                      1349
#define QV_IINFO_MIP_SOLSTATUS_LAST_BRANCH         1350
#define QV_DINFO_MIP_SOLOBJVAL_LAST_BRANCH         1351
#define QV_IINFO_MIP_HEU_LEVEL                     1352
#define QV_DINFO_MIP_PFEAS                         1353
#define QV_DINFO_MIP_INTPFEAS                      1354
/* The global optimizer. */
#define QV_DINFO_GOP_OBJ                           1650
#define QV_IINFO_GOP_SIM_ITER                      1651
#define QV_IINFO_GOP_BAR_ITER                      1652
#define QV_IINFO_GOP_NLP_ITER                      1653
#define QV_DINFO_GOP_BESTBOUND                     1654
#define QV_IINFO_GOP_STATUS                        1655
#define QV_IINFO_GOP_LPCOUNT                       1656
#define QV_IINFO_GOP_NLPCOUNT                      1657
#define QV_IINFO_GOP_MIPCOUNT                      1658
#define QV_IINFO_GOP_NEWSOL                        1659
#define QV_IINFO_GOP_BOX                           1660
#define QV_IINFO_GOP_BBITER                        1661
#define QV_IINFO_GOP_SUBITER                       1662
#define QV_IINFO_GOP_MIPBRANCH                     1663
#define QV_IINFO_GOP_ACTIVEBOXES                   1664
#define QV_IINFO_GOP_TOT_TIME                      1665
#define QV_IINFO_GOP_MAXDEPTH                      1666
/* Items of the running solver, answered inside callbacks only. */
#define QV_DINFO_SUB_OBJ                           1700
#define QV_DINFO_SUB_PINF                          1701
#define QV_DINFO_CUR_OBJ                           1702
#define QV_IINFO_CUR_ITER                          1703
#define QV_DINFO_CUR_BEST_BOUND                    1704
#define QV_IINFO_CUR_STATUS                        1705
#define QV_IINFO_CUR_LP_COUNT                      1706
#define QV_IINFO_CUR_BRANCH_COUNT                  1707
#define QV_IINFO_CUR_ACTIVE_COUNT                  1708
#define QV_IINFO_CUR_NLP_COUNT                     1709
#define QV_IINFO_CUR_MIP_COUNT                     1710
#define QV_IINFO_CUR_CUT_COUNT                     1711
/* Progress of the model generation, answered inside callbacks only. */
#define QV_DINFO_GEN_PERCENT                       1800
#define QV_IINFO_GEN_NONZ_TTL                      1801
#define QV_IINFO_GEN_NONZ_NL                       1802
#define QV_IINFO_GEN_ROW_NL                        1803
#define QV_IINFO_GEN_VAR_NL                        1804
/* The infeasibility and unboundedness analyses. */
#define QV_IINFO_IIS_BAR_ITER                      1850
#define QV_IINFO_IIS_SIM_ITER                      1851
#define QV_IINFO_IIS_NLP_ITER                      1852
#define QV_IINFO_IIS_TOT_TIME                      1853
#define QV_IINFO_IIS_ACT_NODE                      1854
#define QV_IINFO_IIS_LPCOUNT                       1855
#define QV_IINFO_IIS_NLPCOUNT                      1856
#define QV_IINFO_IIS_MIPCOUNT                      1857
#define QV_IINFO_IUS_BAR_ITER                      1860
#define QV_IINFO_IUS_SIM_ITER                      1861
#define QV_IINFO_IUS_NLP_ITER                      1862
#define QV_IINFO_IUS_TOT_TIME                      1863
#define QV_IINFO_IUS_ACT_NODE                      1864
#define QV_IINFO_IUS_LPCOUNT                       1865
#define QV_IINFO_IUS_NLPCOUNT                      1866
#define QV_IINFO_IUS_MIPCOUNT                      1867
/* The code of the last optimize. */
#define QV_IINFO_ERR_OPTIM                         1999
/* Texts: the file part and the folder part of the last model file read. */
#define QV_SINFO_MODEL_NAME                        2000
#define QV_SINFO_MODEL_SOURCE                      2001

/* Loading the linear model. */
/* @@loading@@ */
/* Loads rows, columns, objective, bounds and the column-wise matrix into an
 * empty model. Column j owns the slots paiAcols[j] to paiAcols[j+1]-1; with
 * pacAcols given it uses the first pacAcols[j] of them, the rest being spare
 * room. nAnnz is the number of slots, paiAcols[nVars] - paiAcols[0]. Repeated
 * rows in a column are summed. padL and padU may be null (bounds [0, 1e30]).
 * Row types 'E', 'L', 'G', 'N'; nObjSense 1 minimizes, -1 maximizes. */
QV_API int QVloadLPData(QuorvModel *pModel, int nCons, int nVars, int nObjSense,
                        double dObjConst, const double *padC, const double *padB,
                        const char *pachConTypes, int nAnnz, const int *paiAcols,
                        const int *pacAcols, const double *padAcoef, const int *paiArows,
                        const double *padL, const double *padU);
/* Numbers that are not finite: QVloadLPData, QVloadQCData, QVloadNLPData,
 * QVmodifyAij, QVmodifyAj, QVmodifyRHS, QVmodifyObjective,
 * QVmodifyObjConstant, QVaddVariables and QVaddConstraints refuse a NaN or
 * an infinity in a coefficient, a cost, a right-hand side or the objective
 * constant with 2047 ("The input values fall out side allowed range."), also
 * where repeated entries sum beyond the largest double, and leave the model
 * as it was. Bounds are taken: NaN is no bound on its side (-1e30 below,
 * 1e30 above) and an infinity is 1e30 of its sign, in QVloadLPData, the
 * bound calls, QVaddVariables and the semicontinuous values. */
/* Column types 'C', 'I' or 'B', one per column; null changes nothing. */
QV_API int QVloadVarType(QuorvModel *pModel, const char *pachVartypes);
/* Names; any argument may be null. The arrays hold one name per row, column
 * or cone. */
QV_API int QVloadNameData(QuorvModel *pModel, const char *pszTitle, const char *pszObjName,
                          const char *pszRhsName, const char *pszRngName,
                          const char *pszBndname, char **paszConNames, char **paszVarNames,
                          char **paszConeNames);
/* Block number per row and per column, 0 for the linking block. */
QV_API int QVloadBlockStructure(QuorvModel *pModel, int nBlock, const int *panRblock,
                                const int *panCblock, int nType);
/* Quadratic terms (row -1 is the objective): a term (i, j, c) adds c*xi*xj
 * to its row for i < j and c*xi^2/2 for i = j. Repeated (i, j) pairs of a
 * row, in either order, are merged into one term with their average
 * coefficient. Replaces earlier terms; excludes cones and nonlinear data. */
QV_API int QVloadQCData(QuorvModel *pModel, int nQCnnz, const int *paiQCrows,
                        const int *paiQCcols1, const int *paiQCcols2, const double *padQCcoef);
/* Cones of types 'Q' and 'R'; cone k holds the columns paiConecols[
 * paiConebegcone[k]] to paiConecols[paiConebegcone[k+1]-1]. A column belongs
 * to at most one cone. Replaces earlier cones. */
QV_API int QVloadConeData(QuorvModel *pModel, int nCone, const char *pszConeTypes,
                          const int *paiConebegcone, const int *paiConecols);
/* Special ordered sets (types 1 to 3) and cardinality sets (type 4, which
 * need paiCARDnum); members as for the cones. Only into a model without sets. */
QV_API int QVloadSETSData(QuorvModel *pModel, int nSETS, const char *pszSETStype,
                          const int *paiCARDnum, const int *paiSETSbegcol,
                          const int *paiSETScols);
/* Semicontinuous columns: each is 0 or between padL[k] and padU[k], which
 * becomes its upper bound. Its lower bound must be 0 and its upper bound at
 * least padU[k]. Only into a model without semicontinuous columns. */
QV_API int QVloadSemiContData(QuorvModel *pModel, int nSCVars, const int *paiVars,
                              const double *padL, const double *padU);
/* Nonlinear structure per column: the rows paiNLProws[paiNLPcols[j]] ...
 * (panNLPcols[j] of them) that column j enters nonlinearly, with initial
 * coefficients padNLPcoef (may be null), and the nNLPobj columns of the
 * objective that are nonlinear with initial objective coefficients padNLPobj
 * (may be null; paiNLPobj is required even for nNLPobj 0). Excludes
 * quadratic terms and cones. */
QV_API int QVloadNLPData(QuorvModel *pModel, const int *paiNLPcols, const int *panNLPcols,
                         const double *padNLPcoef, const int *paiNLProws, int nNLPobj,
                         const int *paiNLPobj, const double *padNLPobj);

/* Bases, priorities, start points and loaded solutions. */
/* A basis: one status per column and per row (rows+cuts while the MIP search
 * runs), 0 or more for basic. It is checked whole against the bounds and the
 * row count before it is taken; a rejected one changes nothing. Null arrays
 * forget the basis. Basis files: format 1 is binary, the column statuses then
 * the row statuses as 32-bit little-endian integers; a negative format writes
 * the basis of the running simplex. */
QV_API int QVloadBasis(QuorvModel *pModel, const int *panCstatus, const int *panRstatus);
QV_API int QVreadBasis(QuorvModel *pModel, const char *pszFname, int nFormat);
QV_API int QVwriteBasis(QuorvModel *pModel, const char *pszFname, int nFormat);
/* Branching priorities per column (null removes them); the file holds a column
 * name and a priority per line. */
QV_API int QVloadVarPriorities(QuorvModel *pModel, const int *panCprior);
QV_API int QVreadVarPriorities(QuorvModel *pModel, const char *pszFname);
/* Start point per column (null removes it); the file holds a column name and
 * a value per line, lines starting with '*' or '!' being comments. */
QV_API int QVloadVarStartPoint(QuorvModel *pModel, const double *padPrimal);
QV_API int QVgetVarStartPoint(QuorvModel *pModel, double *padPrimal);
QV_API int QVreadVarStartPoint(QuorvModel *pModel, const char *pszFname);
/* A solution computed elsewhere. Missing slacks and objective are computed
 * from the primal values; the third argument of QVloadSolutionInfo is not
 * read. */
QV_API int QVloadPrimalSolution(QuorvModel *pModel, const int *pnStatus, const double *pdObjval,
                                const double *padPrimal, const double *padSlacks,
                                const double *pdPinfeas);
QV_API int QVloadDualSolution(QuorvModel *pModel, const int *pnStatus, const double *pdObjval,
                              const double *padDual, const double *padRedcosts,
                              const double *pdDinfeas);
QV_API int QVloadSolutionInfo(QuorvModel *pModel, const int *pnMethod, const int *pnElapsed,
                              const int *pnSpxIter, const int *pnBarIter, const int *pnNlpIter,
                              const int *pnPrimStatus, const int *pnDualStatus,
                              const int *pnBasStatus, const double *pdPobjval,
                              const double *pdDobjval, const double *pdPinfeas,
                              const double *pdDinfeas);

/* Modifying coefficients, bounds, types and objective. */
/* A coefficient of exactly 0 removes the entry; QVmodifyAj with null
 * values removes the listed rows' entries from the column. Bounds beyond
 * 1e30 (and NaN) are stored as infinite. Right-hand-side, row-type, bound and
 * objective changes keep the last simplex basis for a warm start. */
QV_API int QVmodifyAij(QuorvModel *pModel, int iCon, int iVar, double dAij);
QV_API int QVmodifyAj(QuorvModel *pModel, int iVar, int nCons, const int *paiCons,
                      const double *padAj);
QV_API int QVmodifyRHS(QuorvModel *pModel, int nCons, const int *paiCons, const double *padB);
QV_API int QVmodifyConstraintType(QuorvModel *pModel, int nCons, const int *paiCons,
                                  const char *pachConTypes);
QV_API int QVmodifyVariableType(QuorvModel *pModel, int nVars, const int *paiVars,
                                const char *pachVarTypes);
QV_API int QVmodifyUpperBounds(QuorvModel *pModel, int nVars, const int *paiVars,
                               const double *padU);
QV_API int QVmodifyLowerBounds(QuorvModel *pModel, int nVars, const int *paiVars,
                               const double *padL);
QV_API int QVmodifyObjective(QuorvModel *pModel, int nVars, const int *paiVars,
                             const double *padC);
QV_API int QVmodifyObjConstant(QuorvModel *pModel, double dObjConst);
/* One cone ('Q' or 'R') or one set (types 1 to 4) gets a new type and member
 * list. */
QV_API int QVmodifyCone(QuorvModel *pModel, char cConeType, int iCone, int nConeNnz,
                        const int *paiConeCols);
QV_API int QVmodifySET(QuorvModel *pModel, char cSETtype, int iSET, int nSETnnz,
                       const int *paiSETcols);
/* Semicontinuous columns: listed ones get new values, others become
 * semicontinuous (their lower bound must be 0). */
QV_API int QVmodifySemiContVars(QuorvModel *pModel, int nSC, const int *paiVars,
                                const double *padL, const double *padU);
/* Storage for columns, rows and nonzeros; -1 leaves a size alone. */
QV_API int QVsetProbAllocSizes(QuorvModel *pModel, int nVarsAlloc, int nConsAlloc,
                               int nAnnzAlloc);
/* Opens room in every column for panAddSpaces[j] further entries. */
QV_API int QVaddEmptySpacesAcolumns(QuorvModel *pModel, const int *panAddSpaces);

/* Adding rows, columns, cones and sets. */
/* Rows arrive row-wise: new row r holds the columns paiAcols[paiArows[r]]
 * to paiAcols[paiArows[r+1]-1]. Null types make every row 'E', null names
 * empty names, null starts rows without coefficients, null right-hand sides
 * zeros. A kept basis stays usable: each new row's slack comes in basic. */
QV_API int QVaddConstraints(QuorvModel *pModel, int nNumaddcons, const char *pszConTypes,
                            char **paszConNames, const int *paiArows, const double *padAcoef,
                            const int *paiAcols, const double *padB);
/* Columns arrive column-wise: new column k holds the rows paiArows[
 * paiAcols[k]] ..., panAcols[k] of them (or up to paiAcols[k+1] when
 * panAcols is null). Null bounds give [0, 1e31]; a new column comes in
 * nonbasic at the bound of smaller magnitude. */
QV_API int QVaddVariables(QuorvModel *pModel, int nNumaddvars, const char *pszVarTypes,
                          char **paszVarNames, const int *paiAcols, const int *panAcols,
                          const double *padAcoef, const int *paiArows, const double *padC,
                          const double *padL, const double *padU);
QV_API int QVaddCones(QuorvModel *pModel, int nCone, const char *pszConeTypes,
                      char **paszConenames, const int *paiConebegcol, const int *paiConecols);
QV_API int QVaddSETS(QuorvModel *pModel, int nSETS, const char *pszSETStype,
                     const int *paiCARDnum, const int *paiSETSbegcol, const int *paiSETScols);

/* Deleting rows, columns, cones, sets, semicontinuous marks and quadratic
 * terms; what remains is renumbered in order. QVdeleteConstraints refuses
 * bad (2012) and repeated (2032) rows; the others skip them. Columns that
 * occur nonlinearly in loaded instruction lists are not deleted.
 * QVdeleteSemiContVars takes positions in the semicontinuous list;
 * QVdeleteQCterms takes rows, -1 for the objective. */
QV_API int QVdeleteConstraints(QuorvModel *pModel, int nCons, const int *paiCons);
QV_API int QVdeleteVariables(QuorvModel *pModel, int nVars, const int *paiVars);
QV_API int QVdeleteCones(QuorvModel *pModel, int nCones, const int *paiCones);
QV_API int QVdeleteSETS(QuorvModel *pModel, int nSETS, const int *paiSETS);
QV_API int QVdeleteSemiContVars(QuorvModel *pModel, int nSC, const int *paiSC);
QV_API int QVdeleteQCterms(QuorvModel *pModel, int nCons, const int *paiCons);

/* Reading MPS files into an empty model. nFormat: 0 free layout, 1 fixed
 * layout, 2 and 3 the same with integer columns binary by default; any
 * other value reads the fixed layout. Ranged rows become equality rows with
 * slack columns "slk%05d" appended after the file's columns. After 2003
 * QVgetFileError names the line. QVreadMPSFileFR takes the nObjRow-th N row
 * (from 0) as the objective and keeps the other N rows as free rows when
 * nKeepFreeRows is not 0; QVreadMPSFile takes the first and drops the rest. */
QV_API int QVreadMPSFile(QuorvModel *pModel, const char *pszFname, int nFormat);
QV_API int QVreadMPSFileFR(QuorvModel *pModel, const char *pszFname, int nFormat, int nObjRow,
                           int nKeepFreeRows);
/* A number beyond the largest double (such as 1e999) is refused with 2003
 * and its line. A read that fails after its file was opened leaves the model
 * without data, and every further read into it gives 2030: delete it and
 * read into a new model. A file that cannot be opened (2002) leaves the
 * model as it was. */

/* Model data queries. */
/* @@model-queries@@ */
/* Each output may be null and is then skipped; buffers are sized by the
 * caller from QVgetDimensions and the counts. 2009: no data or queries
 * blocked; 2012: index out of range or name not found. */
QV_API int QVgetDimensions(QuorvModel *pModel, int *pnVars, int *pnCons, int *pnCones,
                           int *pnAnnz, int *pnQCnnz, int *pnConennz, int *pnNLPnnz,
                           int *pnNLPobjnnz, int *pnVarNamelen, int *pnConNamelen,
                           int *pnConeNamelen);
/* Name pools are copied whole; a pointer array receives, per name, the
 * caller's pool plus that name's offset (only when both are given). */
QV_API int QVgetNameData(QuorvModel *pModel, char *pszTitle, char *pszObjName,
                         char *pszRhsName, char *pszRngName, char *pszBndname,
                         char **paszConNames, char *pachConNameData, char **paszVarNames,
                         char *pachVarNameData);
/* The matrix comes packed: paiAcols[nVars] is the number of nonzeros. */
QV_API int QVgetLPData(QuorvModel *pModel, int *pnObjSense, double *pdObjConst, double *padC,
                       double *padB, char *pachConTypes, int *paiAcols, int *pacAcols,
                       double *padAcoef, int *paiArows, double *padL, double *padU);
QV_API int QVgetLPVariableDataj(QuorvModel *pModel, int iVar, char *pchVartype, double *pdC,
                                double *pdL, double *pdU, int *pnAnnz, int *paiArows,
                                double *padAcoef);
/* The row's columns come in ascending order. */
QV_API int QVgetLPConstraintDatai(QuorvModel *pModel, int iCon, char *pchConType, double *pdB,
                                  int *pnNnz, int *paiVar, double *padAcoef);
QV_API int QVgetConstraintDatai(QuorvModel *pModel, int iCon, char *pchConType, char *pchIsNlp,
                                double *pdB);
QV_API int QVgetNLPConstraintDatai(QuorvModel *pModel, int iCon, int *pnNnz, int *paiVar,
                                   double *padAcoef);
/* pnNnz is required. */
QV_API int QVgetNLPVariableDataj(QuorvModel *pModel, int iVar, int *pnNnz, int *panCons,
                                 double *padAcoef);
/* pnNnzObj is required. */
QV_API int QVgetNLPObjectiveData(QuorvModel *pModel, int *pnNnzObj, int *paiNLPObj,
                                 double *padNLPObj);
QV_API int QVgetNLPData(QuorvModel *pModel, int *paiCols, int *pacCols, double *padCoef,
                        int *paiRows, int *pnObj, int *paiObj, double *padObjCoef,
                        char *pachConNlp);
/* 'C', 'B' or 'I' per column (all 'C' without column types). */
QV_API int QVgetVarType(QuorvModel *pModel, char *pachVarTypes);
/* Quadratic terms; row -1 is the objective. */
QV_API int QVgetQCData(QuorvModel *pModel, int *paiQCrows, int *paiQCcols1, int *paiQCcols2,
                       double *padQCcoef);
QV_API int QVgetQCDatai(QuorvModel *pModel, int iCon, int *pnQCnnz, int *paiQCcols1,
                        int *paiQCcols2, double *padQCcoef);
QV_API int QVgetConeDatai(QuorvModel *pModel, int iCone, char *pachConeType, int *piNnz,
                          int *piCols);
/* Set types 1 to 4; the count is 1 for type 1, the cardinality for type 4,
 * else 0. */
QV_API int QVgetSETSData(QuorvModel *pModel, int *piNsets, int *piNtnz, char *pachSETtype,
                         int *piCardnum, int *piNnz, int *piBegset, int *piVarndx);
QV_API int QVgetSETSDatai(QuorvModel *pModel, int iSet, char *pachSETType, int *piCardnum,
                          int *piNnz, int *piVarndx);
QV_API int QVgetSemiContData(QuorvModel *pModel, int *piNvars, int *piVarndx, double *padC,
                             double *padD);
/* Names by index, and indices by name. */
QV_API int QVgetVariableNamej(QuorvModel *pModel, int iVar, char *pachVarName);
QV_API int QVgetConstraintNamei(QuorvModel *pModel, int iCon, char *pachConName);
QV_API int QVgetConeNamei(QuorvModel *pModel, int iCone, char *pachConeName);
QV_API int QVgetVariableIndex(QuorvModel *pModel, const char *pszVarName, int *piVar);
QV_API int QVgetConstraintIndex(QuorvModel *pModel, const char *pszConName, int *piCon);
/* Finds a block structure of the matrix: every row and column gets a block
 * from 1 to the number of blocks, 0 when it links blocks. nType 0 automatic
 * (independent components when there are two or more, else a partition of
 * the smaller dimension), 1 a single block, 2 independent components only,
 * 3 rows partitioned into nBlock blocks (columns may link), 4 columns
 * partitioned (rows may link). QVgetBlockStructure reads the result. */
QV_API int QVfindBlockStructure(QuorvModel *pModel, int nBlock, int nType);
QV_API int QVgetBlockStructure(QuorvModel *pModel, int *pnBlock, int *panRblock,
                               int *panCblock, int *pnType);
/* Environments and their models; the list comes newest first. */
QV_API int QVgetModelEnv(QuorvModel *pModel, QuorvEnv **ppEnv);
QV_API int QVgetEnvModelList(QuorvEnv *pEnv, QuorvModel **paModels);
QV_API int QVgetEnvModelCount(QuorvEnv *pEnv, int *pnModels);
/* The library's version and build texts; either buffer may be null. */
QV_API void QVgetVersionInfo(char *pachVernum, char *pachBuildDate);

/* Solution and information queries. */
/* @@solution-queries@@ */
/* The continuous solution. Row vectors marked "rows+cuts" hold one entry per
 * model row, followed by one per cut row while the MIP search has its cut
 * rows attached to the model. */
QV_API int QVgetObjective(QuorvModel *pModel, double *pdObjval);
QV_API int QVgetPrimalSolution(QuorvModel *pModel, double *padPrimal);
/* rows+cuts */
QV_API int QVgetDualSolution(QuorvModel *pModel, double *padDual);
QV_API int QVgetSlacks(QuorvModel *pModel, double *padSlack);
QV_API int QVgetReducedCosts(QuorvModel *pModel, double *padReducedCost);
QV_API int QVgetReducedCostsCone(QuorvModel *pModel, double *padReducedCost);
QV_API int QVgetSolutionStatus(QuorvModel *pModel, int *pnStatus);
/* Basis statuses: 0 or more basic at that position, -1 at lower bound, -2 at
 * upper bound, -3 free at zero, -4 superbasic. Row statuses: rows+cuts. */
QV_API int QVgetBasis(QuorvModel *pModel, int *panCstatus, int *panRstatus);
QV_API int QVgetErrorRowIndex(QuorvModel *pModel, int *piRow);
/* The MIP incumbent; the duals, reduced costs and basis at it are computed
 * on the first request by solving again with the integers fixed. */
QV_API int QVgetMIPSolution(QuorvModel *pModel, double *pdObjval, double *padPrimal);
QV_API int QVgetMIPPrimalSolution(QuorvModel *pModel, double *padPrimal);
QV_API int QVgetMIPSolutionStatus(QuorvModel *pModel, int *pnStatus);
QV_API int QVgetMIPDualSolution(QuorvModel *pModel, double *padDual);
QV_API int QVgetMIPReducedCosts(QuorvModel *pModel, double *padReducedCost);
QV_API int QVgetMIPBasis(QuorvModel *pModel, int *panCstatus, int *panRstatus);
/* The sets found by the infeasibility and unboundedness analyses. */
QV_API int QVgetIIS(QuorvModel *pModel, int *pnSuf_r, int *pnIIS_r, int *paiCons, int *pnSuf_c,
                    int *pnIIS_c, int *paiVars, int *panBnds);
QV_API int QVgetIUS(QuorvModel *pModel, int *pnSuf, int *pnIUS, int *paiVars);
/* The searches for an irreducible infeasible set and an irreducible
 * unbounded set at the given level; 2023 on a user interrupt. */
QV_API int QVfindIIS(QuorvModel *pModel, int nLevel);
QV_API int QVfindIUS(QuorvModel *pModel, int nLevel);
/* The sets found, written as a model of their own: Quorv text for an LP,
 * MPS for other models, instruction-list text for a nonlinear one. */
QV_API int QVwriteIIS(QuorvModel *pModel, const char *pszFname);
QV_API int QVwriteIUS(QuorvModel *pModel, const char *pszFname);
/* nWhich 11 to 14: primal values, duals (rows+cuts), slacks (rows+cuts) and
 * reduced costs of the basic solution; 15 to 18 the same of the interior-point
 * solution (duals and slacks per model row). */
QV_API int QVgetSolution(QuorvModel *pModel, int nWhich, double *padVal);
/* One information item: pvResult points to an int (QV_IINFO_), a double
 * (QV_DINFO_) or a text buffer (QV_SINFO_) by the id. */
QV_API int QVgetInfo(QuorvModel *pModel, int nQuery, void *pvResult);
QV_API int QVgetSolutionInfo(QuorvModel *pModel, int *pnMethod, int *pnElapsed, int *pnSpxIter,
                             int *pnBarIter, int *pnNlpIter, int *pnPrimStatus, int *pnDualStatus,
                             int *pnBasStatus, double *pdPobjval, double *pdDobjval,
                             double *pdPinfeas, double *pdDinfeas);
/* The state of the MIP search; also answers inside its callbacks. */
QV_API int QVgetCurrentMIPSolutionInfo(
    QuorvModel *pModel, int *pnMIPstatus, double *pdMIPobjval, double *pdBestBound,
    int *pnSpxIter, int *pnBarIter, int *pnNlpIter, int *pnLPcnt, int *pnBranchCnt,
    int *pnActiveCnt, int *pnCons_prep, int *pnVars_prep, int *pnNonz_prep, int *pnInt_prep,
    int *pnCut_contra, int *pnCut_obj, int *pnCut_gub, int *pnCut_lift, int *pnCut_flow,
    int *pnCut_gomory, int *pnCut_gcd, int *pnCut_clique, int *pnCut_disagg, int *pnCut_planloc,
    int *pnCut_latice, int *pnCut_coef);

/* The row slacks at the MIP incumbent. */
QV_API int QVgetMIPSlacks(QuorvModel *pModel, double *padSlack);
/* The continuous model re-solved with the integers fixed at the incumbent;
 * every output may be null. */
QV_API int QVgetDualMIPsolution(QuorvModel *pModel, double *padPrimal, double *padDual,
                                double *padRedcosts, int *panCstatus, int *panRstatus);
/* A point (or the MIP solution) rounded on the integer columns, with its
 * objective and largest row violation, optionally re-solved with the
 * integers fixed. The third argument is not read. */
QV_API int QVgetRoundMIPsolution(QuorvModel *pModel, double *padPrimal, double *pdReserved,
                                 double *pdObjval, double *pdInfeas, int *pnStatus,
                                 int nReSolve);
/* Solving a nonlinear model to global optimality; as QVoptimize. */
QV_API int QVsolveGOP(QuorvModel *pModel, int *pnStatus);
/* Quorv text and instruction-list (MPI) files. A write that returns 0 reads
 * back to the same model: rows, columns, names, coefficients to the last bit,
 * bounds and types (an integer column in [0, 1] may come back binary), and
 * for MPI the instruction lists. What a format cannot carry is refused with
 * 2029 before a file is made, the reason in QVgetFileError (line 0). The
 * readers take an empty model and keep the line of a syntax error (2003 for
 * Quorv text, 2008 for MPI) for QVgetFileError. */
QV_API int QVreadQuorvFile(QuorvModel *pModel, const char *pszFname);
QV_API int QVwriteQuorvFile(QuorvModel *pModel, const char *pszFname);
/* The LP dual written as a problem of the sense asked (1 minimize, -1
 * maximize): when that is not the dual's own sense its objective is negated. */
QV_API int QVwriteDualQuorvFile(QuorvModel *pModel, const char *pszFname, int nObjSense);
QV_API int QVreadMPIFile(QuorvModel *pModel, const char *pszFname);
QV_API int QVwriteMPIFile(QuorvModel *pModel, const char *pszFname);
/* Solution reports (QV_IPARAM_SOL_REPORT_STYLE 0) and MPS-style solution
 * files (1 or more), of the MIP solution when the model holds one. Types of
 * QVwriteSolutionOfType: 0 LP, 1 MIP, 2 interior-point report, 3 LP and 4
 * MIP solution file; any other type writes nothing. */
QV_API int QVwriteSolution(QuorvModel *pModel, const char *pszFname);
QV_API int QVwriteSolutionOfType(QuorvModel *pModel, const char *pszFname, int nType);

/* Writing a loaded linear, integer or quadratic model as a Telvar model text
 * (model: ... end) that the Telvar engine reads and solves. Names keep their
 * first 8 characters with every character but letters, digits and "_" as
 * "_"; a name that is still not usable or that another column (row) has,
 * ignoring case, becomes C%07d (R%07d) with its index. Ranges, cones, sets,
 * semicontinuous columns and nonlinear data are not written. 2010 for a null
 * model, 2009 without data, 2002 when the file cannot be created or written,
 * 2007 for an objective sense other than 1 or -1, 2004 for a row type other
 * than L, E or G (the file keeps what was written); a null file name writes
 * nothing and returns 0. */
QV_API int QVwriteTelvarFile(QuorvModel *pModel, const char *pszFname);

/* Strings of the instruction lists (operands of EP_PUSH_STR and EP_VPUSH_STR),
 * loaded before the rows. A built list gives every string an ordinal value:
 * equal texts get equal values, a text that sorts later a larger one. */
QV_API int QVloadStringData(QuorvModel *pModel, int nStrings, char **paszStringData);
QV_API int QVloadString(QuorvModel *pModel, const char *pszString);
QV_API int QVbuildStringData(QuorvModel *pModel);
QV_API int QVdeleteStringData(QuorvModel *pModel);
QV_API int QVdeleteString(QuorvModel *pModel);
QV_API int QVgetStringValue(QuorvModel *pModel, int iString, double *pdValue);

/* Evaluates one row's instruction list (nRow >= 0 of list nList: 0 the
 * objective, 1 the constraints) or the words nFrom .. nTo - 1 of the list
 * (nRow = -1). nMode: 0 analysis; 1, 2, 3 value, derivative along column
 * nColumn and interval, as the non-null outputs ask; 4 Taylor evaluation of
 * order nColumn; -2 gradient over all columns by the tape; -3 as 3 with the
 * power bound search; any other value the interval alone. */
QV_API int QVexecuteInstruct(QuorvModel *pModel, int nMode, int nList, int nRow, int nColumn,
                             int nFrom, int nTo, const double *padX, const double *padLower,
                             const double *padUpper, double *pdValue, double *padDerivative,
                             double *pdLower, double *pdUpper);

/* Rewrites the logical and nonsmooth operators of a model loaded as
 * instruction lists into auxiliary variables and linear big-M rows: mode 2
 * comparisons, logic, IF, ABS, MIN, MAX, SIGN, FLOOR, products with binary
 * factors and powers of binaries; any other mode ABS, MIN, MAX, products and
 * powers. 2033 without instruction lists. */
QV_API int QVlinearizeModel(QuorvModel *pModel, int nMode);

/* Brings the nonlinear rows of a model loaded as instruction lists into an
 * algebraic normal form without changing any row's value. 2033 without
 * instruction lists. */
QV_API int QVReformModel(QuorvModel *pModel);

/* Convex relaxation of a model loaded as instruction lists, in place. Mode 1
 * gives every nonlinear operator an auxiliary variable and a defining row;
 * modes 2 and above replace the defining rows by linear rows valid over the
 * operands' bounds; mode 0 only compacts the lists; -1 to -5 and -7
 * transform the objective. 2033 without instruction lists. */
QV_API int QVconvexrelaxModel(QuorvModel *pModel, int nMode);

/* 1 for the opcodes that operand words follow in an instruction list (the
 * counted operators, the single pushes, EP_USRCOD, EP_SUMPROD and
 * EP_VLOOKUP), else 0. */
QV_API int mult_arg_ok(int nOpcode);

/* Whole models given as instruction lists, loaded into an empty model: one
 * objective (nObjs 1, sense 1 minimize or -1 maximize) and nCons constraints
 * (types 'E', 'G', 'L', 'N'), whose lists are the words panCode[beg] ..
 * panCode[beg + len - 1]; EP_PUSH_NUM operands index padNumbers. Column types
 * ('C', 'B', 'I'), the per-column integers paiVars, the start point and the
 * bounds may be null (bounds then -1e30 and +1e30). A linear model becomes
 * LP or MIP data and its lists are not kept; with QV_IPARAM_NLP_QUADCHK 1 a
 * quadratic model becomes quadratic data; a nonlinear model keeps its lists
 * with the library's own function and gradient evaluators. A failed load
 * leaves the model empty; for a list error the failing row (-1 the
 * objective) is what QVgetErrorRowIndex reports. The two calls are one. */
QV_API int QVloadNLPCode(QuorvModel *pModel, int nCons, int nObjs, int nVars, int nNumbers,
                         const int *panObjSense, const char *pacConTypes,
                         const char *pacVarTypes, const int *panCode, int nCodeLength,
                         const int *paiVars, const double *padNumbers, const double *padX0,
                         const int *paiObjBeg, const int *panObjLen, const int *paiConBeg,
                         const int *panConLen, const double *padLB, const double *padUB);
QV_API int QVloadInstruct(QuorvModel *pModel, int nCons, int nObjs, int nVars, int nNumbers,
                          const int *panObjSense, const char *pacConTypes,
                          const char *pacVarTypes, const int *panCode, int nCodeLength,
                          const int *paiVars, const double *padNumbers, const double *padX0,
                          const int *paiObjBeg, const int *panObjLen, const int *paiConBeg,
                          const int *panConLen, const double *padLB, const double *padUB);
/* Adds to a loaded model (a plain LP or MIP is turned into lists first): nVars
 * columns, nNumbers numbers, terms to the objective (nObjs 1; its sense
 * changes when panObjSense is given) and nCons lists, each extending the row
 * paiConIndex[i] or, for -1 (or a null paiConIndex), making a new row of type
 * pacConTypes[i]. EP_PUSH_NUM operands of the added lists count from the
 * first number of this call; columns are numbered over all columns, the new
 * ones last. Added terms are summed onto the rows they extend, and the model
 * is rebuilt from all its lists. Nothing to add changes nothing. */
QV_API int QVaddInstruct(QuorvModel *pModel, int nCons, int nObjs, int nVars, int nNumbers,
                         const int *panObjSense, const char *pacConTypes,
                         const char *pacVarTypes, const int *panCode, int nCodeLength,
                         const int *paiConIndex, const double *padNumbers,
                         const double *padX0, const int *paiObjBeg, const int *panObjLen,
                         const int *paiConBeg, const int *panConLen, const double *padLB,
                         const double *padUB);
/* What the load-time linearization changed: constraint rows, columns and
 * integer columns before it, the same added by it, the lengths of the
 * objective's and the constraints' row maps, and the two maps. Every output
 * may be null. 2009 when no linearization report is held. */
QV_API int QVgetLnzInfo(QuorvModel *pModel, int *pnConsBefore, int *pnVarsBefore,
                        int *pnIntsBefore, int *pnConsAdded, int *pnVarsAdded,
                        int *pnIntsAdded, int *pnObjMapLength, int *pnConMapLength,
                        int *panObjMap, int *panConMap);

/* Row-wise linear input: open the input with the columns, add numbers, the
 * objective (nSense 1 minimize, -1 maximize) and nCons constraints (types
 * 'E', 'G', 'L', 'N'), each row an instruction list whose EP_PUSH_NUM
 * operands index the numbers added so far, then build the LP or MIP. A
 * nonlinear row is refused with 2054; a refused row leaves the input as it
 * was. Bounds default to -1e30 and +1e30, types to 'C'. */
QV_API int QVloadLPInstRowWise(QuorvModel *pModel, int nCons, int nObjs, int nVars,
                               const char *pachVarTypes, const int *panVarMap,
                               const double *padX0, const double *padL, const double *padU);
QV_API int QVaddLRWNumbers(QuorvModel *pModel, int nNumbers, const double *padNumbers,
                           int *panIndices);
QV_API int QVaddLRWobjective(QuorvModel *pModel, int nSense, int nLength, const int *panCode,
                             int *piIndex);
QV_API int QVaddLRWconstraint(QuorvModel *pModel, char chType, int nLength, const int *panCode,
                              int *piIndex);
QV_API int QVbuildLRWModel(QuorvModel *pModel);

/* Callbacks and callback information. */
/* @@callbacks@@ */
/* Information inside a progress callback, adjusted by its location code. */
QV_API int QVgetCallbackInfo(QuorvModel *pModel, int nLocation, int nQuery, void *pvResult);
QV_API int QVgetMIPCallbackInfo(QuorvModel *pModel, int nQuery, void *pvResult);
/* The items of the running solver, QV_DINFO_SUB_OBJ to QV_IINFO_CUR_CUT_COUNT. */
QV_API int QVgetQuickbackInfo(QuorvModel *pModel, int nLocation, int nQuery, void *pvResult);
QV_API int QVsetCallback(QuorvModel *pModel, QV_CALLBACK_FUNC pfCallback, void *pvUserData);
QV_API int QVsetFDECallback(QuorvModel *pModel, QV_FDE_FUNC pfFde, void *pvUserData);
QV_API int QVsetFuncalc(QuorvModel *pModel, QV_FUNCALC_FUNC pfFuncalc, void *pvUserData);
/* nRows < 0 or a null panRows: the function serves every row and the objective. */
QV_API int QVsetGradcalc(QuorvModel *pModel, QV_GRADCALC_FUNC pfGradcalc, void *pvUserData,
                         int nRows, const int *panRows);
/* nRows == 0 or a null panRows: the function serves every row and the objective. */
QV_API int QVsetGradcalcFullPartial(QuorvModel *pModel, QV_GRADCALC_FUNC pfGradcalc,
                                    void *pvUserData, int nRows, const int *panRows);
QV_API int QVsetHessdccalc(QuorvModel *pModel, QV_HESSDC_FUNC pfHessdc, void *pvUserData);
/* A loaded model at a point of the caller's: padSlacks receives each row's
   right-hand side minus its activity (linear, quadratic and, through the
   model's evaluation routines, nonlinear parts); *pnErrors (may be null)
   counts the rows whose evaluation failed; nMarkRows nonzero records which
   nonlinear rows were evaluated, nSkipNonlinear nonzero leaves them out.
   QVcalObjective returns the objective's value there, *pnErrors (may be
   null) counting evaluation errors. */
QV_API int QVcalSlacks(QuorvModel *pModel, const double *padX, double *padSlacks, int *pnErrors,
                       int nMarkRows, int nSkipNonlinear);
QV_API double QVcalObjective(QuorvModel *pModel, const double *padX, int *pnErrors);
/* The model's evaluation routines at a point of the caller's: the objective or
   row nRow through the function-value routine, partial derivatives of row
   nRow for the listed columns through the gradient routine. */
QV_API int QVcalcObjFunc(QuorvModel *pModel, double *padX, double *pdObjval);
QV_API int QVcalcConFunc(QuorvModel *pModel, int nRow, double *padX, double *pdValue);
QV_API int QVcalcObjGrad(QuorvModel *pModel, double *padX, int nParList, int *paiParList,
                         double *padParGrad);
QV_API int QVcalcConGrad(QuorvModel *pModel, int nRow, double *padX, int nParList,
                         int *paiParList, double *padParGrad);
/* Entries for modeling hosts that drive the nonlinear local solve
   themselves. install_conopt2 installs, for every model of the process, a
   status and a solution routine that the older local solver's link
   (QV_IPARAM_NLP_CONOPT_VER 2) calls with its final status and point before
   its own handling, with the model's evaluation user data; null switches a
   routine off. tv_NSLP2CON solves the model of *pModel with the local solver
   its QV_IPARAM_NLP_CONOPT_VER names; the older one uses the host's work
   array of *pnWorkSize doubles when that size is not 0. tv_CSETPTR writes its
   29 values into words 0, 1, 3 to 22, 2, 23 to 26, 31 and 30 of the host's
   32-word record; install_conopt does nothing. */
typedef int (*QV_CONOPT_STATUS_FUNC)(int *pnModelStatus, int *pnSolverStatus, int *pnIter,
                                     double *pdObjval, void *pvUserData);
typedef int (*QV_CONOPT_SOLUTION_FUNC)(const double *padX, const double *padXmar,
                                       const int *paiXbas, const int *paiXsta, const double *padY,
                                       const double *padYmar, const int *paiYbas,
                                       const int *paiYsta, const int *pnVars, const int *pnCons,
                                       void *pvUserData);
QV_API void install_conopt(int nWord1, int nWord2, int nWord3);
QV_API void install_conopt2(QV_CONOPT_STATUS_FUNC pfStatus, QV_CONOPT_SOLUTION_FUNC pfSolution);
QV_API int tv_NSLP2CON(QuorvModel **pModel, int *pnWorkSize, double *padWork, int *pnHeurStatus,
                       int *pnAttempt, int *pnHeurRow);
QV_API void tv_CSETPTR(void **papRecord, void *p1, void *p2, void *p3, void *p4, void *p5,
                       void *p6, void *p7, void *p8, void *p9, void *p10, void *p11, void *p12,
                       void *p13, void *p14, void *p15, void *p16, void *p17, void *p18,
                       void *p19, void *p20, void *p21, void *p22, void *p23, void *p24,
                       void *p25, void *p26, void *p27, void *p28, void *p29);
QV_API int QVsetUsercalc(QuorvModel *pModel, QV_USERCALC_FUNC pfUsercalc, void *pvUserData);
QV_API int QVsetUserInstructCallback(QuorvModel *pModel, QV_USERCALC_FUNC pfUsercalc,
                                     void *pvUserData);
QV_API int QVsetMIPCallback(QuorvModel *pModel, QV_MIP_CALLBACK_FUNC pfMipCallback,
                            void *pvUserData);

/* Memory release and log functions. */
/* @@memory-log@@ */
/* Release the LP, MIP or global solution record, or the name tables, of a
 * model; each is made again when needed. A null model does nothing. */
QV_API int QVfreeSolutionMemory(QuorvModel *pModel);
QV_API int QVfreeMIPSolutionMemory(QuorvModel *pModel);
QV_API int QVfreeGOPSolutionMemory(QuorvModel *pModel);
QV_API int QVfreeHashMemory(QuorvModel *pModel);
/* Log functions; a null function removes the installed one. */
QV_API int QVsetModelLogfunc(QuorvModel *pModel, QV_LOG_FUNC pLogfunc, void *pvUserData);
QV_API int QVsetEnvLogfunc(QuorvEnv *pEnv,
                           int (*pLogfunc)(QuorvEnv *, char *, void *),
                           void *pvUserData);
/* The eight handles that the Java binding keeps with a model; a null pointer
 * skips its handle. Get gives 2009 when none were set. */
QV_API int QVsetModelJavaHandles(QuorvModel *pModel, int *pnHandle1, int *pnHandle2,
                                 int *pnHandle3, int *pnHandle4, int *pnHandle5,
                                 int *pnHandle6, int *pnHandle7, int *pnHandle8);
QV_API int QVgetModelJavaHandles(QuorvModel *pModel, int *pnHandle1, int *pnHandle2,
                                 int *pnHandle3, int *pnHandle4, int *pnHandle5,
                                 int *pnHandle6, int *pnHandle7, int *pnHandle8);

/* Writing MPS files. */
/* nFormat 0 and 2 write the free layout (names as tokens, numbers that read
 * back exactly), 1 and every other value the fixed layout (names of at most
 * 8 characters, left-aligned in their fields). A maximization model is
 * written by QV_IPARAM_MPS_OBJ_WRITESTYLE: 2 (default) as the minimization of
 * the negated objective, 1 with an OBJSENSE section, 0 with that section as a
 * comment. 2029 for a model the layout cannot carry: a name too long for the
 * fixed layout, a name with blanks in the free layout, or a set whose members
 * are not neighbouring columns. */
QV_API int QVwriteMPSFile(QuorvModel *pModel, const char *pszFname, int nFormat);
/* The model with its sets and semicontinuous columns written as rows and
 * binary columns (as QVsolveMIP solves it) to an MPS file in the layout of
 * QVwriteMPSFile; the model itself is left as it was. Returns the error of
 * the rewriting, else the write's. */
QV_API int QVwriteWithSetsAndSC(QuorvModel *pModel, const char *pszFname, int nFormat);
/* A write that returns 0 reads back, in the layout it was written in, to the
 * same model: rows, columns, coefficients, bounds, types, sets, semicontinuous
 * columns and objective, and names as the layout carries them (the free
 * layout drops the blanks around a name, the fixed layout pads it to its 8
 * columns). Free rows come back with QVreadMPSFileFR (nObjRow 0,
 * nKeepFreeRows 1); QVreadMPSFile drops them. The fixed layout carries
 * numbers to the digits its 12 columns hold. Sets come back in the order of
 * their first columns; recorded range values come back as the slack columns
 * that carry them; an upper bound above 1e28 or a lower bound at or below
 * -1e29 comes back as no bound. What the layout cannot carry is refused
 * with 2029 before a file is made, and QVgetFileError gives the reason (line
 * 0): a name it cannot hold; two rows, columns or cones it would carry as one
 * name (the generated R%07d, C%07d and CONE%04d included); a row name that
 * begins 'MARKER'; a cardinality set (type 4); a column in two sets; a set
 * whose members are not neighbouring columns, or of type 2 out of column
 * order; cones in the fixed layout; a number that is not finite. The
 * objective row is named by the model's objective name when the layout
 * carries it and no row has it, else by the first of OBJ, OBJ1, OBJ2, ...
 * that no row has. An integer column without an upper bound gets a PL line,
 * so that a read with integer columns binary by default (formats 2 and 3)
 * gives it back unchanged. */
/* The dual of the loaded LP; nFormat 0 free, any other value fixed; nObjSense
 * 1 or -1, the sense the dual is written in (1 minimize: the dual's
 * maximization appears as the minimization of its negated objective). */
QV_API int QVwriteDualMPSFile(QuorvModel *pModel, const char *pszFname, int nFormat,
                              int nObjSense);

/* The LP dual of the loaded model, written into pDualModel, which must be
 * empty: one row per column (right-hand side its cost), one column per row
 * (cost its right-hand side) and one column per finite nonzero bound
 * ("YL_" or "YU_" and the column's name), the opposite objective sense and
 * no objective constant. A held basis of the model gives the dual a start
 * basis. Quadratic, cone and nonlinear data take no part. */
QV_API int QVgetDualModel(QuorvModel *pModel, QuorvModel *pDualModel);

/* Solving a continuous model. */
/* nMethod: 0 free choice, 1 primal simplex, 2 dual simplex, 3 barrier, 4 the
 * nonlinear solver named by QV_IPARAM_NLP_SOLVER. pnStatus (may be null)
 * receives the model status. */
QV_API int QVoptimize(QuorvModel *pModel, int nMethod, int *pnStatus);
/* Solves the model as a mixed-integer program; pnStatus (may be null)
 * receives the MIP status. QVbnbSolve also writes the solution file. */
QV_API int QVsolveMIP(QuorvModel *pModel, int *pnStatus);
QV_API int QVbnbSolve(QuorvModel *pModel, const char *pszFname);

/* Basis solves, solver memory and model compression. */
/* @@advanced@@ */
/* Solves B x = a (FTRAN) or y B = a (BTRAN) with the basis factor kept from
 * the last simplex solve. FTRAN takes row indices and returns basis positions,
 * BTRAN the reverse; the output arrays must hold one entry per row. */
QV_API int QVdoFTRAN(QuorvModel *pModel, int nInLen, const int *panInIdx,
                     const double *padInVal, int *pnOutLen, int *panOutIdx, double *padOutVal);
QV_API int QVdoBTRAN(QuorvModel *pModel, int nInLen, const int *panInIdx,
                     const double *padInVal, int *pnOutLen, int *panOutIdx, double *padOutVal);
/* One basis change on the kept basis: variable iVar (columns first, then the
 * rows' logicals) enters at basis position iRow, and the variable basic there
 * leaves with the nonbasic status nBndType (-1 to -4). */
QV_API int QVdoPivotij(QuorvModel *pModel, int iVar, int iRow, int nBndType);
QV_API int QVfreeSolverMemory(QuorvModel *pModel);
/* Sensitivity ranges of the optimal basis of the last solve: how far each
 * right-hand side, objective coefficient or column bound may decrease
 * (padDec) and increase (padInc) with the basis staying optimal; 1e30 for no
 * limit. A model without a kept factor is solved again with the primal
 * simplex first. QVgetNLPRanges ranges the linearization of a nonlinear
 * model at its solution; each pair of arrays may be null, pnStatus receives
 * the linearization's status. */
QV_API int QVgetConstraintRanges(QuorvModel *pModel, double *padDec, double *padInc);
QV_API int QVgetObjectiveRanges(QuorvModel *pModel, double *padDec, double *padInc);
QV_API int QVgetBoundRanges(QuorvModel *pModel, double *padDec, double *padInc);
QV_API int QVgetNLPRanges(QuorvModel *pModel, int *pnStatus, double *padConDec,
                          double *padConInc, double *padObjDec, double *padObjInc,
                          double *padBndDec, double *padBndInc);

QV_API int QVcompressModel(QuorvModel *pModel);
/* Frees the model's cut pool, then compacts the model (the result of
 * QVcompressModel). */
QV_API int QVfreeCutpool(QuorvModel *pModel);
/* Integrality and primal infeasibility of a point (the MIP incumbent when
 * padPrimalMipsol is null). */
QV_API int QVcalinfeasMIPsolution(QuorvModel *pModel, double *pdIntPfeas, double *pdConsPfeas,
                                  double *padPrimalMipsol);

/* MIP bounds, duplicate columns and branching priorities. */
/* @@mip-queries@@ */
/* The column bounds that propagation over the rows proves; either array may
 * be null, each holds one entry per column. 2009 when the rows prove the
 * model infeasible (nothing is written). The model is not changed. */
QV_API int QVgetBestBounds(QuorvModel *pModel, double *padBestL, double *padBestU);
/* Groups of duplicate columns: the same sparsity pattern and, when
 * nCheckVals is not 0, the same coefficients. Group k is paiVars[paiSets[k]]
 * to paiVars[paiSets[k+1]-1]; paiSets needs room for the group count plus
 * one, paiVars for every column. Empty columns are not reported. */
QV_API int QVgetDuplicateColumns(QuorvModel *pModel, int nCheckVals, int *pnSets, int *paiSets,
                                 int *paiVars);
/* Branching priorities of the integer columns from their objective
 * coefficients, in at most nPrioLevels levels; below 2 the model's
 * priorities are removed. */
QV_API int QVsetPriorityUseObjLevels(QuorvModel *pModel, int nPrioLevels);

/* By-reference twins: every by-value argument of the export (handle, count,
 * index, code, value, function pointer) is passed by address instead; arrays,
 * texts and output buffers pass unchanged. QVcreateEnv_ref, QVdeleteEnv_ref,
 * QVdeleteModel_ref and QVgetVersionInfo_ref take the export's arguments;
 * QVsetCallback_ref and QVsetMIPCallback_ref take the user data by address
 * too; QVloadNameData_ref has no cone names. */
QV_API QuorvEnv * QVcreateEnv_ref(int *pnErrorcode, const char *pszReserved);
QV_API int QVdeleteEnv_ref(QuorvEnv **pEnv);
QV_API QuorvModel * QVcreateModel_ref(QuorvEnv **pEnv, int *pnErrorcode);
QV_API int QVdeleteModel_ref(QuorvModel **pModel);
QV_API void QVgetVersionInfo_ref(char *pachVernum, char *pachBuildDate);
QV_API int QVreadMPSFile_ref(QuorvModel **pModel, const char *pszFname, int *nFormat);
QV_API int QVreadQuorvFile_ref(QuorvModel **pModel, const char *pszFname);
QV_API int QVreadMPIFile_ref(QuorvModel **pModel, const char *pszFname);
QV_API int QVwriteDualQuorvFile_ref(QuorvModel **pModel, const char *pszFname, int *nObjSense);
QV_API int QVwriteSolution_ref(QuorvModel **pModel, const char *pszFname);
QV_API int QVwriteDualMPSFile_ref(QuorvModel **pModel, const char *pszFname, int *nFormat,
                                  int *nObjSense);
QV_API int QVwriteTelvarFile_ref(QuorvModel **pModel, const char *pszFname);
QV_API int QVsetModelDouParameter_ref(QuorvModel **pModel, int *nParameter, double *dValue);
QV_API int QVgetModelDouParameter_ref(QuorvModel **pModel, int *nParameter, double *pdValue);
QV_API int QVsetModelIntParameter_ref(QuorvModel **pModel, int *nParameter, int *nValue);
QV_API int QVgetModelIntParameter_ref(QuorvModel **pModel, int *nParameter, int *pnValue);
QV_API int QVsetEnvDouParameter_ref(QuorvEnv **pEnv, int *nParameter, double *dValue);
QV_API int QVgetEnvDouParameter_ref(QuorvEnv **pEnv, int *nParameter, double *pdValue);
QV_API int QVsetEnvIntParameter_ref(QuorvEnv **pEnv, int *nParameter, int *nValue);
QV_API int QVgetEnvIntParameter_ref(QuorvEnv **pEnv, int *nParameter, int *pnValue);
QV_API int QVloadLPData_ref(QuorvModel **pModel, int *nCons, int *nVars, int *nObjSense,
                            double *dObjConst, const double *padC, const double *padB,
                            const char *pachConTypes, int *nAnnz, const int *paiAcols,
                            const int *pacAcols, const double *padAcoef, const int *paiArows,
                            const double *padL, const double *padU);
QV_API int QVloadQCData_ref(QuorvModel **pModel, int *nQCnnz, const int *paiQCrows,
                            const int *paiQCcols1, const int *paiQCcols2, const double *padQCcoef);
QV_API int QVloadVarType_ref(QuorvModel **pModel, const char *pachVartypes);
QV_API int QVloadNameData_ref(QuorvModel **pModel, const char *pszTitle, const char *pszObjName,
                              const char *pszRhsName, const char *pszRngName,
                              const char *pszBndname, char **paszConNames, char **paszVarNames);
QV_API int QVloadNLPData_ref(QuorvModel **pModel, const int *paiNLPcols, const int *panNLPcols,
                             const double *padNLPcoef, const int *paiNLProws, int *nNLPobj,
                             const int *paiNLPobj, const double *padNLPobj);
QV_API int QVloadBasis_ref(QuorvModel **pModel, const int *panCstatus, const int *panRstatus);
QV_API int QVloadVarPriorities_ref(QuorvModel **pModel, const int *panCprior);
QV_API int QVreadVarPriorities_ref(QuorvModel **pModel, const char *pszFname);
QV_API int QVloadVarStartPoint_ref(QuorvModel **pModel, const double *padPrimal);
QV_API int QVreadVarStartPoint_ref(QuorvModel **pModel, const char *pszFname);
QV_API int QVloadBlockStructure_ref(QuorvModel **pModel, int *nBlock, const int *panRblock,
                                    const int *panCblock, int *nType);
QV_API int QVgetInfo_ref(QuorvModel **pModel, int *nQuery, void *pvResult);
QV_API int QVgetPrimalSolution_ref(QuorvModel **pModel, double *padPrimal);
QV_API int QVgetDualSolution_ref(QuorvModel **pModel, double *padDual);
QV_API int QVgetReducedCosts_ref(QuorvModel **pModel, double *padReducedCost);
QV_API int QVgetSlacks_ref(QuorvModel **pModel, double *padSlack);
QV_API int QVgetBasis_ref(QuorvModel **pModel, int *panCstatus, int *panRstatus);
QV_API int QVgetMIPDualSolution_ref(QuorvModel **pModel, double *padDual);
QV_API int QVgetMIPReducedCosts_ref(QuorvModel **pModel, double *padReducedCost);
QV_API int QVgetMIPSlacks_ref(QuorvModel **pModel, double *padSlack);
QV_API int QVgetMIPBasis_ref(QuorvModel **pModel, int *panCstatus, int *panRstatus);
QV_API int QVgetLPData_ref(QuorvModel **pModel, int *pnObjSense, double *pdObjConst, double *padC,
                           double *padB, char *pachConTypes, int *paiAcols, int *pacAcols,
                           double *padAcoef, int *paiArows, double *padL, double *padU);
QV_API int QVgetQCData_ref(QuorvModel **pModel, int *paiQCrows, int *paiQCcols1, int *paiQCcols2,
                           double *padQCcoef);
QV_API int QVgetQCDatai_ref(QuorvModel **pModel, int *iCon, int *pnQCnnz, int *paiQCcols1,
                            int *paiQCcols2, double *padQCcoef);
QV_API int QVgetVarType_ref(QuorvModel **pModel, char *pachVarTypes);
QV_API int QVgetVarStartPoint_ref(QuorvModel **pModel, double *padPrimal);
QV_API int QVgetNameData_ref(QuorvModel **pModel, char *pszTitle, char *pszObjName,
                             char *pszRhsName, char *pszRngName, char *pszBndname,
                             char **paszConNames, char *pachConNameData, char **paszVarNames,
                             char *pachVarNameData);
QV_API int QVgetLPVariableDataj_ref(QuorvModel **pModel, int *iVar, char *pchVartype, double *pdC,
                                    double *pdL, double *pdU, int *pnAnnz, int *paiArows,
                                    double *padAcoef);
QV_API int QVgetVariableNamej_ref(QuorvModel **pModel, int *iVar, char *pachVarName);
QV_API int QVgetVariableIndex_ref(QuorvModel **pModel, const char *pszVarName, int *piVar);
QV_API int QVgetConstraintNamei_ref(QuorvModel **pModel, int *iCon, char *pachConName);
QV_API int QVgetConstraintIndex_ref(QuorvModel **pModel, const char *pszConName, int *piCon);
QV_API int QVgetConstraintDatai_ref(QuorvModel **pModel, int *iCon, char *pchConType,
                                    char *pchIsNlp, double *pdB);
QV_API int QVgetLPConstraintDatai_ref(QuorvModel **pModel, int *iCon, char *pchConType, double *pdB,
                                      int *pnNnz, int *paiVar, double *padAcoef);
QV_API int QVgetNLPData_ref(QuorvModel **pModel, int *paiCols, int *pacCols, double *padCoef,
                            int *paiRows, int *pnObj, int *paiObj, double *padObjCoef,
                            char *pachConNlp);
QV_API int QVgetNLPConstraintDatai_ref(QuorvModel **pModel, int *iCon, int *pnNnz, int *paiVar,
                                       double *padAcoef);
QV_API int QVgetNLPVariableDataj_ref(QuorvModel **pModel, int *iVar, int *pnNnz, int *panCons,
                                     double *padAcoef);
QV_API int QVgetNLPObjectiveData_ref(QuorvModel **pModel, int *pnNnzObj, int *paiNLPObj,
                                     double *padNLPObj);
QV_API int QVaddConstraints_ref(QuorvModel **pModel, int *nNumaddcons, const char *pszConTypes,
                                char **paszConNames, const int *paiArows, const double *padAcoef,
                                const int *paiAcols, const double *padB);
QV_API int QVaddVariables_ref(QuorvModel **pModel, int *nNumaddvars, const char *pszVarTypes,
                              char **paszVarNames, const int *paiAcols, const int *panAcols,
                              const double *padAcoef, const int *paiArows, const double *padC,
                              const double *padL, const double *padU);
QV_API int QVloadInstruct_ref(QuorvModel **pModel, int *nCons, int *nObjs, int *nVars,
                              int *nNumbers, const int *panObjSense, const char *pacConTypes,
                              const char *pacVarTypes, const int *panCode, int *nCodeLength,
                              const int *paiVars, const double *padNumbers, const double *padX0,
                              const int *paiObjBeg, const int *panObjLen, const int *paiConBeg,
                              const int *panConLen, const double *padLB, const double *padUB);
QV_API int QVsolveMIP_ref(QuorvModel **pModel, int *pnStatus);
QV_API int QVsolveGOP_ref(QuorvModel **pModel, int *pnStatus);
QV_API int QVgetBestBounds_ref(QuorvModel **pModel, double *padBestL, double *padBestU);
QV_API int QVdeleteConstraints_ref(QuorvModel **pModel, int *nCons, const int *paiCons);
QV_API int QVdeleteVariables_ref(QuorvModel **pModel, int *nVars, const int *paiVars);
QV_API int QVdeleteQCterms_ref(QuorvModel **pModel, int *nCons, const int *paiCons);
QV_API int QVmodifyLowerBounds_ref(QuorvModel **pModel, int *nVars, const int *paiVars,
                                   const double *padL);
QV_API int QVmodifyUpperBounds_ref(QuorvModel **pModel, int *nVars, const int *paiVars,
                                   const double *padU);
QV_API int QVmodifyRHS_ref(QuorvModel **pModel, int *nCons, const int *paiCons, const double *padB);
QV_API int QVmodifyObjConstant_ref(QuorvModel **pModel, double *dObjConst);
QV_API int QVmodifyAij_ref(QuorvModel **pModel, int *iCon, int *iVar, double *dAij);
QV_API int QVmodifyAj_ref(QuorvModel **pModel, int *iVar, int *nCons, const int *paiCons,
                          const double *padAj);
QV_API int QVmodifyConstraintType_ref(QuorvModel **pModel, int *nCons, const int *paiCons,
                                      const char *pachConTypes);
QV_API int QVmodifyVariableType_ref(QuorvModel **pModel, int *nVars, const int *paiVars,
                                    const char *pachVarTypes);
QV_API int QVfindBlockStructure_ref(QuorvModel **pModel, int *nBlock, int *nType);
QV_API int QVgetIIS_ref(QuorvModel **pModel, int *pnSuf_r, int *pnIIS_r, int *paiCons, int *pnSuf_c,
                        int *pnIIS_c, int *paiVars, int *panBnds);
QV_API int QVgetIUS_ref(QuorvModel **pModel, int *pnSuf, int *pnIUS, int *paiVars);
QV_API int QVfindIIS_ref(QuorvModel **pModel, int *nLevel);
QV_API int QVfindIUS_ref(QuorvModel **pModel, int *nLevel);
QV_API int QVwriteIIS_ref(QuorvModel **pModel, const char *pszFname);
QV_API int QVwriteIUS_ref(QuorvModel **pModel, const char *pszFname);
QV_API int QVgetBlockStructure_ref(QuorvModel **pModel, int *pnBlock, int *panRblock,
                                   int *panCblock, int *pnType);
QV_API int QVexecuteInstruct_ref(QuorvModel **pModel, int *nMode, int *nList, int *nRow,
                                 int *nColumn, int *nFrom, int *nTo, const double *padX,
                                 const double *padLower, const double *padUpper, double *pdValue,
                                 double *padDerivative, double *pdLower, double *pdUpper);
QV_API int QVsetCallback_ref(QuorvModel **pModel, QV_CALLBACK_FUNC *pfCallback, void **pvUserData);
QV_API int QVsetMIPCallback_ref(QuorvModel **pModel, QV_MIP_CALLBACK_FUNC *pfMipCallback,
                                void **pvUserData);
QV_API int QVgetCallbackInfo_ref(QuorvModel **pModel, int *nLocation, int *nQuery, void *pvResult);
QV_API int QVgetMIPCallbackInfo_ref(QuorvModel **pModel, int *nQuery, void *pvResult);
QV_API int QVsetGradcalc_ref(QuorvModel **pModel, QV_GRADCALC_FUNC *pfGradcalc, void *pvUserData,
                             int *nRows, const int *panRows);
QV_API int QVsetFuncalc_ref(QuorvModel **pModel, QV_FUNCALC_FUNC *pfFuncalc, void *pvUserData);
QV_API int QVcalcObjFunc_ref(QuorvModel **pModel, double *padX, double *pdObjval);
QV_API int QVcalcConFunc_ref(QuorvModel **pModel, int *nRow, double *padX, double *pdValue);
QV_API int QVcalcObjGrad_ref(QuorvModel **pModel, double *padX, int *nParList, int *paiParList,
                             double *padParGrad);
QV_API int QVcalcConGrad_ref(QuorvModel **pModel, int *nRow, double *padX, int *nParList,
                             int *paiParList, double *padParGrad);
QV_API int QVsetEnvLogfunc_ref(QuorvEnv **pEnv, QV_ENV_LOG_FUNC *pLogfunc, void *pvUserData);
QV_API int QVsetModelLogfunc_ref(QuorvModel **pModel, QV_LOG_FUNC *pLogfunc, void *pvUserData);
QV_API int QVfreeSolverMemory_ref(QuorvModel **pModel);
QV_API int QVfreeHashMemory_ref(QuorvModel **pModel);
QV_API int QVfreeSolutionMemory_ref(QuorvModel **pModel);
QV_API int QVfreeMIPSolutionMemory_ref(QuorvModel **pModel);
QV_API int QVfreeGOPSolutionMemory_ref(QuorvModel **pModel);
QV_API int QVgetErrorRowIndex_ref(QuorvModel **pModel, int *piRow);
QV_API int QVgetFileError_ref(QuorvModel **pModel, int *pnLinenum, char *pachLinetxt);
QV_API int QVgetErrorMessage_ref(QuorvEnv **pEnv, int *nErrorcode, char *pachMessage);

#ifdef __cplusplus
}
#endif

#endif /* QUORV_H */
