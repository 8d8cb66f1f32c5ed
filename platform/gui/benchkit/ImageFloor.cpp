// image_floor OUT.png: the yardstick of a drawing tool's start. A process on
// the same toolkit libraries as the tools that does the least any of them
// must: start the toolkit's application (offscreen without a display, as the
// tools do), fill an 800 x 600 image of 24-bit colour with white and save it
// as a PNG. Exit status 0 when the file was written.

#include <QGuiApplication>
#include <QImage>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QImage image(800, 600, QImage::Format_RGB888);
    image.fill(Qt::white);
    return image.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
