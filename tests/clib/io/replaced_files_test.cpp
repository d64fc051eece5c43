// Every file the library writes is written whole or not at all: each writer
// on a full disk (a file-size limit at half the file, in a child process),
// through a symbolic link, into a device and a FIFO, and over a file whose
// rights it keeps. The routine behind them follows links as the system
// follows them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "clib/base/filerepl.h"
#include "model_file_util.h"
#include "tiny_lp.h"

namespace fs = std::filesystem;

namespace {

constexpr double kInf = 1e30;
const std::string kOld = "the old file\n";

// The names in a folder.
std::set<std::string> entries(const std::string& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

// Runs write(path) in a child whose files may not grow beyond limit bytes
// (the signal of the limit ignored, so that the write fails as on a full
// disk); the code it returned.
int write_under_size_limit(const std::function<int(const char*)>& write, const std::string& path,
                           rlim_t limit) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit cap = {limit, limit};
    int rc = -2;
    if (::setrlimit(RLIMIT_FSIZE, &cap) == 0) rc = write(path.c_str());
    const ssize_t sent = ::write(pipe_fds[1], &rc, sizeof rc);
    ::_exit(sent == sizeof rc ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  int rc = -3;
  if (child < 0 || ::read(pipe_fds[0], &rc, sizeof rc) != sizeof rc) rc = -3;
  ::close(pipe_fds[0]);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  return rc;
}

// Reads a FIFO to its end on a thread of its own while the writer fills it.
class FifoReader {
 public:
  explicit FifoReader(std::string path) : path_(std::move(path)) {
    thread_ = std::thread([this] {
      const int fd = ::open(path_.c_str(), O_RDONLY);
      if (fd < 0) return;
      char buf[4096];
      for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text_.append(buf, static_cast<size_t>(n));
      ::close(fd);
    });
  }
  // The text read; a writer that never opened the FIFO leaves it empty.
  std::string finish() {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    thread_.join();
    return text_;
  }

 private:
  std::string path_;
  std::string text_;
  std::thread thread_;
};

// One writer of the library: its call, the extension of its file, the code
// it gives when the disk is full, and whether it writes the parameter
// file's companion beside its file.
struct Writer {
  const char* name;
  const char* extension;
  int fullDiskCode;
  bool companion;
  std::function<int(const char*)> write;
};

class ReplacedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    // max 2x + 3y: x + y <= 4, x + 3y <= 6, solved.
    TinyLp lp;
    lp.objSense = -1;
    lp.row('L', 4).row('L', 6);
    lp.col(2, 0, kInf, {{0, 1}, {1, 1}}).col(3, 0, kInf, {{0, 1}, {1, 3}});
    lp_ = QVcreateModel(models_.env(), &code_);
    ASSERT_EQ(tiny_lp_load(lp_, lp), 0);
    int status = 0;
    ASSERT_EQ(QVoptimize(lp_, 0, &status), 0);
    ASSERT_EQ(status, 2);
    // x + y <= 1 and x + y >= 2: the IIS is both rows.
    TinyLp bad;
    bad.row('L', 1).row('G', 2);
    bad.col(1, 0, kInf, {{0, 1}, {1, 1}}).col(1, 0, kInf, {{0, 1}, {1, 1}});
    iis_ = QVcreateModel(models_.env(), &code_);
    ASSERT_EQ(tiny_lp_load(iis_, bad), 0);
    ASSERT_EQ(QVoptimize(iis_, 0, &status), 0);
    ASSERT_EQ(QVfindIIS(iis_, 1), 0);
    // min -x - y with x - y <= 1: unbounded along y.
    TinyLp ray;
    ray.row('L', 1);
    ray.col(-1, 0, kInf, {{0, 1}}).col(-1, 0, kInf, {{0, -1}});
    ius_ = QVcreateModel(models_.env(), &code_);
    ASSERT_EQ(tiny_lp_load(ius_, ray), 0);
    ASSERT_EQ(QVoptimize(ius_, 1, &status), 0);
    ASSERT_EQ(QVfindIUS(ius_, 1), 0);
    // An instruction-list model.
    mpi_ = QVcreateModel(models_.env(), &code_);
    QVsetModelIntParameter(mpi_, QV_IPARAM_INSTRUCT_LOADTYPE, 1);
    const std::string text = dir_.file("in.mpi");
    spill(text,
          "BEGINMODEL demo\nVARIABLES\n  x1 0 1 10 C\nOBJECTIVES\n  OBJ00000 MINIMIZE\n"
          "    EP_PUSH_VAR x1\nCONSTRAINTS\n  R0000000 G\n    EP_PUSH_VAR X1\n    EP_PUSH_NUM 2\n"
          "    EP_MINUS\nENDMODEL\n");
    testing::internal::CaptureStdout();
    const int read = QVreadMPIFile(mpi_, text.c_str());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(read, 0);
    fs::remove(text);
  }
  void TearDown() override {
    for (QuorvModel** m : {&lp_, &iis_, &ius_, &mpi_})
      if (*m != nullptr) QVdeleteModel(m);
  }

