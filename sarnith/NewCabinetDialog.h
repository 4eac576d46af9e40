#pragma once

#include "cabinet/Compression.h"
#include "widgets/CentredDialog.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace sarnith {

namespace widgets {
class Messages;
}

// "New Cabinet File": the package name, the output directory, whether the
// cabinet becomes a self-extracting program, and its compression. Left only through "&OK" with both
// fields filled, or through "&Exit", which ends the program.
class NewCabinetDialog : public widgets::CentredDialog {
    Q_OBJECT
public:
    using DirectoryChooser = std::function<QString(QWidget *parent)>;

    // `forWindows`: the self-extracting program is made for Windows (a
    // choice offered only while "Make Self Extracting" is ticked).
    NewCabinetDialog(widgets::Messages &messages, DirectoryChooser chooseDirectory, bool selfExtracting,
                     const cabinet::Compression &compression = {}, bool forWindows = false, QWidget *parent = nullptr);

    QString packageName() const;
    QString outputDirectory() const;
    bool selfExtracting() const;
    cabinet::Compression compression() const;
    bool forWindows() const;
    bool exitChosen() const { return FExitChosen; }

    QLineEdit *nameEdit() const { return FName; }
    QLineEdit *directoryEdit() const { return FDirectory; }
    QCheckBox *selfExtractingBox() const { return FSelfExtracting; }
    // MSZIP first, then LZX with windows of 2^15 to 2^21 bytes.
    QComboBox *compressionBox() const { return FCompression; }
    QCheckBox *windowsBox() const { return FForWindows; }
    QToolButton *browseButton() const { return FBrowse; }
    QPushButton *okButton() const { return FOk; }
    QPushButton *exitButton() const { return FExit; }

    // The folder browser of a real run.
    static QString browseForDirectory(QWidget *parent);

public slots:
    // No cancel key: Escape does nothing.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void okClicked();
    void browseClicked();

    widgets::Messages &FMessages;
    DirectoryChooser FChooseDirectory;
    QLineEdit *FName;
    QLineEdit *FDirectory;
    QToolButton *FBrowse;
    QCheckBox *FSelfExtracting;
    QCheckBox *FForWindows;
    QComboBox *FCompression;
    QPushButton *FOk;
    QPushButton *FExit;
    bool FExitChosen = false;
};

} // namespace sarnith
