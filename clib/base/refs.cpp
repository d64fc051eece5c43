// By-reference entry points: for callers whose language passes every
// argument by address, each export has a twin named after it with "_ref".
// A twin reads the values behind the addresses of the export's by-value
// arguments (handles, counts, indices, codes, values, function pointers)
// and calls the export; arrays, texts and output buffers pass unchanged.
// The twins add nothing of their own: result, effects and failures are the
// export's, except that a null address, which has no value to read, is
// answered with 2010 (a null model from QVcreateModel_ref).
#include "quorv.h"
#include "qverr.h"

extern "C" {

// Turns each by-address call into a by-value call of the export it is named after, in one step and
// without keeping state between calls. Control runs the same way through most twins: test each
// address that will be read, leave early if one is null, then read the values and hand back what
// the export returns. The tests stand before the call, so on a null address the export never runs
// and the caller's output buffers stay untouched. Four twins forward without a test because they
// read nothing. C linkage allows one function per name, hence the separate suffixed names.
QV_API QuorvEnv *QVcreateEnv_ref(int *pnErrorcode, const char *pszReserved) {
  // Both parameters are already addresses in the export, so there is nothing to read and no test
  // here; a null for either one reaches QVcreateEnv as it came.
  return QVcreateEnv(pnErrorcode, pszReserved);
}

// The export takes the address of the handle itself, so pEnv goes on unread. Reading it here would
// pass a copy of the handle and cut the export off from the caller's variable. A null pEnv is
// therefore answered by QVdeleteEnv, not by this twin.
QV_API int QVdeleteEnv_ref(QuorvEnv **pEnv) { return QVdeleteEnv(pEnv); }

QV_API QuorvModel *QVcreateModel_ref(QuorvEnv **pEnv, int *pnErrorcode) {
  // This tests the address of the handle, not the handle. If pEnv points to a variable that holds
  // null, the test passes and QVcreateModel receives a null environment, to be answered in the
  // export's own way. The same split holds for the model twins below.
  if (pEnv == nullptr) {
    // The return value is a model pointer and cannot carry a code, so the code goes out through
    // pnErrorcode. That address may itself be null, in which case the null model is the caller's
    // sole sign of failure.
    if (pnErrorcode != nullptr) *pnErrorcode = QVERR_NULL_POINTER;
    return nullptr;
  }
  return QVcreateModel(*pEnv, pnErrorcode);
}

// As with QVdeleteEnv_ref, the export wants the handle's address, so pModel is forwarded without
// being read or tested.
QV_API int QVdeleteModel_ref(QuorvModel **pModel) { return QVdeleteModel(pModel); }

// Both arguments are output buffers and the result is void, so this twin has no value to read and
// no way to report a code.
QV_API void QVgetVersionInfo_ref(char *pachVernum, char *pachBuildDate) {
  QVgetVersionInfo(pachVernum, pachBuildDate);
}

QV_API int QVreadMPSFile_ref(QuorvModel **pModel, const char *pszFname, int *nFormat) {
  // The || chain must finish before the return below reads *pModel and *nFormat. pszFname is left
  // out because it is forwarded, not read; a null name reaches the export. With nFormat pointing
  // to a variable that holds 1, the export gets the value 1 and cannot change the caller's
  // variable.
  if (pModel == nullptr || nFormat == nullptr) return QVERR_NULL_POINTER;
  return QVreadMPSFile(*pModel, pszFname, *nFormat);
}

QV_API int QVreadQuorvFile_ref(QuorvModel **pModel, const char *pszFname) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVreadQuorvFile(*pModel, pszFname);
}

QV_API int QVreadMPIFile_ref(QuorvModel **pModel, const char *pszFname) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVreadMPIFile(*pModel, pszFname);
}

QV_API int QVwriteDualQuorvFile_ref(QuorvModel **pModel, const char *pszFname, int *nObjSense) {
  // nObjSense is an input here, read once when the call is made, so it needs an address even when
  // the caller has a fixed sense in mind; null does not stand for a default.
  if (pModel == nullptr || nObjSense == nullptr) return QVERR_NULL_POINTER;
  return QVwriteDualQuorvFile(*pModel, pszFname, *nObjSense);
}

QV_API int QVwriteSolution_ref(QuorvModel **pModel, const char *pszFname) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVwriteSolution(*pModel, pszFname);
}

QV_API int QVwriteDualMPSFile_ref(QuorvModel **pModel, const char *pszFname, int *nFormat,
                                  int *nObjSense) {
  // Format and sense are both int and adjacent, so the compiler would not notice them swapped in
  // the call below; keep them in the export's order, format first.
  if (pModel == nullptr || nFormat == nullptr || nObjSense == nullptr) return QVERR_NULL_POINTER;
  return QVwriteDualMPSFile(*pModel, pszFname, *nFormat, *nObjSense);
}