  std::vector<Writer> writers() {
    QuorvModel* lp = lp_;
    return {
        {"Quorv text", ".lp", 2002, false, [lp](const char* f) { return QVwriteQuorvFile(lp, f); }},
        {"dual Quorv text", ".lp", 2002, false,
         [lp](const char* f) { return QVwriteDualQuorvFile(lp, f, 1); }},
        {"MPS", ".mps", 2002, false, [lp](const char* f) { return QVwriteMPSFile(lp, f, 1); }},
        {"dual MPS", ".mps", 2002, false, [lp](const char* f) { return QVwriteDualMPSFile(lp, f, 0, 1); }},
        {"Telvar text", ".tlv", 2002, false, [lp](const char* f) { return QVwriteTelvarFile(lp, f); }},
        {"MPI", ".mpi", 2002, false, [m = mpi_](const char* f) { return QVwriteMPIFile(m, f); }},
        {"basis 1", ".bas", 2015, false, [lp](const char* f) { return QVwriteBasis(lp, f, 1); }},
        {"basis 2", ".bas", 2002, false, [lp](const char* f) { return QVwriteBasis(lp, f, 2); }},
        {"basis 3", ".bas", 2002, false, [lp](const char* f) { return QVwriteBasis(lp, f, 3); }},
        {"solution report", ".rep", 2002, false,
         [lp](const char* f) { return QVwriteSolutionOfType(lp, f, 0); }},
        {"solution file", ".sol", 2002, false,
         [lp](const char* f) { return QVwriteSolutionOfType(lp, f, 3); }},
        {"parameter file", ".par", 2002, true, [lp](const char* f) { return QVwriteModelParameter(lp, f); }},
        {"IIS", ".iis", 2002, false, [m = iis_](const char* f) { return QVwriteIIS(m, f); }},
        {"IUS", ".ius", 2002, false, [m = ius_](const char* f) { return QVwriteIUS(m, f); }},
    };
  }

  // A folder of its own for one case.
  std::string folder(const std::string& name) {
    const std::string path = dir_.file(name + std::to_string(++cases_));
    fs::create_directory(path);
    return path;
  }

  // What the writer puts in a plain new file (and its companion).
  struct Written {
    std::string text, companion;
  };
  Written reference(const Writer& w) {
    const std::string at = folder("reference");
    const std::string file = at + "/ref" + w.extension;
    EXPECT_EQ(w.write(file.c_str()), 0);
    Written out{slurp(file), w.companion ? slurp(at + "/ref._param.csv") : ""};
    EXPECT_FALSE(out.text.empty());
    return out;
  }

  ScratchDir dir_;
  ModelHolder models_;
  int code_ = 0;
  int cases_ = 0;
  QuorvModel* lp_ = nullptr;
  QuorvModel* iis_ = nullptr;
  QuorvModel* ius_ = nullptr;
  QuorvModel* mpi_ = nullptr;
};

