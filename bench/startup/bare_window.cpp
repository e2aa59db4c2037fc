// The floor of the start-up benchmark: the smallest Qt Widgets program that shows a window of the
// sign-in window's size. Nothing of the application is linked.
#include <QApplication>
#include <QWidget>

namespace {
constexpr int kWidth = 280;
constexpr int kHeight = 420;
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(kWidth, kHeight);
    window.show();
    return QApplication::exec();
}
