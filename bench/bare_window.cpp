// The baseline of sfp_startup_bench: a bare Qt window, started the way the front panel starts.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QWidget window;
    window.show();
    return application.exec();
}
