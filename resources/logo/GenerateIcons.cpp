// Draws Kestrum's desktop icons, and the About box's logo for a look at it,
// into a folder: kestrum-<size>.png for each icon size, and logo.png.
// Run by the build; needs no display.

#include "KestrumArt.h"

#include <QDir>
#include <QGuiApplication>
#include <QString>
#include <cstdio>

namespace {

bool Save(const QImage& image, const QDir& folder, const QString& name) {
    const QString path = folder.filePath(name);
    if (image.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "kestrum-icons: cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrum-icons OUTPUT_FOLDER\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "kestrum-icons: cannot create %s\n", argv[1]);
        return 1;
    }
    bool ok = Save(kestrum::art::DrawLogo(), folder, QStringLiteral("logo.png"));
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        ok = Save(kestrum::art::DrawIcon(size), folder,
                  QStringLiteral("kestrum-%1.png").arg(size)) &&
             ok;
    return ok ? 0 : 1;
}
