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
  // application does.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  tolk::EndThreadPool();
  return status;
}
