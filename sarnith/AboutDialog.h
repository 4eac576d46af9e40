#pragma once

#include <QDialog>

namespace sarnith {

// "About Sarnith Pro".
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace sarnith
