/*
 * Gives the desktop one constant as both desktop file name and application name, together with an
 * icon drawn from the logo's art.
 */
#include "units/DesktopIdentity.h"

#include "logo/KestrumArt.h"

#include <QGuiApplication>
#include <QPixmap>

namespace kestrum {

const char* DesktopEntryName() {
    return KESTRUM_DESKTOP_ENTRY_NAME;
}

QIcon ProgramIcon() {
    QIcon icon;
    // Draws the sizes one by one, so that none is scaled from another.
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(QPixmap::fromImage(art::DrawIcon(size)));
    return icon;
}

void IdentifyToDesktop() {
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopEntryName()));
    QGuiApplication::setApplicationName(QString::fromLatin1(DesktopEntryName()));
    QGuiApplication::setWindowIcon(ProgramIcon());
}

} // namespace kestrum
