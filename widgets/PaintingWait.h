#pragma once

#include <chrono>
#include <functional>

namespace sarnith::widgets {

// Waits until `ended` holds while the windows keep painting and the program's
// own events keep arriving; the user's input is held back until then. `ended`
// is asked at once, then every `interval`; when `endDescriptor` is given it is
// asked whenever that descriptor becomes readable instead (a child's pidfd).
// It may act as well as look: stopping again a worker that has just started,
// for one.
void waitPainting(const std::function<bool()> &ended, std::chrono::milliseconds interval, int endDescriptor = -1);

} // namespace sarnith::widgets
