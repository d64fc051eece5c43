// Parameter files: what QVwriteModelParameter writes, the companion file, and
// reading files back into models and environments with the echo lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "clib/base/param_file.h"
#include "clib/base/param_table.h"
#include "quorv.h"

namespace {

// Drives the library's parameter calls through real files on disk and checks four things: return
// codes, file text, log text and the values the getters give back. The fixture gives each test its
// own environment, one model and one temporary folder. A test either lets the library write a file
// and splits it with read_lines, or puts hand-made text there with write_text and has the library
// read it. Order matters where inheritance is tested: a new model takes its values from its
// environment, so the environment is changed before that model is created.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "param_file_XXXXXX").string();
    // mkdtemp replaces the six X in place, hence the writable data(). On failure path_ stays
    // empty, and the destructor takes that as a sign that there is nothing to remove.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload reports a failed removal through ec, which is ignored, so cleanup
    // does not fail a test.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  // The object owns its folder. A copy would remove the same folder a second time, possibly while
  // the other object still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// getline drops the newline and still yields a last line that has none. A file that cannot be
// opened gives an empty vector, so callers check the line count before they index.
std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Opening truncates the file, so a test can reuse one path for several contents. The stream is
// flushed and closed on return, before the library opens the file.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
}

// Log callback for a model: data is the std::string handed over with QVsetModelLogfunc, and each
// piece of text is appended. That string must outlive every logging call on the model.
int collect_model_log(QuorvModel*, char* text, void* data) {
  *static_cast<std::string*>(data) += text;
  return 0;
}

int collect_env_log(QuorvEnv*, char* text, void* data) {
  *static_cast<std::string*>(data) += text;
  return 0;
}

class ParamFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = -1;
    env_ = QVcreateEnv(&rc, nullptr);
    ASSERT_EQ(rc, 0);
    model_ = QVcreateModel(env_, &rc);
    ASSERT_EQ(rc, 0);
  }
  void TearDown() override { QVdeleteEnv(&env_); }

  QuorvModel* fresh_model() {
    int rc = -1;
    QuorvModel* m = QVcreateModel(env_, &rc);
    EXPECT_EQ(rc, 0);
    return m;
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
  // Destroyed after TearDown has run, so the environment is deleted while the folder still exists.
  TempDir dir_;
};

TEST_F(ParamFileTest, FreshModelWritesTheReadableParametersInTableOrder) {
  const std::string path = dir_.file("model.par");
  ASSERT_EQ(QVwriteModelParameter(model_, path.c_str()), 0);
  const std::vector<std::string> lines = read_lines(path);
  // 174 entries less the twenty LP ids the typed getters refuse and the MIP
  // cutoff, which is off.
  ASSERT_EQ(lines.size(), 153u);
  // The name is padded to 42 columns before " = ": 18 characters plus 24 blanks here, 22 plus 20
  // in the next line, and 21 plus 21 for the prelevel line below.
  EXPECT_EQ(lines[0], "QV_IPARAM_OBJSENSE                         = 1");
  EXPECT_EQ(lines[1], "QV_DPARAM_CALLBACKFREQ                     = 0.5");
  bool sawPrelevel = false;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("QV_DPARAM_MIP_CUTOFFOBJ"), std::string::npos);
    EXPECT_EQ(line.find("QV_IPARAM_LP_PRTFG"), std::string::npos);
    EXPECT_EQ(line.find("QV_IPARAM_LP_OPRFREE"), std::string::npos);
    // rfind with position 0 is a starts-with test. The blank that ends the searched text keeps a
    // longer name with the same beginning from matching.
    if (line.rfind("QV_IPARAM_LP_PRELEVEL ", 0) == 0) {
      EXPECT_EQ(line, std::string("QV_IPARAM_LP_PRELEVEL") + std::string(21, ' ') + " = 126");
      sawPrelevel = true;
    }
  }
  EXPECT_TRUE(sawPrelevel);

  // The companion "model._param.csv": names, then values, each followed by a
  // comma, in the same order.
  const std::vector<std::string> csv = read_lines(dir_.file("model._param.csv"));
  ASSERT_EQ(csv.size(), 2u);
  EXPECT_EQ(csv[0].rfind("QV_IPARAM_OBJSENSE,QV_DPARAM_CALLBACKFREQ,", 0), 0u);
  EXPECT_EQ(csv[1].rfind("1,0.5,", 0), 0u);
  EXPECT_EQ(csv[0].back(), ',');
  EXPECT_EQ(csv[1].back(), ',');
  // With a comma after the last item too, the number of commas equals the number of items: 153,
  // not 152. Each comparison adds 0 or 1.
  size_t names = 0;
  for (char c : csv[0]) names += c == ',';
  size_t values = 0;
  for (char c : csv[1]) values += c == ',';
  EXPECT_EQ(names, 153u);
  EXPECT_EQ(values, 153u);
}

