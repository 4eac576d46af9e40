#pragma once

#include "widgets/CentredDialog.h"

namespace sarnith {

// "About Sarnith Pro".
class AboutDialog : public widgets::CentredDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);
};

} // namespace sarnith
