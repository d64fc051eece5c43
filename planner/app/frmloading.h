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

// Work that holds the window thread (a load, a cheapest-blend run): a wait
// cursor while it lasts, and the clicks and keys given meanwhile dropped
// rather than delivered once the windows take input again. The cursor comes
// back when the scope ends, whichever way it is left; the input given during
// the work is still queued then, so it is dropped until the event loop has
// delivered what was pending.
class BusyScope {
 public:
  BusyScope();
  ~BusyScope();
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  QObject* dropInput_;
};

}  // namespace tolk
