// Parameter files: QVwriteModelParameter writes a model's parameters, one
// "NAME = value" line each in the order of the parameter table, with a
// two-line CSV companion beside it; QVloadModelParameter and
// QVloadEnvParameter apply such a file to a model or an environment, and
// QVreadModelParameter and QVreadEnvParameter do so with the library's own
// parameter table.
#include "param_file.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api_guard.h"
#include "env.h"
#include "filerepl.h"
#include "model.h"
#include "param_table.h"
#include "qverr.h"

namespace {

// Lines are read in fragments of at most this many characters.
constexpr int kLineChars = 255;
// The file read when no name is given.
constexpr char kDefaultFileName[] = "quorv.par";
// The companion's name: everything after the last dot of the parameter
// file's name becomes this (the dot stays); a name without a dot gets it
// appended.
constexpr char kCompanionSuffix[] = "_param.csv";

// A cutoff or tolerance may carry more digits than "%g" keeps; such a value
// is written with the digits that read back as the same double, so that a
// file read back gives the model it was written from.
std::string double_text(double value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
  std::string text(buf, r.ptr);
  double back = 0.0;
  const auto p = std::from_chars(text.data(), text.data() + text.size(), back);
  if (p.ec == std::errc() && back == value) return text;
  r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 17);
  return std::string(buf, r.ptr);
}

std::string int_text(int value) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// The name padded with blanks to 42 characters, " = " and the value.
std::string param_line(const char* name, const std::string& value) {
  std::string line(name);
  if (line.size() < 42) line.append(42 - line.size(), ' ');
  line += " = ";
  line += value;
  line += '\n';
  return line;
}

std::string companion_name(const std::string& fileName) {
  // Only a dot of the file's own name counts: a dot in a folder name must
  // not send the companion into another folder.
  const size_t slash = fileName.find_last_of("/\\");
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos || dot < base) return fileName + kCompanionSuffix;
  return fileName.substr(0, dot + 1) + kCompanionSuffix;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

const char* skip_blanks(const char* p) {
  while (*p != '\0' && is_blank(*p)) ++p;
  return p;
}

// The number part of a line after "=": a leading sign is allowed, as the
// scanf conversions take it.
bool read_number(const char* p, double* out) {
  p = skip_blanks(p);
  if (*p == '+') ++p;
  const char* end = p + std::strlen(p);
  const auto r = std::from_chars(p, end, *out, std::chars_format::general);
  return r.ec == std::errc() && r.ptr != p;
}

bool read_number(const char* p, int* out) {
  p = skip_blanks(p);
  if (*p == '+') ++p;
  const char* end = p + std::strlen(p);
  const auto r = std::from_chars(p, end, *out);
  return r.ec == std::errc() && r.ptr != p;
}

// Finds the first line of the file that holds `name`, "=" and a number;
// 1 with the number in *value, else -1.
template <typename T>
int read_param(const char* fileName, T* value, const char* name) {
  if (name == nullptr || value == nullptr) return -1;
  std::FILE* f = std::fopen(fileName != nullptr ? fileName : kDefaultFileName, "r");
  if (f == nullptr) return -1;
  const size_t nameLen = std::strlen(name);
  char line[kLineChars + 1];
  int found = -1;
  while (found < 0 && std::fgets(line, sizeof line, f) != nullptr) {
    const char* p = skip_blanks(line);
    if (std::strncmp(p, name, nameLen) != 0) continue;
    // "=" must follow the name, so a name that begins a longer one does
    // not take the longer one's line.
    p = skip_blanks(p + nameLen);
    if (*p != '=') continue;
    T v{};
    if (!read_number(p + 1, &v)) continue;
    *value = v;
    found = 1;
  }
  std::fclose(f);
  return found;
}

void model_log(QuorvModel* m, const std::string& text) {
  if (m->logDispatch == nullptr) return;
  std::string copy(text);
  m->logDispatch(m, copy.data(), m->logData);
}

void env_log(QuorvEnv* e, const std::string& text) {
  if (e->logFunc == nullptr) return;
  std::string copy(text);
  e->logFunc(e, copy.data(), e->logData);
}

