#pragma once
// The size of the screen, asked through a replaceable query so that tests can
// pose as any screen.

#include "support/Seam.h"

#include <QSize>

namespace kestrum {

class ScreenQuery : public Seam<ScreenQuery> {
public:
    virtual ~ScreenQuery() = default;
    // Width and height of the primary screen in pixels.
    virtual QSize PrimarySize() = 0;
    // What of it windows may take: the screen without the desktop's panels.
    virtual QSize AvailableSize() { return PrimarySize(); }

    // Asks Qt.
    static ScreenQuery& Real();
};

} // namespace kestrum
