#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace sarnith::widgets {

// The application title: the caption of the message boxes, "Sarnith Pro" at
// start. It is kept apart from Qt's application display name, which the
// desktop would append to the caption of every window ("New Cabinet File —
// Sarnith Pro").
QString applicationTitle();
void setApplicationTitle(const QString &title);

// Every message box of the program goes through here: the system sound first,
// then the box. Tests switch on recording: boxes are then noted instead of
// shown, and answered with the next answer a test has set.
class Messages {
public:
    enum class Kind {
        Error,
        Information,
        Warning,
        Plain,
        Confirmation
    };

    struct Shown {
        Kind kind;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        int helpContext = 0; // the help topic F1 opens; 0 for none
    };

    explicit Messages(QWidget *owner = nullptr) : FOwner(owner) {}

    // Shows one box and returns the button chosen. An empty title means the
    // application title; a null parent means the owner.
    QMessageBox::StandardButton show(Kind kind, const QString &text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                     const QString &title = QString(), QWidget *parent = nullptr);

    // An error box with an OK button whose help context `helpContext` is
    // opened through the help handler when F1 is pressed in the box.
    QMessageBox::StandardButton errorWithHelp(const QString &text, int helpContext, QWidget *parent = nullptr);
    // Opens a help topic by its context number; the program's help window.
    void setHelpHandler(std::function<void(int helpContext)> handler) { FHelpHandler = std::move(handler); }

    QMessageBox::StandardButton error(const QString &text, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                      QWidget *parent = nullptr)
    {
        return show(Kind::Error, text, buttons, QString(), parent);
    }
    QMessageBox::StandardButton information(const QString &text, QWidget *parent = nullptr)
    {
        return show(Kind::Information, text, QMessageBox::Ok, QString(), parent);
    }
    QMessageBox::StandardButton warning(const QString &text, QWidget *parent = nullptr)
    {
        return show(Kind::Warning, text, QMessageBox::Ok, QString(), parent);
    }
    QMessageBox::StandardButton plain(const QString &text, QWidget *parent = nullptr)
    {
        return show(Kind::Plain, text, QMessageBox::Ok, QString(), parent);
    }
    QMessageBox::StandardButton confirm(const QString &text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                        QWidget *parent = nullptr)
    {
        return show(Kind::Confirmation, text, buttons, QString(), parent);
    }

    // The box for an error that escaped a command: captioned with the
    // application title, a full stop added after a final letter or digit.
    void generalError(const QString &text, QWidget *parent = nullptr);
    static QString withFullStop(const QString &text);

    // For tests.
    void setRecording(bool on) { FRecording = on; }
    bool recording() const { return FRecording; }
    // The answer to the next recorded box; without one, the box's first button.
    void setNextAnswer(QMessageBox::StandardButton answer) { FNextAnswer = answer; }
    const QList<Shown> &shown() const { return FShown; }
    void clearShown() { FShown.clear(); }

private:
    QMessageBox::StandardButton showBox(Kind kind, const QString &text, QMessageBox::StandardButtons buttons,
                                        const QString &title, QWidget *parent, int helpContext);

    QWidget *FOwner;
    std::function<void(int)> FHelpHandler;
    bool FRecording = false;
    std::optional<QMessageBox::StandardButton> FNextAnswer;
    QList<Shown> FShown;
};

} // namespace sarnith::widgets
