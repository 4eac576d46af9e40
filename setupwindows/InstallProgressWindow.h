#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace sarnith::setup {

// The install engine's own small window: the file being installed and a bar
// over the bytes of the whole installation.
class InstallProgressWindow : public QWidget {
    Q_OBJECT
public:
    explicit InstallProgressWindow(QWidget *parent = nullptr);

    void showFile(const QString &target, int number, int count, quint64 bytesDone, quint64 totalBytes);
    QString fileText() const;
    int progress() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *FFile;
    QProgressBar *FBar;
};

} // namespace sarnith::setup
