#pragma once
// Kestrum's logo and icons: a kestrel hovering over a patch cable. The About
// box draws the logo when it is built, and the window its icon; the build draws
// the desktop's icons, bitmaps and scalable pictures, from the same shapes
// (GenerateIcons.cpp). Text needs a QGuiApplication.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <QTransform>
#include <QVector>
#include <initializer_list>

namespace kestrum::art {

// The sixteen colours of the classic 16-colour palette.
inline QVector<QRgb> SixteenColours() {
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

// The logo's background: a colour the picture uses nowhere else, so that it
// can be drawn transparent.
inline QColor LogoBackground() {
    return QColor(255, 0, 255);
}

inline constexpr int kLogoWidth = 320;
inline constexpr int kLogoHeight = 240;

namespace detail {

inline QPolygonF Polygon(std::initializer_list<QPointF> points) {
    return QPolygonF(QVector<QPointF>(points));
}

// Mirrors a left-hand shape to the right of the bird's axis (x = 50).
inline QPolygonF Mirrored(const QPolygonF& left) {
    QPolygonF right;
    for (const QPointF& p : left)
        right << QPointF(100.0 - p.x(), p.y());
    return right;
}

inline void Fill(QPainter& painter, const QPolygonF& shape, const QColor& colour) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPolygon(shape);
}

inline void Disc(QPainter& painter, QPointF centre, double radius, const QColor& colour) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(centre, radius, radius);
}

} // namespace detail

// The bird seen from below, wings raised, in a 100 x 100 box at the painter's
// origin: chestnut wings with dark tips, a grey head and tail, a pale spotted
// breast and a yellow beak.
inline void DrawKestrel(QPainter& painter) {
    using detail::Fill;
    using detail::Mirrored;
    using detail::Polygon;
    const QColor chestnut(128, 0, 0), rufous(255, 0, 0), grey(128, 128, 128), pale(192, 192, 192);
    const QColor black(0, 0, 0), yellow(255, 255, 0), white(255, 255, 255);

    const QPolygonF wing = Polygon({{45, 32},
                                    {30, 25},
                                    {16, 21},
                                    {1, 21},
                                    {10, 27},
                                    {8, 29},
                                    {16, 33},
                                    {14, 35},
                                    {24, 39},
                                    {22, 41},
                                    {33, 44},
                                    {45, 48}});
    const QPolygonF covert = Polygon({{45, 35}, {32, 29}, {21, 28}, {30, 37}, {45, 43}});
    const QPolygonF tip = Polygon({{15, 21}, {1, 21}, {10, 27}, {8, 29}, {13, 31}});
    for (const QPolygonF& side : {wing, Mirrored(wing)})
        Fill(painter, side, chestnut);
    for (const QPolygonF& side : {covert, Mirrored(covert)})
        Fill(painter, side, rufous);
    for (const QPolygonF& side : {tip, Mirrored(tip)})
        Fill(painter, side, grey);

    Fill(painter, Polygon({{45, 54}, {55, 54}, {62, 84}, {38, 84}}), grey);
    Fill(painter, Polygon({{38.9, 78}, {61.1, 78}, {61.6, 81}, {38.4, 81}}), black);
    Fill(painter, Polygon({{38.4, 81}, {61.6, 81}, {62, 84}, {38, 84}}), white);

    painter.setPen(Qt::NoPen);
    painter.setBrush(pale);
    painter.drawEllipse(QRectF(41, 24, 18, 36));
    for (const QPointF spot : {QPointF(46.5, 35), QPointF(53.5, 35), QPointF(50, 41),
                               QPointF(46, 47), QPointF(54, 47), QPointF(50, 53)})
        detail::Disc(painter, spot, 1.4, chestnut);

    detail::Disc(painter, QPointF(50, 20), 7.5, grey);
    Fill(painter, Polygon({{47.5, 22}, {52.5, 22}, {50, 28}}), yellow);
    detail::Disc(painter, QPointF(46.5, 18.5), 1.6, black);
    detail::Disc(painter, QPointF(53.5, 18.5), 1.6, black);
}

// The kestrel with its box's top-left corner at (x, y), `scale` times its size.
inline void DrawKestrelAt(QPainter& painter, double x, double y, double scale) {
    painter.save();
    painter.translate(x, y);
    painter.scale(scale, scale);
    DrawKestrel(painter);
    painter.restore();
}

// A jack plug lying along the x axis, its tip at the origin pointing left.
inline void DrawPlug(QPainter& painter) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(128, 128, 128));
    painter.drawRect(QRectF(0, -2, 8, 4));
    painter.setBrush(QColor(192, 192, 192));
    painter.drawRect(QRectF(8, -5, 16, 10));
    painter.setBrush(QColor(0, 128, 128));
    painter.drawRect(QRectF(24, -3, 5, 6));
}