QV_API int QVsetModelDouParameter_ref(QuorvModel **pModel, int *nParameter, double *dValue) {
  // A setter reads the new value through its address, so dValue is tested along with the parameter
  // number. The getter twins test one address fewer.
  if (pModel == nullptr || nParameter == nullptr || dValue == nullptr) return QVERR_NULL_POINTER;
  return QVsetModelDouParameter(*pModel, *nParameter, *dValue);
}

QV_API int QVgetModelDouParameter_ref(QuorvModel **pModel, int *nParameter, double *pdValue) {
  // pdValue is the place the export writes to, not a value to read, so it is absent from the test
  // and a null there is left to QVgetModelDouParameter.
  if (pModel == nullptr || nParameter == nullptr) return QVERR_NULL_POINTER;
  return QVgetModelDouParameter(*pModel, *nParameter, pdValue);
}

QV_API int QVsetModelIntParameter_ref(QuorvModel **pModel, int *nParameter, int *nValue) {
  // The number and the new value are both int; the parameter number comes first in the export as
  // well.
  if (pModel == nullptr || nParameter == nullptr || nValue == nullptr) return QVERR_NULL_POINTER;
  return QVsetModelIntParameter(*pModel, *nParameter, *nValue);
}

QV_API int QVgetModelIntParameter_ref(QuorvModel **pModel, int *nParameter, int *pnValue) {
  if (pModel == nullptr || nParameter == nullptr) return QVERR_NULL_POINTER;
  return QVgetModelIntParameter(*pModel, *nParameter, pnValue);
}

QV_API int QVsetEnvDouParameter_ref(QuorvEnv **pEnv, int *nParameter, double *dValue) {
  // Same pattern as the model setter, but the handle is an environment. The two handle types are
  // distinct, so passing a model's address here fails to compile in C++; a caller from another
  // language gets no such check.
  if (pEnv == nullptr || nParameter == nullptr || dValue == nullptr) return QVERR_NULL_POINTER;
  return QVsetEnvDouParameter(*pEnv, *nParameter, *dValue);
}

QV_API int QVgetEnvDouParameter_ref(QuorvEnv **pEnv, int *nParameter, double *pdValue) {
  // As in the model getters, the result address is forwarded untested.
  if (pEnv == nullptr || nParameter == nullptr) return QVERR_NULL_POINTER;
  return QVgetEnvDouParameter(*pEnv, *nParameter, pdValue);
}

QV_API int QVsetEnvIntParameter_ref(QuorvEnv **pEnv, int *nParameter, int *nValue) {
  if (pEnv == nullptr || nParameter == nullptr || nValue == nullptr) return QVERR_NULL_POINTER;
  return QVsetEnvIntParameter(*pEnv, *nParameter, *nValue);
}

QV_API int QVgetEnvIntParameter_ref(QuorvEnv **pEnv, int *nParameter, int *pnValue) {
  // Only the handle and the parameter number are read; pnValue goes on as it came.
  if (pEnv == nullptr || nParameter == nullptr) return QVERR_NULL_POINTER;
  return QVgetEnvIntParameter(*pEnv, *nParameter, pnValue);
}

QV_API int QVloadLPData_ref(QuorvModel **pModel, int *nCons, int *nVars, int *nObjSense,
                            double *dObjConst, const double *padC, const double *padB,
                            const char *pachConTypes, int *nAnnz, const int *paiAcols,
                            const int *pacAcols, const double *padAcoef, const int *paiArows,
                            const double *padL, const double *padU) {
  // These six addresses are exactly the ones dereferenced in the call below: the handle, three
  // counts, the sense and the constant. If an argument changes between by-value and array in the
  // export, this list and the stars in the call must change together.
  if (pModel == nullptr || nCons == nullptr || nVars == nullptr || nObjSense == nullptr ||
      dObjConst == nullptr || nAnnz == nullptr)
    return QVERR_NULL_POINTER;
  // The arrays are forwarded without a look at their length or at null, so whether an array may be
  // left out is the export's decision. nAnnz sits in the middle of the arrays, between the row
  // types and the matrix arrays, not with the other counts.
  return QVloadLPData(*pModel, *nCons, *nVars, *nObjSense, *dObjConst, padC, padB, pachConTypes,
                      *nAnnz, paiAcols, pacAcols, padAcoef, paiArows, padL, padU);
}

QV_API int QVloadQCData_ref(QuorvModel **pModel, int *nQCnnz, const int *paiQCrows,
                            const int *paiQCcols1, const int *paiQCcols2, const double *padQCcoef) {
  // A count of 0 is a value like any other: the address must still be valid, and the 0 is passed
  // on for the export to judge.
  if (pModel == nullptr || nQCnnz == nullptr) return QVERR_NULL_POINTER;
  return QVloadQCData(*pModel, *nQCnnz, paiQCrows, paiQCcols1, paiQCcols2, padQCcoef);
}

