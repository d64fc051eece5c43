// The planner's binding of the engine's embedding library libtelvd10.so and
// one engine run of a model file. The library is loaded at the first run,
// from the program folder when it lies there, else through the normal library
// search; each function is looked up by name at its first use and kept for the
// rest of the program.
#pragma once

#include <QString>

#include "telvd10.h"

#include <vector>

namespace tolk {

// What one engine run gives back.
struct EngineResult {
  enum Kind {
    Solution,  // the engine wrote an objective other than 0
    NoResult,  // no solution for this total; the run goes on
    Failed,    // the engine library could not be used; the run ends
  };
  Kind kind = NoResult;
  std::vector<double> values;  // X1 ... Xn and the objective (Solution only)
  QString reason;              // Failed: the one message to show
};

// One engine run of a model file for n coals. The planner's run takes its
// engine through this interface so that the run can be driven without the
// engine library.
class EngineRunner {
 public:
  virtual ~EngineRunner() = default;
  virtual EngineResult RunEngine(const QString& modelPath, int coalCount) = 0;
};

namespace Tv {

inline const char* const kLibraryName = "libtelvd10.so";

// The four command lines of one run: echo on, read the model file, solve,
// quit; each ended by LF.
QByteArray BlendScript(const QString& modelPath);

// The functions of the embedding library that a run needs, bound by name.
class Library {
 public:
  // folder: where the library is looked for first.
  explicit Library(QString folder);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Loads the library and looks up the five functions that have not been
  // found yet; false with the loader's reason in *reason.
  bool Bind(QString* reason);

  // The embedding interface's own types (telvd10.h), taken by the loader.
  using Env = TlvEnv;
  decltype(&::QVcreateEnvTlv) QVcreateEnvTlv = nullptr;
  decltype(&::QVdeleteEnvTlv) QVdeleteEnvTlv = nullptr;
  decltype(&::QVexecuteScriptTlv) QVexecuteScriptTlv = nullptr;
  decltype(&::QVcloseLogFileTlv) QVcloseLogFileTlv = nullptr;
  decltype(&::QVsetPointerTlv) QVsetPointerTlv = nullptr;

 private:
  QString folder_;
  void* handle_ = nullptr;
};

// The process-wide library of the planner, looked for in the program folder
// first.
Library& ProgramLibrary();

}  // namespace Tv

// Runs the engine through an embedding library: a fresh environment for the
// total, n + 1 host doubles registered in order (X1 ... Xn, the objective),
// the script, and the environment deleted again on every path.
class TelvdRunner : public EngineRunner {
 public:
  explicit TelvdRunner(Tv::Library& library) : library_(library) {}
  EngineResult RunEngine(const QString& modelPath, int coalCount) override;

 private:
  Tv::Library& library_;
};

}  // namespace tolk