std::string echo_int(const char* desc, int value) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "\n%s: %d", desc, value);
  return buf;
}

std::string echo_double(const char* desc, double value) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "\n%s: %2.1e", desc, value);
  return buf;
}

int load_model(QuorvModel* model, const char* fileName, int count, const QVparamEntry* list) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  const char* shown = fileName != nullptr ? fileName : kDefaultFileName;
  if (model->logDispatch != nullptr)
    model_log(model, std::string("\nReading model parameters from ") + shown + "\n");
  if (count <= 0) return QVERR_OK;
  if (list == nullptr) return QVERR_NULL_POINTER;
  int result = QVERR_OK;
  int echoed = 0;
  for (int k = 0; k < count; ++k) {
    const QVparamEntry& e = list[k];
    if (e.nType != PARAM_TYPE_INT && e.nType != PARAM_TYPE_DOUBLE) return QVERR_INDEX_RANGE;
    if (e.pszName == nullptr) continue;
    if (e.nType == PARAM_TYPE_INT) {
      int v = 0;
      if (bnbsolve_read_param_int(fileName, &v, e.pszName) != 1) continue;
      result = QVsetModelIntParameter(model, e.nId, v);
      if (e.pszDesc != nullptr && model->logDispatch != nullptr) {
        int back = 0;
        (void)QVgetModelIntParameter(model, e.nId, &back);
        model_log(model, echo_int(e.pszDesc, back));
        ++echoed;
      }
    } else {
      double v = 0.0;
      if (bnbsolve_read_param_double(fileName, &v, e.pszName) != 1) continue;
      result = QVsetModelDouParameter(model, e.nId, v);
      if (e.pszDesc != nullptr && model->logDispatch != nullptr) {
        double back = 0.0;
        (void)QVgetModelDouParameter(model, e.nId, &back);
        model_log(model, echo_double(e.pszDesc, back));
        ++echoed;
      }
    }
  }
  if (echoed > 0) model_log(model, "\n\n");
  return result;
}

int load_env(QuorvEnv* env, const char* fileName, int count, const QVparamEntry* list) {
  if (env == nullptr) return QVERR_NULL_POINTER;
  const char* shown = fileName != nullptr ? fileName : kDefaultFileName;
  if (env->logFunc != nullptr)
    env_log(env, std::string("\nReading environment parameters from ") + shown + "\n");
  if (count <= 0) return QVERR_OK;
  if (list == nullptr) return QVERR_NULL_POINTER;
  int result = QVERR_OK;
  int echoed = 0;
  for (int k = 0; k < count; ++k) {
    const QVparamEntry& e = list[k];
    if (e.nType != PARAM_TYPE_INT && e.nType != PARAM_TYPE_DOUBLE) return QVERR_INDEX_RANGE;
    if (e.pszName == nullptr) continue;
    std::string echo;
    if (e.nType == PARAM_TYPE_INT) {
      int v = 0;
      if (bnbsolve_read_param_int(fileName, &v, e.pszName) != 1) continue;
      result = QVsetEnvIntParameter(env, e.nId, v);
      if (e.pszDesc == nullptr || env->logFunc == nullptr) continue;
      if (result != QVERR_OK) {
        char buf[512];
        std::snprintf(buf, sizeof buf, "\n%s: error=%u", e.pszDesc, static_cast<unsigned>(result));
        echo = buf;
      } else {
        int back = 0;
        (void)QVgetEnvIntParameter(env, e.nId, &back);
        echo = echo_int(e.pszDesc, back);
      }
    } else {
      double v = 0.0;
      if (bnbsolve_read_param_double(fileName, &v, e.pszName) != 1) continue;
      result = QVsetEnvDouParameter(env, e.nId, v);
      if (e.pszDesc == nullptr || env->logFunc == nullptr) continue;
      if (result != QVERR_OK) {
        char buf[512];
        std::snprintf(buf, sizeof buf, "\n%s: error=%u", e.pszDesc, static_cast<unsigned>(result));
        echo = buf;
      } else {
        double back = 0.0;
        (void)QVgetEnvDouParameter(env, e.nId, &back);
        echo = echo_double(e.pszDesc, back);
      }
    }
    ++echoed;
    // The MIP cutoff is counted among the echoes but not shown.
    if (e.nId != QV_DPARAM_MIP_CUTOFFOBJ) env_log(env, echo);
  }
  if (echoed > 0) env_log(env, "\n\n");
  return result;
}

