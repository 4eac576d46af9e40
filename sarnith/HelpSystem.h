#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

class QTextBrowser;
class QWidget;

namespace sarnith {

// The program's help: bundled pages shown in a help window of its own. Each
// help context number the program's windows use has a page.
class HelpSystem : public QObject {
    Q_OBJECT
public:
    explicit HelpSystem(QWidget *owner);
    ~HelpSystem() override;

    // The Help Topics page.
    void showContents();
    // The page of a help context number; the contents for a number without one.
    void showTopic(int context);

    static QUrl contentsUrl();
    static QUrl topicUrl(int context);

    // The window, once shown; and the page it shows.
    QWidget *window() const;
    QUrl currentPage() const;
    void close();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show(const QUrl &page);
    // Makes `owner` the help window's parent, keeping where it is and whether it shows.
    void adopt(QWidget *owner);

    QWidget *FOwner;
    QPointer<QWidget> FWindow;
    QPointer<QTextBrowser> FBrowser;
};

} // namespace sarnith