// A full disk: the writer's error, the old bytes and no other file; where
// there was no file, none.
TEST_F(ReplacedFiles, AFullDiskLeavesTheOldFile) {
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.name);
    const Written whole = reference(w);
    const rlim_t limit = std::max<size_t>(whole.text.size() / 2, 1);
    const std::string at = folder("full");
    const std::string file = at + "/t" + w.extension;
    const std::string companion = at + "/t._param.csv";
    spill(file, kOld);
    if (w.companion) spill(companion, kOld);
    EXPECT_EQ(write_under_size_limit(w.write, file, limit), w.fullDiskCode);
    EXPECT_EQ(slurp(file), kOld);
    if (w.companion) {
      EXPECT_EQ(slurp(companion), kOld);
    }
    EXPECT_EQ(entries(at).size(), w.companion ? 2u : 1u);

    const std::string empty = folder("new");
    EXPECT_EQ(write_under_size_limit(w.write, empty + "/t" + w.extension, limit), w.fullDiskCode);
    EXPECT_TRUE(entries(empty).empty());
  }
}

// A link is kept and its file replaced whole; a relative link is read from
// its own folder.
TEST_F(ReplacedFiles, ALinkKeepsPointingAtItsWholeFile) {
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.name);
    const Written whole = reference(w);
    const std::string at = folder("link");
    fs::create_directory(at + "/sub");
    const std::string target = at + "/sub/t" + w.extension;
    spill(target, kOld);
    fs::create_symlink(std::string("sub/t") + w.extension, at + "/l" + w.extension);
    ASSERT_EQ(w.write((at + "/l" + w.extension).c_str()), 0);
    ASSERT_TRUE(fs::is_symlink(at + "/l" + w.extension));
    EXPECT_EQ(fs::read_symlink(at + "/l" + w.extension).string(), std::string("sub/t") + w.extension);
    EXPECT_EQ(slurp(target), whole.text);
    EXPECT_EQ(entries(at + "/sub"), std::set<std::string>{std::string("t") + w.extension});
    if (w.companion) {
      EXPECT_EQ(slurp(at + "/l._param.csv"), whole.companion);
    }
  }
}

// A device and a FIFO are written where they are and stay what they are.
TEST_F(ReplacedFiles, DevicesAndFifosAreWrittenInPlace) {
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.name);
    const Written whole = reference(w);
    const std::string at = folder("fifo");
    const std::string fifo = at + "/f" + w.extension;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FifoReader reader(fifo);
    EXPECT_EQ(w.write(fifo.c_str()), 0);
    EXPECT_EQ(reader.finish(), whole.text);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(entries(at).size(), w.companion ? 2u : 1u);
    // A null device of the test's own, so that a fault cannot touch the
    // system's; where none can be made the FIFO stands for both.
    const std::string device = at + "/d" + w.extension;
    if (::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) continue;
    EXPECT_EQ(w.write(device.c_str()), 0);
    EXPECT_TRUE(fs::is_character_file(device));
    EXPECT_EQ(entries(at).size(), w.companion ? 4u : 2u);
  }
}

// A file replaced keeps its rights, whatever the umask gives new files.
TEST_F(ReplacedFiles, AReplacedFileKeepsItsRights) {
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.name);
    const Written whole = reference(w);
    const std::string at = folder("mode");
    const std::string file = at + "/t" + w.extension;
    spill(file, kOld);
    ASSERT_EQ(::chmod(file.c_str(), 0604), 0);
    ASSERT_EQ(w.write(file.c_str()), 0);
    EXPECT_EQ(slurp(file), whole.text);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(entries(at).size(), w.companion ? 2u : 1u);
  }
}

// Runs f in a child under another user than root; its result, or -1.
int as_other_user(const std::function<int()>& f) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    int rc = -2;
    if (::setgid(65534) == 0 && ::setuid(65534) == 0) rc = f();
    ::_exit(::write(fds[1], &rc, sizeof rc) == sizeof rc ? 0 : 1);
  }
  ::close(fds[1]);
  int rc = -1;
  if (child < 0 || ::read(fds[0], &rc, sizeof rc) != sizeof rc) rc = -1;
  ::close(fds[0]);
  if (child > 0) ::waitpid(child, nullptr, 0);
  return rc;
}

