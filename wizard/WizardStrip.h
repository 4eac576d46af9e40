#pragma once

#include <QFrame>

namespace sarnith::wizard {

// The strip on the left of every page: a lowered panel with a tall picture
// and two small ones, the setup script and its lock.
class WizardStrip : public QFrame {
    Q_OBJECT
public:
    explicit WizardStrip(QWidget *parent);
};

} // namespace sarnith::wizard
