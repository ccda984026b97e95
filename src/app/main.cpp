// Program entry: create the main window and run the message loop.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow main;
    main.setObjectName("Main");
    main.setWindowTitle(QString::fromUtf8("报表"));
    main.resize(688, 420);
    main.show();
    return app.exec();
}
