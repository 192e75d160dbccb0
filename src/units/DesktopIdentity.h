#pragma once
// How the running program names itself to the desktop, so that task bars and
// docks show it as the menu entry that started it, with its icon.

#include <QIcon>

namespace kestrum {

// The name of the desktop entry, without ".desktop": also the class in the
// windows' WM_CLASS, which the entry names as its StartupWMClass.
const char* DesktopEntryName();

// Kestrum's icon at the usual window icon sizes, drawn from the logo's art.
QIcon ProgramIcon();

// Gives the application the desktop entry's name, as its desktop file name and
// its application name (the class of WM_CLASS), and the program icon as every
// window's icon. Needs the QApplication.
void IdentifyToDesktop();

} // namespace kestrum
