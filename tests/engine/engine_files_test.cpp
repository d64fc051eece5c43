// The engine's files are written whole or not at all: SAVE, SMPS and SMPI on
// a full disk (a file-size limit at half the file, in a child process),
// through a symbolic link, into a device and into a FIFO.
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
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine_fixture.h"

namespace fs = std::filesystem;

namespace {

using namespace enginetest;

const std::string kModel = "MODEL:\nMAX = 2*X + 3*Y;\nX + Y <= 4;\nX + 3*Y <= 6;\nEND\n";
const std::string kOld = "the old file\n";

struct Command {
  const char *word;
  const char *extension;
  int32_t fullDiskError;  // SAVE's own, or the library's code behind 191
};
const Command kCommands[] = {{"SAVE", ".tlv", 195}, {"SMPS", ".mps", 191}, {"SMPI", ".mpi", 191}};

std::set<std::string> entries(const std::string &folder) {
  std::set<std::string> out;
  for (const auto &e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

class EngineFiles : public EngineTest {
 protected:
  // Runs the model and the command writing to path; the errors raised.
  std::vector<int32_t> write(const Command &c, const std::string &path) {
    fakeHost().errors.clear();
    run(kModel + c.word + " " + path + "\nQUIT\n");
    std::vector<int32_t> out;
    for (const auto &e : fakeHost().errors) out.push_back(e.number);
    return out;
  }
  // The same in a child whose files may not grow beyond limit bytes; the
  // first error raised, 0 for none.
  int32_t writeUnderSizeLimit(const Command &c, const std::string &path, rlim_t limit) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);
      const struct rlimit cap = {limit, limit};
      int32_t first = -2;
      if (setrlimit(RLIMIT_FSIZE, &cap) == 0) {
        const std::vector<int32_t> errors = write(c, path);
        first = errors.empty() ? 0 : errors.front();
      }
      _exit(::write(fds[1], &first, sizeof first) == sizeof first ? 0 : 1);
    }
    close(fds[1]);
    int32_t first = -3;
    if (child < 0 || read(fds[0], &first, sizeof first) != sizeof first) first = -3;
    close(fds[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return first;
  }
  // A folder of its own for one case; the file written to a plain new
  // file of the same name (the instruction-list file takes its title from
  // the name).
  std::string folder(const std::string &name) {
    const std::string path = fs::absolute(testPath(name + std::to_string(++cases_))).string();
    // The test folders stay from one run to the next.
    fs::remove_all(path);
    fs::create_directory(path);
    return path;
  }
  std::string reference(const Command &c) {
    const std::string at = folder("reference");
    const std::string file = at + "/t" + c.extension;
    EXPECT_TRUE(write(c, file).empty());
    const std::string text = readFile(file);
    EXPECT_FALSE(text.empty());
    return text;
  }
  int cases_ = 0;
};

TEST_F(EngineFiles, AFullDiskLeavesTheOldFile) {
  for (const Command &c : kCommands) {
    SCOPED_TRACE(c.word);
    const rlim_t limit = reference(c).size() / 2;
    const std::string at = folder("full");
    const std::string file = at + "/t" + c.extension;
    std::ofstream(file) << kOld;
    EXPECT_EQ(writeUnderSizeLimit(c, file, limit), c.fullDiskError);
    EXPECT_EQ(readFile(file), kOld);
    EXPECT_EQ(entries(at), std::set<std::string>{std::string("t") + c.extension});
    const std::string none = folder("new");
    EXPECT_EQ(writeUnderSizeLimit(c, none + "/t" + c.extension, limit), c.fullDiskError);
    EXPECT_TRUE(entries(none).empty());
  }
}

TEST_F(EngineFiles, ALinkKeepsPointingAtItsWholeFile) {
  for (const Command &c : kCommands) {
    SCOPED_TRACE(c.word);
    const std::string whole = reference(c);
    const std::string at = folder("link");
    fs::create_directory(at + "/real");
    const std::string target = at + "/real/t" + c.extension;
    std::ofstream(target) << kOld;
    const std::string link = at + "/t" + c.extension;
    fs::create_symlink(std::string("real/t") + c.extension, link);
    EXPECT_TRUE(write(c, link).empty());
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link).string(), std::string("real/t") + c.extension);
    EXPECT_EQ(readFile(target), whole);
    EXPECT_EQ(entries(at + "/real"), std::set<std::string>{std::string("t") + c.extension});
  }
}

TEST_F(EngineFiles, DevicesAndFifosAreWrittenInPlace) {
  for (const Command &c : kCommands) {
    SCOPED_TRACE(c.word);
    const std::string whole = reference(c);
    const std::string at = folder("fifo");
    // A null device of the test's own, so that a fault cannot touch the
    // system's; where none can be made the FIFO stands for both.
    const std::string device = at + "/d" + c.extension;
    if (mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
      EXPECT_TRUE(write(c, device).empty());
      EXPECT_TRUE(fs::is_character_file(device));
      fs::remove(device);
    }
    const std::string fifo = at + "/t" + c.extension;
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string read;
    std::thread reader([&] {
      const int fd = open(fifo.c_str(), O_RDONLY);
      if (fd < 0) return;
      char buf[4096];
      for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) read.append(buf, static_cast<std::size_t>(n));
      close(fd);
    });
    EXPECT_TRUE(write(c, fifo).empty());
    // A writer that never opened the FIFO must not leave the reader waiting.
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    reader.join();
    EXPECT_EQ(read, whole);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(entries(at).size(), 1u);
    // A file without a name, reached through /proc/self/fd.
    const int memory = memfd_create("engine-probe", 0);
    ASSERT_GE(memory, 0);
    EXPECT_TRUE(write(c, "/proc/self/fd/" + std::to_string(memory)).empty());
    std::string held(whole.size() + 16, '\0');
    held.resize(static_cast<std::size_t>(std::max<ssize_t>(pread(memory, held.data(), held.size(), 0), 0)));
    close(memory);
    // The instruction-list file's title is the file's name.
    auto body = [](const std::string &text) { return text.substr(std::min(text.find('\n'), text.size())); };
    EXPECT_EQ(body(held), body(whole));
  }
}

}  // namespace