QV_API int QVloadVarType_ref(QuorvModel **pModel, const char *pachVartypes) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVloadVarType(*pModel, pachVartypes);
}

QV_API int QVloadNameData_ref(QuorvModel **pModel, const char *pszTitle, const char *pszObjName,
                              const char *pszRhsName, const char *pszRngName,
                              const char *pszBndname, char **paszConNames, char **paszVarNames) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  // The export has nine parameters and this twin eight: the last is fixed to null here, so a
  // caller of this twin cannot supply it. Offering it would change the twin's signature and with
  // it every existing caller's argument list.
  return QVloadNameData(*pModel, pszTitle, pszObjName, pszRhsName, pszRngName, pszBndname,
                        paszConNames, paszVarNames, nullptr);
}

QV_API int QVloadNLPData_ref(QuorvModel **pModel, const int *paiNLPcols, const int *panNLPcols,
                             const double *padNLPcoef, const int *paiNLProws, int *nNLPobj,
                             const int *paiNLPobj, const double *padNLPobj) {
  // nNLPobj is read because the export takes this count by value. Its counterpart pnObj in
  // QVgetNLPData_ref is forwarded as an address, which is why that twin does not test it.
  if (pModel == nullptr || nNLPobj == nullptr) return QVERR_NULL_POINTER;
  return QVloadNLPData(*pModel, paiNLPcols, panNLPcols, padNLPcoef, paiNLProws, *nNLPobj, paiNLPobj,
                       padNLPobj);
}

QV_API int QVloadBasis_ref(QuorvModel **pModel, const int *panCstatus, const int *panRstatus) {
  // Neither status array is read here, so either may be null as far as the twin is concerned; the
  // export gets both unchanged.
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVloadBasis(*pModel, panCstatus, panRstatus);
}

QV_API int QVloadVarPriorities_ref(QuorvModel **pModel, const int *panCprior) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVloadVarPriorities(*pModel, panCprior);
}

QV_API int QVreadVarPriorities_ref(QuorvModel **pModel, const char *pszFname) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVreadVarPriorities(*pModel, pszFname);
}

QV_API int QVloadVarStartPoint_ref(QuorvModel **pModel, const double *padPrimal) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVloadVarStartPoint(*pModel, padPrimal);
}

QV_API int QVreadVarStartPoint_ref(QuorvModel **pModel, const char *pszFname) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVreadVarStartPoint(*pModel, pszFname);
}

QV_API int QVloadBlockStructure_ref(QuorvModel **pModel, int *nBlock, const int *panRblock,
                                    const int *panCblock, int *nType) {
  // The block count and the type are inputs and are read here. In QVgetBlockStructure_ref the
  // matching pnBlock and pnType are results and are forwarded instead.
  if (pModel == nullptr || nBlock == nullptr || nType == nullptr) return QVERR_NULL_POINTER;
  return QVloadBlockStructure(*pModel, *nBlock, panRblock, panCblock, *nType);
}

QV_API int QVgetInfo_ref(QuorvModel **pModel, int *nQuery, void *pvResult) {
  // pvResult is untyped and forwarded blindly: nothing here compares the buffer's type or size
  // with the query, so a mismatch goes unnoticed at this level.
  if (pModel == nullptr || nQuery == nullptr) return QVERR_NULL_POINTER;
  return QVgetInfo(*pModel, *nQuery, pvResult);
}

QV_API int QVgetPrimalSolution_ref(QuorvModel **pModel, double *padPrimal) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVgetPrimalSolution(*pModel, padPrimal);
}

QV_API int QVgetDualSolution_ref(QuorvModel **pModel, double *padDual) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVgetDualSolution(*pModel, padDual);
}

QV_API int QVgetReducedCosts_ref(QuorvModel **pModel, double *padReducedCost) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVgetReducedCosts(*pModel, padReducedCost);
}

QV_API int QVgetSlacks_ref(QuorvModel **pModel, double *padSlack) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVgetSlacks(*pModel, padSlack);
}

QV_API int QVgetBasis_ref(QuorvModel **pModel, int *panCstatus, int *panRstatus) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVgetBasis(*pModel, panCstatus, panRstatus);
}

QV_API int QVgetMIPDualSolution_ref(QuorvModel **pModel, double *padDual) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVgetMIPDualSolution(*pModel, padDual);
}

QV_API int QVgetMIPReducedCosts_ref(QuorvModel **pModel, double *padReducedCost) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVgetMIPReducedCosts(*pModel, padReducedCost);
}

QV_API int QVgetMIPSlacks_ref(QuorvModel **pModel, double *padSlack) {
  if (pModel == nullptr) return 2010;
  return QVgetMIPSlacks(*pModel, padSlack);
}

QV_API int QVgetMIPBasis_ref(QuorvModel **pModel, int *panCstatus, int *panRstatus) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVgetMIPBasis(*pModel, panCstatus, panRstatus);
}

