#pragma once

#include <QString>
#include <QWidget>

#include <initializer_list>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace sarnith::wizard {

// One page of the Distribution Wizard: its texts and fields from the top,
// and its own row of buttons at the bottom right, as each page has its own.
class WizardPage : public QWidget {
    Q_OBJECT
public:
    WizardPage(const QString &objectName, QWidget *parent);

    // The button that Enter presses while the page shows, if any. A dialog
    // has one default button at a time, so the wizard sets it per page.
    QPushButton *defaultButton() const { return FDefault; }

protected:
    // A paragraph of fixed text, wrapped to the page's width.
    QLabel *addText(const QString &text, const QString &objectName = QString());
    // A line the wizard composes, which may hold a long path.
    QLabel *addComposedText(const QString &objectName);
    // A prompt above the field it names.
    void addField(const QString &prompt, QWidget *field, int stretch = 0);
    void addSpacing(int pixels);
    // A control of its own line, such as a check box.
    void addWidget(QWidget *widget);
    void addStretch();
    // A push button for the button row: never a default button unless made one.
    QPushButton *makeButton(const QString &caption, const QString &objectName);
    // Ends the page with its buttons, left to right.
    void addButtonRow(std::initializer_list<QPushButton *> buttons);
    void setDefaultButton(QPushButton *button) { FDefault = button; }

private:
    QVBoxLayout *FLayout;
    QPushButton *FDefault = nullptr;
};

} // namespace sarnith::wizard
