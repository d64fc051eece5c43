// The planner's tests run with a QApplication on the offscreen platform.
#include "planner/app/startup.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  // As the program does at its end: Qt's pool threads end before the
  // application does. Qt's own end does not wait for them, and a thread that
  // a busy machine held back would leave its thread record to LeakSanitizer;
  // no suppression covers it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  tolk::EndThreadPool();
  return status;
}