QV_API int QVgetLPData_ref(QuorvModel **pModel, int *pnObjSense, double *pdObjConst, double *padC,
                           double *padB, char *pachConTypes, int *paiAcols, int *pacAcols,
                           double *padAcoef, int *paiArows, double *padL, double *padU) {
  // The sense and the constant, which QVloadLPData_ref reads, are result addresses here, so the
  // handle is the one address that has to be readable in this twin.
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVgetLPData(*pModel, pnObjSense, pdObjConst, padC, padB, pachConTypes, paiAcols, pacAcols,
                     padAcoef, paiArows, padL, padU);
}

QV_API int QVgetQCData_ref(QuorvModel **pModel, int *paiQCrows, int *paiQCcols1, int *paiQCcols2,
                           double *padQCcoef) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVgetQCData(*pModel, paiQCrows, paiQCcols1, paiQCcols2, padQCcoef);
}

QV_API int QVgetQCDatai_ref(QuorvModel **pModel, int *iCon, int *pnQCnnz, int *paiQCcols1,
                            int *paiQCcols2, double *padQCcoef) {
  // iCon selects what to fetch and is read; pnQCnnz is an address in the export too and is
  // forwarded, although both are plain int pointers in the signature.
  if (pModel == nullptr || iCon == nullptr) return QVERR_NULL_POINTER;
  return QVgetQCDatai(*pModel, *iCon, pnQCnnz, paiQCcols1, paiQCcols2, padQCcoef);
}

QV_API int QVgetVarType_ref(QuorvModel **pModel, char *pachVarTypes) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVgetVarType(*pModel, pachVarTypes);
}

QV_API int QVgetVarStartPoint_ref(QuorvModel **pModel, double *padPrimal) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVgetVarStartPoint(*pModel, padPrimal);
}

QV_API int QVgetNameData_ref(QuorvModel **pModel, char *pszTitle, char *pszObjName,
                             char *pszRhsName, char *pszRngName, char *pszBndname,
                             char **paszConNames, char *pachConNameData, char **paszVarNames,
                             char *pachVarNameData) {
  // Every other argument is a text buffer or an array of text pointers, which the export takes as
  // addresses. No buffer length is passed, so providing enough room is the caller's duty.
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVgetNameData(*pModel, pszTitle, pszObjName, pszRhsName, pszRngName, pszBndname,
                       paszConNames, pachConNameData, paszVarNames, pachVarNameData);
}

QV_API int QVgetLPVariableDataj_ref(QuorvModel **pModel, int *iVar, char *pchVartype, double *pdC,
                                    double *pdL, double *pdU, int *pnAnnz, int *paiArows,
                                    double *padAcoef) {
  // The two int pointers play different parts: iVar is read for its value, while pnAnnz stays an
  // address for the export.
  if (pModel == nullptr || iVar == nullptr) return QVERR_NULL_POINTER;
  return QVgetLPVariableDataj(*pModel, *iVar, pchVartype, pdC, pdL, pdU, pnAnnz, paiArows,
                              padAcoef);
}

QV_API int QVgetVariableNamej_ref(QuorvModel **pModel, int *iVar, char *pachVarName) {
  if (pModel == nullptr || iVar == nullptr) return QVERR_NULL_POINTER;
  return QVgetVariableNamej(*pModel, *iVar, pachVarName);
}

QV_API int QVgetVariableIndex_ref(QuorvModel **pModel, const char *pszVarName, int *piVar) {
  // This lookup goes from a name to an index, so there is no index to read: piVar receives the
  // result and is forwarded untested, unlike iVar in QVgetVariableNamej_ref.
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVgetVariableIndex(*pModel, pszVarName, piVar);
}

QV_API int QVgetConstraintNamei_ref(QuorvModel **pModel, int *iCon, char *pachConName) {
  if (pModel == nullptr || iCon == nullptr) return QVERR_NULL_POINTER;
  return QVgetConstraintNamei(*pModel, *iCon, pachConName);
}

QV_API int QVgetConstraintIndex_ref(QuorvModel **pModel, const char *pszConName, int *piCon) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVgetConstraintIndex(*pModel, pszConName, piCon);
}

QV_API int QVgetConstraintDatai_ref(QuorvModel **pModel, int *iCon, char *pchConType,
                                    char *pchIsNlp, double *pdB) {
  // The index is passed exactly as stored. A negative or too large value is not caught here, since
  // the twin tests addresses and never ranges.
  if (pModel == nullptr || iCon == nullptr) return QVERR_NULL_POINTER;
  return QVgetConstraintDatai(*pModel, *iCon, pchConType, pchIsNlp, pdB);
}

