#pragma once

#include <QPixmap>

namespace sarnith::setup {

// setup's own picture, a padlock, drawn at `size` × `size` device-independent pixels.
QPixmap padlockPixmap(int size, qreal devicePixelRatio);

} // namespace sarnith::setup
