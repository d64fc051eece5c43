#include "planner/blend/tv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tolk {
namespace {

// The binding against the recording stand-in of the embedding library, which
// logs every call and writes the values it is told to into the host doubles.
class RecordingEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    logPath = dir.filePath("calls.log");
    setenv("TOLK_FAKE_TELVD10_LOG", logPath.toLocal8Bit().constData(), 1);
    unsetenv("TOLK_FAKE_TELVD10_VALUES");
  }
  void TearDown() override {
    unsetenv("TOLK_FAKE_TELVD10_LOG");
    unsetenv("TOLK_FAKE_TELVD10_VALUES");
  }
  QStringList calls() {
    QFile f(logPath);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    lines.removeAll(QString());
    // Reading also empties the log: the file is removed, so the next call returns just what was
    // logged since this one.
    f.remove();
    return lines;
  }
  // Built at first use and kept until the process ends, so whatever differs between tests has to
  // go through the environment variables.
  static Tv::Library& library() {
    static Tv::Library lib(QStringLiteral(TOLK_TEST_FAKE_ENGINE_DIR));
    return lib;
  }

  QTemporaryDir dir;
  QString logPath;
};

TEST(BlendScriptTest, AbsolutePathLfOnly) {
  EXPECT_EQ(Tv::BlendScript("/srv/blend/vexo.dll").toStdString(),
            "SET ECHOIN 1\ntake /srv/blend/vexo.dll\nGO\nQUIT\n");
  const QString relative = "some/vexo.dll";
  EXPECT_EQ(Tv::BlendScript(relative).toStdString(),
            "SET ECHOIN 1\ntake " + QDir::current().absoluteFilePath(relative).toStdString() + "\nGO\nQUIT\n");
}

TEST_F(RecordingEngineTest, OneEnvironmentPointersInOrderAndTheScript) {
  setenv("TOLK_FAKE_TELVD10_VALUES", "7 2 1 4950", 1);
  TelvdRunner runner(library());
  const EngineResult r = runner.RunEngine("/srv/blend/vexo.dll", 3);
  ASSERT_EQ(r.kind, EngineResult::Solution) << r.reason.toStdString();
  EXPECT_EQ(r.values, (std::vector<double>{7, 2, 1, 4950}));
  // n + 1 pointers, consecutive doubles from the first, no further one.
  EXPECT_EQ(calls(), (QStringList{"create", "pointer 1 0", "pointer 2 1", "pointer 3 2", "pointer 4 3",
                                  "execute SET ECHOIN 1\\ntake /srv/blend/vexo.dll\\nGO\\nQUIT\\n", "close",
                                  "delete"}));
}

TEST_F(RecordingEngineTest, TenCoalsElevenPointersObjectiveLast) {
  setenv("TOLK_FAKE_TELVD10_VALUES", "1 1 1 1 1 1 1 1 1 1 99", 1);
  TelvdRunner runner(library());
  const EngineResult r = runner.RunEngine("/m/vexo.dll", 10);
  ASSERT_EQ(r.kind, EngineResult::Solution);
  ASSERT_EQ(r.values.size(), 11u);
  EXPECT_EQ(r.values[10], 99);
  const QStringList c = calls();
  EXPECT_EQ(c.filter("pointer").size(), 11);
  // Entry 0 is "create", so entry 11 is the eleventh pointer: numbers count from 1, offsets from
  // 0.
  EXPECT_EQ(c.value(11), "pointer 11 10");
}

TEST_F(RecordingEngineTest, NoResultStillDeletesTheEnvironment) {
  struct Case {
    const char* values;  // what the engine writes
  } cases[] = {{nullptr}, {"fail"}, {"3 0 0"} /* a cost of exactly 0 */};
  TelvdRunner runner(library());
  for (const Case& c : cases) {
    // The variable outlives a round, so each case sets or unsets it anew. With n = 2, "3 0 0"
    // means amounts 3 and 0 and an objective of 0, which still counts as no result.
    if (c.values) setenv("TOLK_FAKE_TELVD10_VALUES", c.values, 1);
    else unsetenv("TOLK_FAKE_TELVD10_VALUES");
    const EngineResult r = runner.RunEngine("/m/vexo.dll", 2);
    EXPECT_EQ(r.kind, EngineResult::NoResult) << (c.values ? c.values : "nothing");
    const QStringList log = calls();
    EXPECT_EQ(log.value(0), "create");
    EXPECT_EQ(log.mid(log.size() - 2), (QStringList{"close", "delete"})) << (c.values ? c.values : "nothing");
  }
  // The next total works in a fresh environment.
  setenv("TOLK_FAKE_TELVD10_VALUES", "1 1 5", 1);
  EXPECT_EQ(runner.RunEngine("/m/vexo.dll", 2).kind, EngineResult::Solution);
  // The loop read and removed its logs, so the one "create" belongs to this run alone.
  EXPECT_EQ(calls().filter("create").size(), 1);
}

TEST_F(RecordingEngineTest, UnloadableLibraryGivesTheLoadersReason) {
  QFile broken(dir.filePath("libtelvd10.so"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a shared object");
  broken.close();
  Tv::Library lib(dir.path());
  TelvdRunner runner(lib);
  const EngineResult r = runner.RunEngine("/m/vexo.dll", 2);
  EXPECT_EQ(r.kind, EngineResult::Failed);
  EXPECT_TRUE(r.reason.startsWith("无法加载计算引擎库 libtelvd10.so：")) << r.reason.toStdString();
  EXPECT_TRUE(r.reason.contains(dir.path())) << r.reason.toStdString();
  // The load failed before an environment was created, so nothing was logged.
  EXPECT_TRUE(calls().isEmpty());
}

}  // namespace
}  // namespace tolk