QV_API int QVgetLPConstraintDatai_ref(QuorvModel **pModel, int *iCon, char *pchConType, double *pdB,
                                      int *pnNnz, int *paiVar, double *padAcoef) {
  if (pModel == nullptr || iCon == nullptr) return QVERR_NULL_POINTER;
  return QVgetLPConstraintDatai(*pModel, *iCon, pchConType, pdB, pnNnz, paiVar, padAcoef);
}

QV_API int QVgetNLPData_ref(QuorvModel **pModel, int *paiCols, int *pacCols, double *padCoef,
                            int *paiRows, int *pnObj, int *paiObj, double *padObjCoef,
                            char *pachConNlp) {
  // pnObj is the export's to handle, so it is not read even though it looks like the count that
  // QVloadNLPData_ref reads.
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVgetNLPData(*pModel, paiCols, pacCols, padCoef, paiRows, pnObj, paiObj, padObjCoef,
                      pachConNlp);
}

QV_API int QVgetNLPConstraintDatai_ref(QuorvModel **pModel, int *iCon, int *pnNnz, int *paiVar,
                                       double *padAcoef) {
  if (pModel == nullptr || iCon == nullptr) return QVERR_NULL_POINTER;
  return QVgetNLPConstraintDatai(*pModel, *iCon, pnNnz, paiVar, padAcoef);
}

QV_API int QVgetNLPVariableDataj_ref(QuorvModel **pModel, int *iVar, int *pnNnz, int *panCons,
                                     double *padAcoef) {
  // iVar is the one value read beside the handle; pnNnz and the two arrays go on as addresses.
  if (pModel == nullptr || iVar == nullptr) return QVERR_NULL_POINTER;
  return QVgetNLPVariableDataj(*pModel, *iVar, pnNnz, panCons, padAcoef);
}

QV_API int QVgetNLPObjectiveData_ref(QuorvModel **pModel, int *pnNnzObj, int *paiNLPObj,
                                     double *padNLPObj) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVgetNLPObjectiveData(*pModel, pnNnzObj, paiNLPObj, padNLPObj);
}

QV_API int QVaddConstraints_ref(QuorvModel **pModel, int *nNumaddcons, const char *pszConTypes,
                                char **paszConNames, const int *paiArows, const double *padAcoef,
                                const int *paiAcols, const double *padB) {
  // With nNumaddcons pointing to 2, the export receives the value 2 next to the caller's arrays;
  // that the arrays really hold entries for two rows is not checked here.
  if (pModel == nullptr || nNumaddcons == nullptr) return QVERR_NULL_POINTER;
  return QVaddConstraints(*pModel, *nNumaddcons, pszConTypes, paszConNames, paiArows, padAcoef,
                          paiAcols, padB);
}

QV_API int QVaddVariables_ref(QuorvModel **pModel, int *nNumaddvars, const char *pszVarTypes,
                              char **paszVarNames, const int *paiAcols, const int *panAcols,
                              const double *padAcoef, const int *paiArows, const double *padC,
                              const double *padL, const double *padU) {
  // Eight arrays follow the count, several of the same type, such as padC, padL and padU. The
  // compiler accepts them in a wrong order, so the call has to be compared with the export's
  // declaration by eye when either changes.
  if (pModel == nullptr || nNumaddvars == nullptr) return QVERR_NULL_POINTER;
  return QVaddVariables(*pModel, *nNumaddvars, pszVarTypes, paszVarNames, paiAcols, panAcols,
                        padAcoef, paiArows, padC, padL, padU);
}

QV_API int QVdeleteConstraints_ref(QuorvModel **pModel, int *nCons, const int *paiCons) {
  // The count has its own address and the index list is an array, so both look alike to the
  // caller; nCons is read as a single value and paiCons is forwarded.
  if (pModel == nullptr || nCons == nullptr) return QVERR_NULL_POINTER;
  return QVdeleteConstraints(*pModel, *nCons, paiCons);
}

QV_API int QVdeleteVariables_ref(QuorvModel **pModel, int *nVars, const int *paiVars) {
  if (pModel == nullptr || nVars == nullptr) return QVERR_NULL_POINTER;
  return QVdeleteVariables(*pModel, *nVars, paiVars);
}

QV_API int QVdeleteQCterms_ref(QuorvModel **pModel, int *nCons, const int *paiCons) {
  if (pModel == nullptr || nCons == nullptr) return QVERR_NULL_POINTER;
  return QVdeleteQCterms(*pModel, *nCons, paiCons);
}

QV_API int QVmodifyLowerBounds_ref(QuorvModel **pModel, int *nVars, const int *paiVars,
                                   const double *padL) {
  // The bound twins differ in the export they call and in the value array; an edit to the handling
  // of nVars here most likely belongs in QVmodifyUpperBounds_ref too.
  if (pModel == nullptr || nVars == nullptr) return QVERR_NULL_POINTER;
  return QVmodifyLowerBounds(*pModel, *nVars, paiVars, padL);
}

