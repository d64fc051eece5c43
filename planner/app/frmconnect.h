// The splash window: eight ticks of half a second while "loading", then it
// opens the main window and goes away.
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

class QLabel;
class QTimer;

namespace tolk {

class FrmConnect : public QWidget {
  Q_OBJECT
 public:
  // openMain shows the main window on the eighth tick.
  explicit FrmConnect(std::function<void()> openMain, QWidget* parent = nullptr);

  int16_t TickCount() const { return tickCount_; }
  int16_t FrameIndex() const { return frameIndex_; }
  QString LoadingText() const { return loadingText_; }
  QTimer* timer() const { return timer1_; }

  // One tick of Timer1.
  void Timer1_Timer();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::function<void()> openMain_;
  QTimer* timer1_ = nullptr;
  std::array<QLabel*, 4> imgLoad_{};
  QLabel* label1_ = nullptr;
  int16_t tickCount_ = 0;
  int16_t frameIndex_ = 0;
  QString loadingText_;
};

}  // namespace tolk
