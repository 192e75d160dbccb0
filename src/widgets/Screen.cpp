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
};

RealScreen realScreen;
ScreenQuery* currentScreen = &realScreen;

} // namespace

ScreenQuery& ScreenQuery::Current() {
    return *currentScreen;
}

ScreenQuery* ScreenQuery::Install(ScreenQuery* query) {
    ScreenQuery* previous = currentScreen;
    currentScreen = query ? query : &realScreen;
    return previous == &realScreen ? nullptr : previous;
}

} // namespace kestrum
