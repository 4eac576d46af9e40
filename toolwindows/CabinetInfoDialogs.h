#pragma once

#include "widgets/CentredDialog.h"

#include <functional>
#include <string>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace sarnith::widgets {
class Messages;
struct DesktopServices;
} // namespace sarnith::widgets

namespace sarnith::toolwindows {

// "Cabinet Information", the second dialog: lists the cabinet named in the
// first one. The listing is made once per showing, right after the dialog
// appears: our `cabarc` lister, started directly with "l" and the name as one
// argument, writes it to cabinf.txt in the current directory, and the dialog
// shows that file's lines. The window keeps painting while the lister runs;
// what the user does meanwhile waits until it has ended.
class CabinetListingDialog : public widgets::CentredDialog {
    Q_OBJECT
public:
    CabinetListingDialog(widgets::Messages &messages, const QString &name, std::string cabarc,
                         QWidget *parent = nullptr);

    QLineEdit *nameEdit() const { return FName; }
    QPlainTextEdit *memo() const { return FMemo; }
    QPushButton *okButton() const { return FOk; }
    QTimer *timer() const { return FTimer; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void makeListing();

    widgets::Messages &FMessages;
    QString FCabinet;
    std::string FCabarc;
    QLineEdit *FName;
    QPlainTextEdit *FMemo;
    QPushButton *FOk;
    QTimer *FTimer;
};

// "Cabinet Information", the first dialog: asks for the cabinet. View hides
// it and shows the listing; however that one ends, this one ends with it.
class CabinetInfoDialog : public widgets::CentredDialog {
    Q_OBJECT
public:
    CabinetInfoDialog(widgets::Messages &messages, widgets::DesktopServices &services, std::string cabarc,
                      QWidget *parent = nullptr);

    // The cabinet picker: the chosen cabinet, or empty when cancelled. The
    // real one also makes the chosen file's folder the current directory.
    std::function<QString(QWidget *parent)> chooseCabinet;
    static QString pickCabinet(QWidget *parent);

    QLineEdit *nameEdit() const { return FName; }
    QToolButton *browseButton() const { return FBrowse; }
    QPushButton *viewButton() const { return FView; }
    QPushButton *cancelButton() const { return FCancel; }

private:
    void browse();
    void view();

    widgets::Messages &FMessages;
    widgets::DesktopServices &FServices;
    std::string FCabarc;
    QLineEdit *FName;
    QToolButton *FBrowse;
    QPushButton *FView;
    QPushButton *FCancel;
};

} // namespace sarnith::toolwindows
