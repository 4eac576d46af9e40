/*
 * Supplies the building blocks the wizard's pages are made from. Each helper appends to one
 * vertical layout, so the order of calls in a page's constructor is the order on screen, and the
 * button row has to come last. Widgets are created as children of the page, which deletes them
 * with itself.
 */
#include "wizard/WizardPage.h"

#include "wizard/WrappingLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sarnith::wizard {

WizardPage::WizardPage(const QString &objectName, QWidget *parent) : QWidget(parent), FLayout(new QVBoxLayout(this))
{
    setObjectName(objectName);
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(2);
}

QLabel *WizardPage::addText(const QString &text, const QString &objectName)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(objectName);
    // Keeps QLabel from guessing that the text is rich text, so angle brackets show as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    FLayout->addWidget(label);
    FLayout->addSpacing(6);
    return label;
}

QLabel *WizardPage::addComposedText(const QString &objectName)
{
    // Unlike a plain QLabel, this one can break inside a long word, so a path cannot force the
    // page wider.
    auto *label = new WrappingLabel(this);
    label->setObjectName(objectName);
    FLayout->addWidget(label);
    FLayout->addSpacing(6);
    return label;
}

void WizardPage::addField(const QString &prompt, QWidget *field, int stretch)
{
    auto *label = new QLabel(prompt, this);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // With a buddy set, an ampersand in the prompt makes a shortcut that moves the focus to the
    // field.
    label->setBuddy(field);
    FLayout->addWidget(label);
    FLayout->addWidget(field, stretch);
    FLayout->addSpacing(4);
}

void WizardPage::addSpacing(int pixels)
{
    FLayout->addSpacing(pixels);
}

void WizardPage::addWidget(QWidget *widget)
{
    FLayout->addWidget(widget);
}

void WizardPage::addStretch()
{
    FLayout->addStretch(1);
}

QPushButton *WizardPage::makeButton(const QString &caption, const QString &objectName)
{
    auto *button = new QPushButton(caption, this);
    button->setObjectName(objectName);
    // Push buttons in a QDialog are auto-default otherwise, and Enter could press one that the
    // page did not choose.
    button->setAutoDefault(false);
    return button;
}

void WizardPage::addButtonRow(std::initializer_list<QPushButton *> buttons)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addStretch(1);
    for (QPushButton *button : buttons)
        row->addWidget(button);
    FLayout->addSpacing(4);
    FLayout->addLayout(row);
}

} // namespace sarnith::wizard