// The rights decide as they did when the file was opened in place: a file
// the writer may not write is refused though its folder would take a new
// one, and a file it may write in a folder that takes no new file is still
// written (in place, the one way left).
TEST_F(ReplacedFiles, RightsDecideAsForAFileOpenedInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs another user's files";
  const std::string folderOpen = folder("open"), folderShut = folder("shut");
  ASSERT_EQ(::chmod(folderOpen.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(folderShut.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir_.file("").c_str(), 0755), 0);
  const std::string locked = folderOpen + "/t.lp", writable = folderShut + "/t.lp";
  spill(locked, kOld);
  spill(writable, kOld);
  ASSERT_EQ(::chmod(locked.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(writable.c_str(), 0666), 0);
  QuorvModel* lp = lp_;
  EXPECT_EQ(as_other_user([&] { return QVwriteQuorvFile(lp, locked.c_str()); }), 2002);
  EXPECT_EQ(slurp(locked), kOld);
  EXPECT_EQ(as_other_user([&] { return QVwriteQuorvFile(lp, writable.c_str()); }), 0);
  EXPECT_EQ(slurp(writable), reference(writers()[0]).text);
  EXPECT_EQ(entries(folderOpen).size(), 1u);
  EXPECT_EQ(entries(folderShut).size(), 1u);
}

// The routine itself: a link to a file not made yet makes it, a chain of
// links ends at its last file, a loop is refused, and a file abandoned or
// failing leaves nothing of itself.
TEST_F(ReplacedFiles, LinksAreFollowedAsTheSystemFollowsThem) {
  const std::string at = folder("routine");
  fs::create_directory(at + "/a");
  fs::create_symlink("a/second", at + "/first");
  fs::create_symlink("../final", at + "/a/second");
  ReplacedFile file;
  ASSERT_TRUE(file.open((at + "/first").c_str()));
  EXPECT_TRUE(file.write("text\n"));
  EXPECT_FALSE(exists(at + "/final"));
  ASSERT_TRUE(file.commit());
  EXPECT_EQ(slurp(at + "/final"), "text\n");
  EXPECT_TRUE(fs::is_symlink(at + "/first"));
  EXPECT_TRUE(fs::is_symlink(at + "/a/second"));

  fs::create_symlink("loop2", at + "/loop1");
  fs::create_symlink("loop1", at + "/loop2");
  EXPECT_FALSE(file.open((at + "/loop1").c_str()));

  ASSERT_TRUE(file.open((at + "/final").c_str()));
  file.write("half");
  file.abandon();
  EXPECT_FALSE(file.commit());
  EXPECT_EQ(slurp(at + "/final"), "text\n");
  EXPECT_EQ(entries(at), (std::set<std::string>{"a", "first", "final", "loop1", "loop2"}));
  EXPECT_FALSE(file.open((at + "/no/such/folder/x").c_str()));
  EXPECT_FALSE(file.open(""));

  // A link of /proc/self/fd names a file that has no name of its own: it
  // is written in place, and nothing is made where its text points.
  const int fd = ::memfd_create("replaced-probe", 0);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(file.open(("/proc/self/fd/" + std::to_string(fd)).c_str()));
  file.write("in memory\n");
  ASSERT_TRUE(file.commit());
  char buf[32] = {};
  EXPECT_EQ(::pread(fd, buf, sizeof buf, 0), 10);
  EXPECT_EQ(std::string(buf), "in memory\n");
  ::close(fd);
  EXPECT_FALSE(exists("/memfd:replaced-probe (deleted)"));

  // /dev/stdout of a program whose output goes to a file writes that file
  // where it is: the file the output goes to stays the same file.
  const std::string out = at + "/stdout.lp";
  spill(out, "");
  struct stat before {}, after {};
  ASSERT_EQ(::stat(out.c_str(), &before), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const int to = ::open(out.c_str(), O_WRONLY);
    ::_exit(to >= 0 && ::dup2(to, 1) == 1 && QVwriteQuorvFile(lp_, "/dev/stdout") == 0 ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(::stat(out.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(slurp(out), reference(writers()[0]).text);
}

}  // namespace