TEST_F(ParamFileTest, CompanionNames) {
  const struct {
    const char* file;
    const char* companion;
  } cases[] = {
      {"a.b.par", "a.b._param.csv"},
      {"params", "params_param.csv"},
      {"model.par", "model._param.csv"},
      // A dot of a folder name does not count.
      {"/tmp/x.d/params", "/tmp/x.d/params_param.csv"},
  };
  // The companion name keeps the text up to and including the last dot of the file name and
  // appends "_param.csv": "a.b.par" becomes "a.b." plus the suffix. Without a dot the whole name
  // is kept, which gives "params_param.csv".
  for (const auto& c : cases) EXPECT_EQ(param_file_companion_name(c.file), c.companion) << c.file;

  ASSERT_EQ(QVwriteModelParameter(model_, dir_.file("a.b.par").c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(dir_.file("a.b._param.csv")));
  ASSERT_EQ(QVwriteModelParameter(model_, dir_.file("params").c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(dir_.file("params_param.csv")));
}

TEST_F(ParamFileTest, WriterErrors) {
  EXPECT_EQ(QVwriteModelParameter(nullptr, dir_.file("x.par").c_str()), 2010);
  EXPECT_EQ(QVwriteModelParameter(model_, nullptr), 2010);
  // The folder "missing" is never created, so the file cannot be opened for writing. That has its
  // own code, 2002, apart from the 2010 for null arguments.
  EXPECT_EQ(QVwriteModelParameter(model_, dir_.file("missing/x.par").c_str()), 2002);
  EXPECT_EQ(QVreadModelParameter(model_, nullptr), 2010);
  EXPECT_EQ(QVreadEnvParameter(env_, nullptr), 2010);
}

// Every written parameter is changed from its default, written, and read back
// into a fresh model and into an environment (whose new models inherit it).
TEST_F(ParamFileTest, EveryWrittenParameterReadsBackTheSame) {
  const std::string path = dir_.file("changed.par");
  ASSERT_EQ(QVwriteModelParameter(model_, path.c_str()), 0);
  // Kept in memory because the same path is written again below with the changed values.
  const std::vector<std::string> defaults = read_lines(path);
  // Move every parameter that accepts it off its default, so that a reader
  // that read nothing would show.
  const int32_t n = param_file_count();
  for (int32_t k = 0; k < n; ++k) {
    const ParamTableEntry& e = param_table[k];
    if (e.type == PARAM_TYPE_INT) {
      int v = 0;
      if (QVgetModelIntParameter(model_, e.id, &v) != 0) continue;
      // A value at the upper end of its range refuses v + 1, so v - 1 is tried. If both are
      // refused the parameter keeps its default and is still compared below.
      if (QVsetModelIntParameter(model_, e.id, v + 1) != 0) (void)QVsetModelIntParameter(model_, e.id, v - 1);
    } else {
      double v = 0.0;
      if (QVgetModelDouParameter(model_, e.id, &v) != 0) continue;
      // The factor moves large values and the added 1e-9 moves a zero. 0.5 becomes 0.500000051,
      // which six digits would write as 0.5, so the exact comparisons below also show that no
      // digit was lost in the file.
      if (QVsetModelDouParameter(model_, e.id, v * 1.0000001 + 1e-9) != 0)
        (void)QVsetModelDouParameter(model_, e.id, v * 0.9999999);
    }
  }
  // A value "%g" would cut to six digits.
  ASSERT_EQ(QVsetModelDouParameter(model_, QV_DPARAM_MIP_CUTOFFOBJ, 1234567.89), 0);
  ASSERT_EQ(QVwriteModelParameter(model_, path.c_str()), 0);
  EXPECT_EQ(read_lines(path).size(), 154u);  // the cutoff is on now

  // Created before the environment reads the file, so its changed values can come only from
  // QVreadModelParameter. fromEnv is created after that read and shows inheritance instead.
  QuorvModel* back = fresh_model();
  ASSERT_EQ(QVreadModelParameter(back, path.c_str()), 0);
  ASSERT_EQ(QVreadEnvParameter(env_, path.c_str()), 0);
  QuorvModel* fromEnv = fresh_model();
  int differing = 0;
  for (int32_t k = 0; k < n; ++k) {
    const ParamTableEntry& e = param_table[k];
    if (e.type == PARAM_TYPE_INT) {
      int want = 0;
      if (QVgetModelIntParameter(model_, e.id, &want) != 0) continue;
      // A value no parameter is expected to hold, so a getter that answers 0 without storing
      // anything is noticed.
      int got = -12345;
      EXPECT_EQ(QVgetModelIntParameter(back, e.id, &got), 0) << e.name;
      EXPECT_EQ(got, want) << e.name;
      // The cutoff switch can only be turned on by the cutoff value, which
      // environments do not hold.
      int envValue = 0;
      if (e.id != QV_IPARAM_SOLVER_USECUTOFFVAL &&
          QVgetEnvIntParameter(env_, e.id, &envValue) == 0) {
        EXPECT_EQ(envValue, want) << e.name;
        int inherited = 0;
        if (QVgetModelIntParameter(fromEnv, e.id, &inherited) == 0 && e.id != QV_IPARAM_OBJSENSE) {
          EXPECT_EQ(inherited, want) << e.name;
        }
      }
    } else {
      double want = 0.0;
      if (QVgetModelDouParameter(model_, e.id, &want) != 0) continue;
      double got = -1.0;
      EXPECT_EQ(QVgetModelDouParameter(back, e.id, &got), 0) << e.name;
      EXPECT_EQ(got, want) << e.name;
      double envValue = 0.0;
      if (QVgetEnvDouParameter(env_, e.id, &envValue) == 0) {
        EXPECT_EQ(envValue, want) << e.name;
      }
    }
    // Counts the parameters compared, whether or not they were moved off their defaults. The lower
    // limit after the loop keeps the test from passing when the getters refuse nearly everything.
    ++differing;
  }
  EXPECT_GE(differing, 150);
  // The cutoff line carries every digit; a fresh model's file keeps "%g".
  bool sawCutoff = false;
  for (const std::string& line : read_lines(path)) {
    if (line.rfind("QV_DPARAM_MIP_CUTOFFOBJ ", 0) == 0) {
      // 1234567.89 has no exact double, so its 17 significant digits read 1234567.8899999999.
      // Reading that text back gives the same double, which the exact comparison with the cutoff
      // below confirms.
      EXPECT_EQ(line.substr(line.find('=')), "= 1234567.8899999999") << line;
      sawCutoff = true;
    }
  }
  EXPECT_TRUE(sawCutoff);
  double cutoff = 0.0;
  EXPECT_EQ(QVgetModelDouParameter(back, QV_DPARAM_MIP_CUTOFFOBJ, &cutoff), 0);
  EXPECT_EQ(cutoff, 1234567.89);
  for (const std::string& line : defaults) {
    if (line.rfind("QV_DPARAM_SOLVER_FEASTOL ", 0) == 0) {
      EXPECT_EQ(line.substr(line.find('=')), "= 1e-07") << line;
    }
  }
  QVdeleteModel(&back);
  QVdeleteModel(&fromEnv);
}

TEST_F(ParamFileTest, LineMatchingRules) {
  const std::string path = dir_.file("rules.par");
  write_text(path,
             "QV_IPARAM_MIP_PRELEVEL_TREE = 5\n"            // a longer name's line
             "xx QV_IPARAM_MIP_BRANCHDIR = 2\n"            // another word first
             "QV_IPARAM_MIP_HEULEVEL = many\n"             // no number
             "   QV_IPARAM_MIP_TIMLIM=60\n"                // leading blanks, no blanks around =
             "QV_IPARAM_MIP_TIMLIM = 70\n"                 // the first line counts
             "QV_IPARAM_MIP_HEULEVEL\t=\t+3\n"
             "QV_DPARAM_MIP_RELOPTTOL = 2.5e-3\n");
  // found is the reader's answer: 1 when a line gave a number, -1 when none did. The line with
  // "many" does not end the search: QV_IPARAM_MIP_HEULEVEL takes +3 from a later line.
  // QV_IPARAM_MIP_BRANCHDIR is not found because its name is not the first word of its line.
  const struct {
    const char* name;
    int found;
    double value;
  } cases[] = {
      {"QV_IPARAM_MIP_PRELEVEL", -1, 0},   {"QV_IPARAM_MIP_PRELEVEL_TREE", 1, 5},
      {"QV_IPARAM_MIP_BRANCHDIR", -1, 0},  {"QV_IPARAM_MIP_TIMLIM", 1, 60},
      {"QV_IPARAM_MIP_HEULEVEL", 1, 3},    {"QV_DPARAM_MIP_RELOPTTOL", 1, 2.5e-3},
      {"QV_IPARAM_NLP_SOLVER", -1, 0},
  };
  for (const auto& c : cases) {
    double d = -7;
    EXPECT_EQ(bnbsolve_read_param_double(path.c_str(), &d, c.name), c.found) << c.name;
    if (c.found == 1) {
      EXPECT_EQ(d, c.value) << c.name;
    }
  }
  int i = -7;
  EXPECT_EQ(bnbsolve_read_param_int(path.c_str(), &i, "QV_IPARAM_MIP_TIMLIM"), 1);
  EXPECT_EQ(i, 60);
  // A file that cannot be opened gives the same -1 as a name that is not in it.
  EXPECT_EQ(bnbsolve_read_param_int(dir_.file("none.par").c_str(), &i, "QV_IPARAM_MIP_TIMLIM"), -1);

  int prelevel = 0;
  ASSERT_EQ(QVgetModelIntParameter(model_, QV_IPARAM_MIP_PRELEVEL, &prelevel), 0);
  std::string log;
  ASSERT_EQ(QVsetModelLogfunc(model_, collect_model_log, &log), 0);
  EXPECT_EQ(QVreadModelParameter(model_, path.c_str()), 0);
  int v = 0;
  EXPECT_EQ(QVgetModelIntParameter(model_, QV_IPARAM_MIP_PRELEVEL, &v), 0);
  // The only similar line belongs to QV_IPARAM_MIP_PRELEVEL_TREE, so this parameter must keep the
  // value it had before the read.
  EXPECT_EQ(v, prelevel);
  EXPECT_EQ(QVgetModelIntParameter(model_, QV_IPARAM_MIP_TIMLIM, &v), 0);
  EXPECT_EQ(v, 60);
  EXPECT_EQ(log.rfind("\nReading model parameters from " + path + "\n", 0), 0u) << log;
  EXPECT_NE(log.find("\nUsing MIP time limit (secs): 60"), std::string::npos) << log;
  // A read that runs to its end closes its log with an empty line.
  EXPECT_EQ(log.substr(log.size() - 2), "\n\n");
}

TEST_F(ParamFileTest, RefusedValueModelAndEnvironment) {
  const std::string path = dir_.file("bad.par");
  write_text(path, "QV_DPARAM_MIP_INTTOL = 0.7\n");
  double before = 0.0;
  ASSERT_EQ(QVgetModelDouParameter(model_, QV_DPARAM_MIP_INTTOL, &before), 0);

  std::string log;
  ASSERT_EQ(QVsetModelLogfunc(model_, collect_model_log, &log), 0);
  // The file is well formed and the value is a number, but the setter refuses 0.7, and its code
  // becomes the answer of the whole read.
  EXPECT_EQ(QVreadModelParameter(model_, path.c_str()), 2024);
  double after = 0.0;
  ASSERT_EQ(QVgetModelDouParameter(model_, QV_DPARAM_MIP_INTTOL, &after), 0);
  EXPECT_EQ(after, before);
  const ParamTableEntry* e = param_table_find(QV_DPARAM_MIP_INTTOL);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e->label, nullptr);
  char echo[200];
  // After a refusal the model's echo shows the value still in force, not the one in the file; a
  // tolerance of 1e-6 would end the line in 1.0e-06. The environment's echo, checked below, gives
  // the error code instead.
  std::snprintf(echo, sizeof echo, "\n%s: %2.1e", e->label, before);
  EXPECT_NE(log.find(echo), std::string::npos) << log;

  std::string envLog;
  ASSERT_EQ(QVsetEnvLogfunc(env_, collect_env_log, &envLog), 0);
  EXPECT_EQ(QVreadEnvParameter(env_, path.c_str()), 2024);
  EXPECT_EQ(envLog.rfind("\nReading environment parameters from " + path + "\n", 0), 0u);
  EXPECT_NE(envLog.find(std::string("\n") + e->label + ": error=2024"), std::string::npos) << envLog;
}

TEST_F(ParamFileTest, NonFiniteValuesAreRefusedAndChangeNothing) {
  struct Case {
    const char* line;
    int id;
  } cases[] = {
      {"QV_DPARAM_SOLVER_FEASTOL = inf\n", QV_DPARAM_SOLVER_FEASTOL},
      {"QV_DPARAM_SOLVER_FEASTOL = -inf\n", QV_DPARAM_SOLVER_FEASTOL},
      {"QV_DPARAM_MIP_INTTOL = nan\n", QV_DPARAM_MIP_INTTOL},
      {"QV_DPARAM_SOLVER_OPTTOL = NaN\n", QV_DPARAM_SOLVER_OPTTOL},
  };
  const std::string path = dir_.file("nonfinite.par");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    write_text(path, c.line);
    double before = 0.0, after = 0.0;
    ASSERT_EQ(QVgetModelDouParameter(model_, c.id, &before), 0);
    // 2024 shows that the text was read as a number and then refused. A word such as "many" is
    // passed over, and the read in LineMatchingRules still answers 0.
    EXPECT_EQ(QVreadModelParameter(model_, path.c_str()), 2024);
    ASSERT_EQ(QVgetModelDouParameter(model_, c.id, &after), 0);
    // Compares the bytes, so even a change in the sign of a zero would be seen, which == would
    // miss.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    ASSERT_EQ(QVgetEnvDouParameter(env_, c.id, &before), 0);
    EXPECT_EQ(QVreadEnvParameter(env_, path.c_str()), 2024);
    ASSERT_EQ(QVgetEnvDouParameter(env_, c.id, &after), 0);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  }
  // Every double setter refuses them, of a model and of an environment.
  for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(QVsetModelDouParameter(model_, QV_DPARAM_SOLVER_FEASTOL, bad), 2024);
    EXPECT_EQ(QVsetEnvDouParameter(env_, QV_DPARAM_MIP_CUTOFFOBJ, bad), 2024);
    // The untyped setter takes the address of the value, so the check must also hold when the
    // number arrives through a pointer.
    EXPECT_EQ(QVsetModelParameter(model_, QV_DPARAM_MIP_CUTOFFOBJ, &bad), 2024);
  }
}