// The cable between two plugs, sagging in the middle.
inline QPainterPath CablePath(QPointF from, QPointF to, double sag) {
    const double third = (to.x() - from.x()) / 3.0;
    QPainterPath path(from);
    path.cubicTo(QPointF(from.x() + third, from.y() + sag), QPointF(to.x() - third, to.y() + sag),
                 to);
    return path;
}

inline void DrawCable(QPainter& painter, QPointF from, QPointF to, double sag, double thickness) {
    const QPainterPath path = CablePath(from, to, sag);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 128, 128), thickness, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(path);
    painter.setPen(QPen(QColor(0, 255, 255), thickness / 3.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(path.translated(0, -thickness / 4.0));
}

// The About box's logo: 320 x 240 in the sixteen colours, on LogoBackground
// everywhere nothing is drawn (the corners included).
inline QImage DrawLogo() {
    QImage canvas(kLogoWidth, kLogoHeight, QImage::Format_RGB32);
    canvas.fill(LogoBackground());
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing, false);

        DrawCable(painter, QPointF(44, 112), QPointF(276, 112), 66, 7);
        painter.save();
        painter.translate(16, 112);
        DrawPlug(painter);
        painter.restore();
        painter.save();
        painter.translate(304, 112);
        painter.scale(-1, 1);
        DrawPlug(painter);
        painter.restore();

        DrawKestrelAt(painter, 90, 2, 1.4);

        QFont title(QStringLiteral("DejaVu Sans"));
        title.setStyleHint(QFont::SansSerif);
        title.setStyleStrategy(QFont::NoAntialias);
        title.setBold(true);
        title.setPixelSize(46);
        painter.setFont(title);
        const QRectF titleBox(0, 148, kLogoWidth, 54);
        painter.setPen(QColor(128, 0, 0));
        painter.drawText(titleBox.translated(3, 3), Qt::AlignCenter, QStringLiteral("Kestrum"));
        painter.setPen(QColor(255, 255, 0));
        painter.drawText(titleBox, Qt::AlignCenter, QStringLiteral("Kestrum"));

        QFont subtitle = title;
        subtitle.setBold(false);
        subtitle.setPixelSize(14);
        painter.setFont(subtitle);
        painter.setPen(QColor(192, 192, 192));
        painter.drawText(QRectF(0, 204, kLogoWidth, 20), Qt::AlignCenter,
                         QStringLiteral("Nord Modular patch convertor"));
    }
    return canvas.convertToFormat(QImage::Format_Indexed8, SixteenColours(), Qt::ThresholdDither);
}

// The icons, each drawn in a 100 x 100 box at the painter's origin, so that
// the same drawing makes every bitmap size and the scalable picture.
enum class IconKind {
    Program,   // the bird and the cable on a navy tile with rounded corners
    PatchFile, // a page with the bird and the cable on it
    PatchList, // a page with the lines of a list and a small bird
};

namespace detail {

inline void DrawPage(QPainter& painter) {
    const QPolygonF page = Polygon({{16, 3}, {68, 3}, {86, 21}, {86, 97}, {16, 97}});
    painter.setPen(QPen(QColor(128, 128, 128), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(QColor(255, 255, 255));
    painter.drawPolygon(page);
    painter.setBrush(QColor(192, 192, 192));
    painter.drawPolygon(Polygon({{68, 3}, {68, 21}, {86, 21}}));
}

} // namespace detail

inline void PaintIcon(QPainter& painter, IconKind kind) {
    painter.save();
    switch (kind) {
    case IconKind::Program:
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 128));
        painter.drawRoundedRect(QRectF(2, 2, 96, 96), 16, 16);
        DrawCable(painter, QPointF(8, 70), QPointF(92, 70), 22, 6);
        DrawKestrelAt(painter, 5, 2, 0.9);
        break;
    case IconKind::PatchFile:
        detail::DrawPage(painter);
        DrawCable(painter, QPointF(24, 78), QPointF(78, 78), 12, 5);
        DrawKestrelAt(painter, 21, 18, 0.6);
        break;
    case IconKind::PatchList:
        detail::DrawPage(painter);
        painter.setPen(QPen(QColor(0, 0, 128), 5, Qt::SolidLine, Qt::RoundCap));
        for (int line = 0; line < 6; ++line)
            painter.drawLine(QPointF(26, 30 + 11 * line),
                             QPointF(line < 3 ? 45 : 76, 30 + 11 * line));
        DrawKestrelAt(painter, 50, 21, 0.36);
        break;
    }
    painter.restore();
}

// An icon at `size` x `size`, transparent where nothing is drawn.
inline QImage DrawIcon(int size, IconKind kind = IconKind::Program) {
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.scale(size / 100.0, size / 100.0);
    PaintIcon(painter, kind);
    painter.end();
    return icon;
}

} // namespace kestrum::art