// The library's parameter table in the public entry form, without its last
// entry (which parameter files do not carry).
std::vector<QVparamEntry> file_entries() {
  const int32_t n = param_file_count();
  std::vector<QVparamEntry> list(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) {
    list[k].nId = param_table[k].id;
    list[k].pszName = param_table[k].name;
    list[k].pszDesc = param_table[k].label;
    list[k].nType = param_table[k].type;
  }
  return list;
}

int write_model(QuorvModel* model, const char* fileName) {
  if (model == nullptr || fileName == nullptr) return QVERR_NULL_POINTER;
  // Both files take their places only when both were written whole.
  ReplacedFile file, csv;
  if (!file.open(fileName)) return QVERR_FILE_OPEN;
  if (!csv.open(companion_name(fileName).c_str())) return QVERR_FILE_OPEN;
  std::string names;
  std::string values;
  const int32_t n = param_file_count();
  for (int32_t k = 0; k < n; ++k) {
    const ParamTableEntry& e = param_table[k];
    std::string value;
    if (e.type == PARAM_TYPE_INT) {
      int v = 0;
      if (QVgetModelIntParameter(model, e.id, &v) != QVERR_OK) continue;
      value = int_text(v);
    } else {
      double v = 0.0;
      if (QVgetModelDouParameter(model, e.id, &v) != QVERR_OK) continue;
      value = double_text(v);
    }
    file.write(param_line(e.name, value));
    names += e.name;
    names += ',';
    values += value;
    values += ',';
  }
  names += '\n';
  values += '\n';
  csv.write(names);
  csv.write(values);
  // Whatever can fail shows before either file takes its place.
  if (!file.sync() || !csv.sync()) return QVERR_FILE_OPEN;
  return file.commit() && csv.commit() ? QVERR_OK : QVERR_FILE_OPEN;
}

}  // namespace

int bnbsolve_read_param_double(const char* fileName, double* value, const char* name) {
  return read_param(fileName, value, name);
}

int bnbsolve_read_param_int(const char* fileName, int* value, const char* name) {
  return read_param(fileName, value, name);
}

std::string param_file_companion_name(const std::string& fileName) {
  return companion_name(fileName);
}

extern "C" {

QV_API int QVwriteModelParameter(QuorvModel* pModel, const char* pszFname) {
  return api_guarded([&] { return write_model(pModel, pszFname); });
}

QV_API int QVloadModelParameter(QuorvModel* pModel, const char* pszFname, int nCount,
                                const QVparamEntry* paList) {
  return api_guarded([&] { return load_model(pModel, pszFname, nCount, paList); });
}

QV_API int QVloadEnvParameter(QuorvEnv* pEnv, const char* pszFname, int nCount,
                              const QVparamEntry* paList) {
  return api_guarded([&] { return load_env(pEnv, pszFname, nCount, paList); });
}

QV_API int QVreadModelParameter(QuorvModel* pModel, const char* pszFname) {
  return api_guarded([&] {
    if (pszFname == nullptr) return static_cast<int>(QVERR_NULL_POINTER);
    const std::vector<QVparamEntry> list = file_entries();
    return load_model(pModel, pszFname, static_cast<int>(list.size()), list.data());
  });
}

QV_API int QVreadEnvParameter(QuorvEnv* pEnv, const char* pszFname) {
  return api_guarded([&] {
    if (pszFname == nullptr) return static_cast<int>(QVERR_NULL_POINTER);
    const std::vector<QVparamEntry> list = file_entries();
    return load_env(pEnv, pszFname, static_cast<int>(list.size()), list.data());
  });
}

}  // extern "C"
