/*
 * Answers the screen's sizes from Qt's primary screen, or 0 by 0 while there is no application
 * object or no screen.
 */
#include "widgets/Screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace kestrum {

namespace {

class RealScreen : public ScreenQuery {
public:
    QSize PrimarySize() override {
        if (!qGuiApp || !QGuiApplication::primaryScreen())
            return QSize(0, 0);
        return QGuiApplication::primaryScreen()->size();
    }
    QSize AvailableSize() override {
        if (!qGuiApp || !QGuiApplication::primaryScreen())
            return QSize(0, 0);
        return QGuiApplication::primaryScreen()->availableSize();
    }
};

} // namespace

ScreenQuery& ScreenQuery::Real() {
    // Made at the first call; later calls get the same object.
    static RealScreen real;
    return real;
}

} // namespace kestrum
