#include "planner/app/screenwidth.h"

#include <QGuiApplication>
#include <QScreen>

namespace tolk::CommonFunction {

float ScreenWidthPx() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? static_cast<float>(screen->geometry().width()) : 0.0f;
}

}  // namespace tolk::CommonFunction