QV_API int QVmodifyUpperBounds_ref(QuorvModel **pModel, int *nVars, const int *paiVars,
                                   const double *padU) {
  if (pModel == nullptr || nVars == nullptr) return QVERR_NULL_POINTER;
  return QVmodifyUpperBounds(*pModel, *nVars, paiVars, padU);
}

QV_API int QVmodifyRHS_ref(QuorvModel **pModel, int *nCons, const int *paiCons,
                           const double *padB) {
  if (pModel == nullptr || nCons == nullptr) return QVERR_NULL_POINTER;
  return QVmodifyRHS(*pModel, *nCons, paiCons, padB);
}

QV_API int QVmodifyObjConstant_ref(QuorvModel **pModel, double *dObjConst) {
  // The constant is a single double, so its address is read and tested. In QVmodifyRHS_ref the
  // doubles form an array and are forwarded instead.
  if (pModel == nullptr || dObjConst == nullptr) return QVERR_NULL_POINTER;
  return QVmodifyObjConstant(*pModel, *dObjConst);
}

QV_API int QVmodifyAij_ref(QuorvModel **pModel, int *iCon, int *iVar, double *dAij) {
  // All four arguments are single values, so all four addresses are tested. The inputs are only
  // read, so a caller may pass the same address for iCon and iVar, as for the entry in row 3 and
  // column 3.
  if (pModel == nullptr || iCon == nullptr || iVar == nullptr || dAij == nullptr)
    return QVERR_NULL_POINTER;
  return QVmodifyAij(*pModel, *iCon, *iVar, *dAij);
}

QV_API int QVmodifyAj_ref(QuorvModel **pModel, int *iVar, int *nCons, const int *paiCons,
                          const double *padAj) {
  // iVar names one column and nCons counts the entries of the two arrays; both are int and
  // adjacent, so their order in the call matters.
  if (pModel == nullptr || iVar == nullptr || nCons == nullptr) return QVERR_NULL_POINTER;
  return QVmodifyAj(*pModel, *iVar, *nCons, paiCons, padAj);
}

QV_API int QVmodifyConstraintType_ref(QuorvModel **pModel, int *nCons, const int *paiCons,
                                      const char *pachConTypes) {
  if (pModel == nullptr || nCons == nullptr) return QVERR_NULL_POINTER;
  return QVmodifyConstraintType(*pModel, *nCons, paiCons, pachConTypes);
}

QV_API int QVmodifyVariableType_ref(QuorvModel **pModel, int *nVars, const int *paiVars,
                                    const char *pachVarTypes) {
  if (pModel == nullptr || nVars == nullptr) return QVERR_NULL_POINTER;
  return QVmodifyVariableType(*pModel, *nVars, paiVars, pachVarTypes);
}

QV_API int QVfindBlockStructure_ref(QuorvModel **pModel, int *nBlock, int *nType) {
  // nBlock and nType are inputs that the export takes by value; nothing is written back to them.
  // What was found has to be fetched through another call.
  if (pModel == nullptr || nBlock == nullptr || nType == nullptr) return QVERR_NULL_POINTER;
  return QVfindBlockStructure(*pModel, *nBlock, *nType);
}

QV_API int QVgetIIS_ref(QuorvModel **pModel, int *pnSuf_r, int *pnIIS_r, int *paiCons, int *pnSuf_c,
                        int *pnIIS_c, int *paiVars, int *panBnds) {
  // The pn arguments are addresses in the export as well, so none of the seven is read and each
  // may arrive there as null.
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVgetIIS(*pModel, pnSuf_r, pnIIS_r, paiCons, pnSuf_c, pnIIS_c, paiVars, panBnds);
}

QV_API int QVgetIUS_ref(QuorvModel **pModel, int *pnSuf, int *pnIUS, int *paiVars) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVgetIUS(*pModel, pnSuf, pnIUS, paiVars);
}

QV_API int QVgetBlockStructure_ref(QuorvModel **pModel, int *pnBlock, int *panRblock,
                                   int *panCblock, int *pnType) {
  // All four results are forwarded, the two single ones included, which makes this the mirror
  // image of QVloadBlockStructure_ref.
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVgetBlockStructure(*pModel, pnBlock, panRblock, panCblock, pnType);
}

QV_API int QVexecuteInstruct_ref(QuorvModel **pModel, int *nMode, int *nList, int *nRow,
                                 int *nColumn, int *nFrom, int *nTo, const double *padX,
                                 const double *padLower, const double *padUpper, double *pdValue,
                                 double *padDerivative, double *pdLower, double *pdUpper) {
  // Six selector values precede the arrays, and each is read whatever the mode, so a caller must
  // supply a valid address even for one that its mode may not need. The arrays and result
  // addresses behind them are not tested.
  if (pModel == nullptr || nMode == nullptr || nList == nullptr || nRow == nullptr ||
      nColumn == nullptr || nFrom == nullptr || nTo == nullptr)
    return QVERR_NULL_POINTER;
  return QVexecuteInstruct(*pModel, *nMode, *nList, *nRow, *nColumn, *nFrom, *nTo, padX, padLower,
                           padUpper, pdValue, padDerivative, pdLower, pdUpper);
}

