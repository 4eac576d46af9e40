#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName("Sarnith Pro");
    QMainWindow window;
    window.setWindowTitle("Sarnith Pro");
    window.resize(566, 412);
    window.show();
    return app.exec();
}
