#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setObjectName(QStringLiteral("mainWindow"));
    window.resize(1280, 800);
    window.show();
    return QApplication::exec();
}
