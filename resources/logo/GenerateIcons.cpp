// Draws Kestrum's desktop icons into a folder: for the program, a patch file
// and a patch list, NAME-SIZE.png at each size and the scalable NAME.svg, all
// from the same drawing; and the About box's logo, logo.png, for a look at it.
// Run by the build; needs no display.
//
// Usage: kestrum-icons FOLDER SIZES PROGRAM_NAME PATCH_NAME LIST_NAME
//   SIZES: the bitmap sizes in pixels, separated by commas ("16,32,48")

#include "KestrumArt.h"

#include <QDir>
#include <QGuiApplication>
#include <QString>
#include <QStringList>
#include <QSvgGenerator>
#include <cstdio>

namespace {

using kestrum::art::IconKind;

bool Save(const QImage& image, const QDir& folder, const QString& name) {
    const QString path = folder.filePath(name);
    if (image.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "kestrum-icons: cannot write %s\n", qPrintable(path));
    return false;
}

// The scalable picture: the drawing's 100 x 100 box as the picture's view box.
bool SaveScalable(IconKind kind, const QDir& folder, const QString& name) {
    const QString path = folder.filePath(name);
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(100, 100));
    svg.setViewBox(QRect(0, 0, 100, 100));
    svg.setResolution(96);
    svg.setTitle(QStringLiteral("Kestrum"));
    QPainter painter;
    if (!painter.begin(&svg)) {
        std::fprintf(stderr, "kestrum-icons: cannot write %s\n", qPrintable(path));
        return false;
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    kestrum::art::PaintIcon(painter, kind);
    return painter.end();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: kestrum-icons FOLDER SIZES PROGRAM_NAME PATCH_NAME LIST_NAME\n");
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
    const QStringList sizes = QString::fromLatin1(argv[2]).split(QLatin1Char(','));
    const std::pair<IconKind, QString> icons[] = {
        {IconKind::Program, QString::fromLocal8Bit(argv[3])},
        {IconKind::PatchFile, QString::fromLocal8Bit(argv[4])},
        {IconKind::PatchList, QString::fromLocal8Bit(argv[5])},
    };

    bool ok = Save(kestrum::art::DrawLogo(), folder, QStringLiteral("logo.png"));
    for (const auto& [kind, name] : icons) {
        for (const QString& size : sizes)
            ok = Save(kestrum::art::DrawIcon(size.toInt(), kind), folder,
                      QStringLiteral("%1-%2.png").arg(name, size)) &&
                 ok;
        ok = SaveScalable(kind, folder, name + QStringLiteral(".svg")) && ok;
    }
    return ok ? 0 : 1;
}