QV_API int QVsetCallback_ref(QuorvModel **pModel, QV_CALLBACK_FUNC *pfCallback, void **pvUserData) {
  // Two meanings of null are kept apart. A null address is refused here, but an address whose
  // variable holds a null function or null user data passes, and the export receives that null.
  // Removing a callback by null therefore has to be tried with the address of a null pointer, not
  // with a null address.
  if (pModel == nullptr || pfCallback == nullptr || pvUserData == nullptr)
    return QVERR_NULL_POINTER;
  // The user data goes through one level of indirection: pvUserData is the address of the caller's
  // pointer, and the pointer stored there is what the export gets.
  return QVsetCallback(*pModel, *pfCallback, *pvUserData);
}

QV_API int QVsetMIPCallback_ref(QuorvModel **pModel, QV_MIP_CALLBACK_FUNC *pfMipCallback,
                                void **pvUserData) {
  // The user data is read through its address here too, as in QVsetCallback_ref, so null user data
  // needs a variable that holds null.
  if (pModel == nullptr || pfMipCallback == nullptr || pvUserData == nullptr)
    return QVERR_NULL_POINTER;
  return QVsetMIPCallback(*pModel, *pfMipCallback, *pvUserData);
}

QV_API int QVgetCallbackInfo_ref(QuorvModel **pModel, int *nLocation, int *nQuery, void *pvResult) {
  // The location and the query are both int and go to the export in this order; pvResult is
  // untyped and is forwarded without a check against the query.
  if (pModel == nullptr || nLocation == nullptr || nQuery == nullptr) return QVERR_NULL_POINTER;
  return QVgetCallbackInfo(*pModel, *nLocation, *nQuery, pvResult);
}

QV_API int QVgetMIPCallbackInfo_ref(QuorvModel **pModel, int *nQuery, void *pvResult) {
  if (pModel == nullptr || nQuery == nullptr) return QVERR_NULL_POINTER;
  return QVgetMIPCallbackInfo(*pModel, *nQuery, pvResult);
}

QV_API int QVsetGradcalc_ref(QuorvModel **pModel, QV_GRADCALC_FUNC *pfGradcalc, void *pvUserData,
                             int *nRows, const int *panRows) {
  // pvUserData is a plain pointer in this twin and is forwarded as it is, so it is not tested and
  // may be null. This differs from QVsetCallback_ref: passing the address of a pointer here would
  // give the export that address, one level too many.
  if (pModel == nullptr || pfGradcalc == nullptr || nRows == nullptr) return QVERR_NULL_POINTER;
  return QVsetGradcalc(*pModel, *pfGradcalc, pvUserData, *nRows, panRows);
}

QV_API int QVsetFuncalc_ref(QuorvModel **pModel, QV_FUNCALC_FUNC *pfFuncalc, void *pvUserData) {
  // The function is read through its address and the user data is not, as in QVsetGradcalc_ref.
  // There is no row list here, so no count to read.
  if (pModel == nullptr || pfFuncalc == nullptr) return QVERR_NULL_POINTER;
  return QVsetFuncalc(*pModel, *pfFuncalc, pvUserData);
}

QV_API int QVcalcObjFunc_ref(QuorvModel **pModel, double *padX, double *pdObjval) {
  // padX is an array although the export takes it without const; it is forwarded, and the twin
  // itself never writes to it.
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVcalcObjFunc(*pModel, padX, pdObjval);
}

QV_API int QVcalcConFunc_ref(QuorvModel **pModel, int *nRow, double *padX, double *pdValue) {
  if (pModel == nullptr || nRow == nullptr) return QVERR_NULL_POINTER;
  return QVcalcConFunc(*pModel, *nRow, padX, pdValue);
}

QV_API int QVcalcObjGrad_ref(QuorvModel **pModel, double *padX, int *nParList, int *paiParList,
                             double *padParGrad) {
  // nParList is the length that goes with paiParList. It is read as a value, so a length of 0
  // needs a variable that holds 0, not a null address.
  if (pModel == nullptr || nParList == nullptr) return QVERR_NULL_POINTER;
  return QVcalcObjGrad(*pModel, padX, *nParList, paiParList, padParGrad);
}

QV_API int QVcalcConGrad_ref(QuorvModel **pModel, int *nRow, double *padX, int *nParList,
                             int *paiParList, double *padParGrad) {
  // The row and the list length are both int but stand apart in the export, with padX between
  // them; the call below keeps that order.
  if (pModel == nullptr || nRow == nullptr || nParList == nullptr) return QVERR_NULL_POINTER;
  return QVcalcConGrad(*pModel, *nRow, padX, *nParList, paiParList, padParGrad);
}

