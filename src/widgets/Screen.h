#pragma once
// The size of the screen, asked through a replaceable query so that tests can
// pose as any screen.

#include <QSize>

namespace kestrum {

class ScreenQuery {
public:
    virtual ~ScreenQuery() = default;
    // Width and height of the primary screen in pixels.
    virtual QSize PrimarySize() = 0;

    static ScreenQuery& Current();
    // Installs a replacement (nullptr restores the real screen); returns the previous one.
    static ScreenQuery* Install(ScreenQuery* query);
};

} // namespace kestrum
