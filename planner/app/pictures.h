// The planner's pictures, drawn at run time: banners, the splash animation
// frames and the toolbar images.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace tolk::Pictures {

QPixmap Banner(int width, int height, const QString& text);
// Frame 1 to 3 of the loading animation.
QPixmap LoadingFrame(int frame, int size);
// Toolbar image by its number in the image list.
QIcon ToolImage(int number);

}  // namespace tolk::Pictures
