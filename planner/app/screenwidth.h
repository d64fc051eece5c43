// The screen's width, which the plan list uses to size its columns.
#pragma once

namespace tolk::CommonFunction {

// Width of the primary screen in pixels; 0 without a screen.
float ScreenWidthPx();

}  // namespace tolk::CommonFunction
