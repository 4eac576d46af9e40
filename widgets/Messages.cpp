/*
 * Shows message boxes and keeps the application title they use as a caption. The calls that raise
 * a box end in showBox, which settles the caption, beeps, and then either notes the box in FShown
 * or builds and runs a QMessageBox. A recorded box takes FNextAnswer once and otherwise falls back
 * to the first button, which is also the default button of a real box. The title lives in a
 * dynamic property of the application object, so Messages objects share it.
 */
#include "widgets/Messages.h"

#include <QApplication>
#include <QIcon>
#include <QShortcut>
#include <QStyle>

#include <algorithm>

namespace sarnith::widgets {

namespace {

const char kTitleProperty[] = "sarnithApplicationTitle";

QMessageBox::Icon iconOf(Messages::Kind kind)
{
    switch (kind) {
    case Messages::Kind::Error:
        return QMessageBox::Critical;
    case Messages::Kind::Information:
        return QMessageBox::Information;
    case Messages::Kind::Warning:
        return QMessageBox::Warning;
    case Messages::Kind::Confirmation:
        return QMessageBox::Question;
    case Messages::Kind::Plain:
        break;
    }
    return QMessageBox::NoIcon;
}

// The icon theme's picture for a kind of message; none leaves Qt's own.
QString themeIconOf(Messages::Kind kind)
{
    switch (kind) {
    case Messages::Kind::Error:
        return QStringLiteral("dialog-error");
    case Messages::Kind::Information:
        return QStringLiteral("dialog-information");
    case Messages::Kind::Warning:
        return QStringLiteral("dialog-warning");
    case Messages::Kind::Confirmation:
        return QStringLiteral("dialog-question");
    case Messages::Kind::Plain:
        break;
    }
    return {};
}

// Walks the button bits from lowest to highest, so the order is that of Qt's flag values, not of
// the screen: Yes | No gives Yes, as 0x4000 comes before 0x10000.
QMessageBox::StandardButton firstButton(QMessageBox::StandardButtons buttons)
{
    for (unsigned bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1)
        if (buttons.testFlag(QMessageBox::StandardButton(bit)))
            return QMessageBox::StandardButton(bit);
    return QMessageBox::NoButton;
}

} // namespace

QString applicationTitle()
{
    const QVariant title = qApp ? qApp->property(kTitleProperty) : QVariant();
    // An unset property is an invalid QVariant and falls back to the application name; a title set
    // to an empty string is valid and is returned as empty.
    return title.isValid() ? title.toString() : QCoreApplication::applicationName();
}

void setApplicationTitle(const QString &title)
{
    if (qApp)
        qApp->setProperty(kTitleProperty, title);
}

QMessageBox::StandardButton Messages::show(Kind kind, const QString &text, QMessageBox::StandardButtons buttons,
                                           const QString &title, QWidget *parent)
{
    return showBox(kind, text, buttons, title, parent, 0);
}

QMessageBox::StandardButton Messages::errorWithHelp(const QString &text, int helpContext, QWidget *parent)
{
    return showBox(Kind::Error, text, QMessageBox::Ok, QString(), parent, helpContext);
}

QMessageBox::StandardButton Messages::showBox(Kind kind, const QString &text, QMessageBox::StandardButtons buttons,
                                              const QString &title, QWidget *parent, int helpContext)
{
    const QString caption = title.isEmpty() ? applicationTitle() : title;
    QApplication::beep();
    if (FRecording) {
        FShown.append({kind, caption, text, buttons, helpContext});
        // A set answer serves one box: it is read here, then cleared, so the following box gets
        // its first button again.
        QMessageBox::StandardButton answer = FNextAnswer.value_or(firstButton(buttons));
        FNextAnswer.reset();
        return answer;
    }
    QMessageBox box(iconOf(kind), caption, text, buttons, parent ? parent : FOwner);
    box.setDefaultButton(firstButton(buttons));
    // Names and texts from outside (a file name, a package's description)
    // are shown as they stand, never read as markup.
    box.setTextFormat(Qt::PlainText);
    // The theme's drawn icon, at a size that follows the font: Qt's built-in
    // ones are small bitmaps that look blocky when enlarged.
    const QString name = themeIconOf(kind);
    if (!name.isEmpty() && QIcon::hasThemeIcon(name)) {
        // With a style size of 48 and a font height of 30 the icon's side is max(48, 60) = 60.
        const int side = std::max(box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box),
                                  box.fontMetrics().height() * 2);
        box.setIconPixmap(QIcon::fromTheme(name).pixmap(QSize(side, side), box.devicePixelRatio()));
    }
    if (helpContext && FHelpHandler) {
        // Parented to the box, which is on the stack, so the shortcut and its connection end with
        // this call.
        auto *help = new QShortcut(QKeySequence::HelpContents, &box);
        QObject::connect(help, &QShortcut::activated, &box, [this, helpContext] { FHelpHandler(helpContext); });
    }
    return QMessageBox::StandardButton(box.exec());
}

QString Messages::withFullStop(const QString &text)
{
    // The empty test comes first because back() needs a character. "Disk full" gains a stop,
    // "Really?" is left alone.
    if (!text.isEmpty() && text.back().isLetterOrNumber())
        return text + QLatin1Char('.');
    return text;
}

void Messages::generalError(const QString &text, QWidget *parent)
{
    show(Kind::Error, withFullStop(text), QMessageBox::Ok, applicationTitle(), parent);
}

} // namespace sarnith::widgets
