// The small waiting window that stands in front while a window loads its
// data.
#pragma once

#include <QWidget>

#include <functional>

namespace tolk {

class FrmLoading : public QWidget {
  Q_OBJECT
 public:
  explicit FrmLoading(QWidget* parent = nullptr);

  // Shows the waiting window, lets it paint, runs
  // load (the target window's own load work), then unloads the waiting
  // window.
  static void Run(const std::function<void()>& load);
};

// Paints the window now, before a long fragment of work on the window's thread.
void PaintNow(QWidget* w);

}  // namespace tolk
