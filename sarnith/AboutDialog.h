#pragma once

#include "sarnith/Centre.h"

namespace sarnith {

// "About Sarnith Pro".
class AboutDialog : public CentredDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);
};

} // namespace sarnith