QV_API int QVsetEnvLogfunc_ref(QuorvEnv **pEnv, QV_ENV_LOG_FUNC *pLogfunc, void *pvUserData) {
  // pLogfunc is the address of a variable that holds the function, because the function pointer is
  // a by-value argument of the export. Passing the function itself would make the twin read its
  // code bytes as a pointer.
  if (pEnv == nullptr || pLogfunc == nullptr) return QVERR_NULL_POINTER;
  return QVsetEnvLogfunc(*pEnv, *pLogfunc, pvUserData);
}

QV_API int QVsetModelLogfunc_ref(QuorvModel **pModel, QV_LOG_FUNC *pLogfunc, void *pvUserData) {
  // Follows the environment twin: function read through its address, user data forwarded unread
  // and allowed to be null here.
  if (pModel == nullptr || pLogfunc == nullptr) return QVERR_NULL_POINTER;
  return QVsetModelLogfunc(*pModel, *pLogfunc, pvUserData);
}

QV_API int QVfreeSolverMemory_ref(QuorvModel **pModel) {
  // Unlike QVdeleteModel, the export takes the handle by value, so it cannot alter the caller's
  // variable; the handle stored there is the same after the call. This holds for all the twins
  // below that free one kind of memory.
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVfreeSolverMemory(*pModel);
}

QV_API int QVfreeHashMemory_ref(QuorvModel **pModel) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVfreeHashMemory(*pModel);
}

QV_API int QVfreeSolutionMemory_ref(QuorvModel **pModel) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVfreeSolutionMemory(*pModel);
}

QV_API int QVfreeMIPSolutionMemory_ref(QuorvModel **pModel) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVfreeMIPSolutionMemory(*pModel);
}

QV_API int QVfreeGOPSolutionMemory_ref(QuorvModel **pModel) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVfreeGOPSolutionMemory(*pModel);
}

QV_API int QVgetErrorRowIndex_ref(QuorvModel **pModel, int *piRow) {
  // On a null pModel, piRow is not written, so the caller has to look at the returned code before
  // using the row.
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVgetErrorRowIndex(*pModel, piRow);
}

QV_API int QVgetFileError_ref(QuorvModel **pModel, int *pnLinenum, char *pachLinetxt) {
  // Both outputs are forwarded; no length goes with pachLinetxt, so the room for the line is up to
  // the caller.
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVgetFileError(*pModel, pnLinenum, pachLinetxt);
}

QV_API int QVgetErrorMessage_ref(QuorvEnv **pEnv, int *nErrorcode, char *pachMessage) {
  // This lookup needs the environment, not a model, and reads the code to be explained through its
  // address. Its own return value is a separate code: 2010 here means that an address was null,
  // not that the text for 2010 was asked for.
  if (pEnv == nullptr || nErrorcode == nullptr) return QVERR_NULL_POINTER;
  return QVgetErrorMessage(*pEnv, *nErrorcode, pachMessage);
}

QV_API int QVloadInstruct_ref(QuorvModel **pModel, int *nCons, int *nObjs, int *nVars,
                              int *nNumbers, const int *panObjSense, const char *pacConTypes,
                              const char *pacVarTypes, const int *panCode, int *nCodeLength,
                              const int *paiVars, const double *padNumbers, const double *padX0,
                              const int *paiObjBeg, const int *panObjLen, const int *paiConBeg,
                              const int *panConLen, const double *padLB, const double *padUB) {
  // Five single values are read beside the handle. nCodeLength stands far from the other four in
  // the signature and is easily missed when this list is edited.
  if (pModel == nullptr || nCons == nullptr || nObjs == nullptr || nVars == nullptr ||
      nNumbers == nullptr || nCodeLength == nullptr)
    return QVERR_NULL_POINTER;
  // The order here is constraints, objectives, variables, numbers, while QVloadLPData puts
  // variables right after constraints. All are int, so a call copied from there would compile with
  // the counts mixed up.
  return QVloadInstruct(*pModel, *nCons, *nObjs, *nVars, *nNumbers, panObjSense, pacConTypes,
                        pacVarTypes, panCode, *nCodeLength, paiVars, padNumbers, padX0, paiObjBeg,
                        panObjLen, paiConBeg, panConLen, padLB, padUB);
}

QV_API int QVsolveMIP_ref(QuorvModel **pModel, int *pnStatus) {
  // pnStatus receives the status and is forwarded untested; the returned int is the export's code,
  // a separate result.
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVsolveMIP(*pModel, pnStatus);
}

QV_API int QVgetBestBounds_ref(QuorvModel **pModel, double *padBestL, double *padBestU) {
  // The two bound arrays are both double and differ by position alone: lower first, then upper.
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return QVgetBestBounds(*pModel, padBestL, padBestU);
}

}  // extern "C"
