// The yardstick for start-up: a bare Qt 6 Widgets window of Tunewick's size, built the same way.
// With --label it shows one line of text, so it pays for loading fonts as any window with
// words does.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(382, 375);
    window.setWindowTitle(QStringLiteral("Bare"));
    if (argc > 1 && std::strcmp(argv[1], "--label") == 0)
        (new QLabel(QStringLiteral("Bare"), &window))->move(10, 10);
    window.show();
    return application.exec();
}