TEST_F(ParamFileTest, AnEnvironmentToleranceOfZeroReachesModelsAsTheirLeast) {
  // The environment accepts both zeros as they are. The least value, 1e-16, appears only in the
  // model created from it, so the model has to be created after the set.
  for (double zero : {0.0, -0.0}) {
    ASSERT_EQ(QVsetEnvDouParameter(env_, QV_DPARAM_SOLVER_FEASTOL, zero), 0);
    int error = 0;
    QuorvModel* m = QVcreateModel(env_, &error);
    ASSERT_NE(m, nullptr);
    double tol = -1.0;
    ASSERT_EQ(QVgetModelDouParameter(m, QV_DPARAM_SOLVER_FEASTOL, &tol), 0);
    EXPECT_EQ(tol, 1e-16);
    EXPECT_FALSE(std::signbit(tol));
    QVdeleteModel(&m);
  }
}

TEST_F(ParamFileTest, CallerListRules) {
  const std::string path = dir_.file("list.par");
  write_text(path, "QV_IPARAM_MIP_TIMLIM = 9\nQV_IPARAM_MIP_HEULEVEL = 2\n");
  std::string log;
  ASSERT_EQ(QVsetModelLogfunc(model_, collect_model_log, &log), 0);
  // A silent entry (no description) is set without an echo; a bad type stops
  // the walk with 2012 after the entries before it took effect.
  const QVparamEntry list[] = {
      {QV_IPARAM_MIP_TIMLIM, "QV_IPARAM_MIP_TIMLIM", nullptr, 4},
      {QV_IPARAM_MIP_HEULEVEL, nullptr, "never", 4},
      {QV_IPARAM_MIP_HEULEVEL, "QV_IPARAM_MIP_HEULEVEL", nullptr, 5},
  };
  EXPECT_EQ(QVloadModelParameter(model_, path.c_str(), 3, list), 2012);
  int v = 0;
  EXPECT_EQ(QVgetModelIntParameter(model_, QV_IPARAM_MIP_TIMLIM, &v), 0);
  EXPECT_EQ(v, 9);
  // The exact comparison proves that no entry was echoed. The closing empty line of a complete
  // read is absent too, because the walk stopped at the third entry.
  EXPECT_EQ(log, "\nReading model parameters from " + path + "\n");
  // A count of 0 walks no entry, so the bad type in the list is not reached. The environment call
  // below passes 1 and stops short of it as well.
  EXPECT_EQ(QVloadModelParameter(model_, path.c_str(), 0, list), 0);
  EXPECT_EQ(QVloadModelParameter(nullptr, path.c_str(), 1, list), 2010);
  // A missing file changes nothing and answers 0.
  EXPECT_EQ(QVloadModelParameter(model_, dir_.file("none.par").c_str(), 1, list), 0);
  EXPECT_EQ(QVloadEnvParameter(env_, path.c_str(), 1, list), 0);
  EXPECT_EQ(QVgetEnvIntParameter(env_, QV_IPARAM_MIP_TIMLIM, &v), 0);
  EXPECT_EQ(v, 9);
}

}  // namespace
