// A small reader of fixed-column MPS files for the tests and the benchmarks,
// independent of the library's own model-file readers: NAME, OBJSENSE, ROWS,
// COLUMNS, RHS, RANGES and BOUNDS, plain or gzipped. It loads the model into
// a library model through the public load call, turning ranged rows into
// equality rows with bounded slack columns as the library's MPS reader does.
#pragma once

#include <string>
#include <vector>

struct QuorvModel;

namespace mpstest {

constexpr double MPS_INFINITY = 1e30;

// A linear model as read: the first N row is the objective, the other N rows
// are dropped with their entries. The matrix is column-wise, with repeated
// entries of a column in one row summed.
struct MpsModel {
  std::string name;
  int objSense = 1;        // 1 minimize, -1 maximize (OBJSENSE MAX)
  double objConst = 0.0;   // minus the RHS value of the objective row
  std::vector<std::string> rowNames;
  std::vector<char> rowType;   // 'E', 'L' or 'G'
  std::vector<double> rhs;
  std::vector<double> range;   // the RANGES value, 0 for none
  std::vector<char> ranged;    // 1 when RANGES named the row
  std::vector<std::string> colNames;
  std::vector<double> cost;
  std::vector<double> lower;
  std::vector<double> upper;
  std::vector<int> colStart{0};
  std::vector<int> rowIndex;
  std::vector<double> value;

  int numRows() const { return static_cast<int>(rowType.size()); }
  int numCols() const { return static_cast<int>(cost.size()); }
  int numNonzeros() const { return static_cast<int>(rowIndex.size()); }
};

// Reads an MPS file (gzipped when the name ends in ".gz"). On failure returns
// false with a message naming the line.
bool read_mps_file(const std::string& path, MpsModel* out, std::string* error);
// Reads MPS text held in memory.
bool read_mps_text(const std::string& text, MpsModel* out, std::string* error);

// Appends one slack column per ranged row and makes the row an equality:
// activity in [b - |R|, b] for L rows and E rows with R < 0, [b, b + |R|] for
// G rows and E rows with R > 0. An E row named with the value 0 stays as it is.
void ranges_to_slack_columns(MpsModel* lp);

// Loads the model (ranges turned into slack columns) with QVloadLPData.
// Returns its code.
int load_into(QuorvModel* model, const MpsModel& lp);

// Writes the decompressed file into `to` (for programs that read .mps files
// themselves). Returns false on failure.
bool unpack_to(const std::string& path, const std::string& to, std::string* error);

// The folder of the shared test data: $QUORV_TEST_DATA, else the folder the
// build was configured with.
std::string test_data_dir();

// The optima table of the Netlib folder: (model, objective) in file order.
bool read_optima(const std::string& csvPath, std::vector<std::pair<std::string, double>>* out,
                 std::string* error);

}  // namespace mpstest
