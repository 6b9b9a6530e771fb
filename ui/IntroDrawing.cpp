/*
 * Paints the first page's welcome picture onto a fixed-size RGB32 image. The picture is a vertical
 * gradient, faint diagonal lines, a bold title, then the adapter case in slight perspective with
 * lamps, labels and two ports. DrawIntroPicture owns the painter and passes it to DrawAdapter,
 * which calls DrawGpibPort and DrawLanPort. Each helper sets its own pen and brush first, because
 * painter state carries over from the previous call. Every coordinate is an absolute pixel within
 * the 421 x 273 canvas.
 */
#include "ui/IntroDrawing.h"

#include <QImage>

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace
{
constexpr int kWidth = 421;
constexpr int kHeight = 273;

// The GPIB port: a trapezoid shell with two rows of pins.
void DrawGpibPort(QPainter& p, const QRectF& shell)
{
    QPainterPath outline;
    // The bottom corners are pulled in by a quarter of the height, so the shell narrows downwards;
    // for the 30 px shell the inset is 7.5 px.
    const qreal slant = shell.height() * 0.25;
    outline.moveTo(shell.left(), shell.top());
    outline.lineTo(shell.right(), shell.top());
    outline.lineTo(shell.right() - slant, shell.bottom());
    outline.lineTo(shell.left() + slant, shell.bottom());
    outline.closeSubpath();
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(QColor(190, 190, 195));
    p.drawPath(outline);

    // For the 96 x 30 shell, the dark insert is inset 6.75 px at each side and 6.6 px top and
    // bottom, about 82.5 x 16.8 px.
    const QRectF insert = shell.adjusted(slant * 0.9, shell.height() * 0.22, -slant * 0.9, -shell.height() * 0.22);
    p.setBrush(QColor(45, 45, 50));
    p.drawRoundedRect(insert, 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(215, 180, 90));
    const int pins = 12;
    // Dividing by 13 leaves 12 pins with a full gap at either end. The -1.5 centres each 3 px pin
    // on its slot.
    const qreal pitch = insert.width() / (pins + 1);
    for (int i = 1; i <= pins; ++i)
    {
        const qreal x = insert.left() + i * pitch - 1.5;
        // One row in the upper half and one in the lower, each half-height less 3; with a 16.8 px
        // insert that is 5.4 px.
        p.drawRect(QRectF(x, insert.top() + 2, 3, insert.height() / 2 - 3));
        p.drawRect(QRectF(x, insert.center().y() + 1, 3, insert.height() / 2 - 3));
    }
}

// The network port, with its two lamps.
void DrawLanPort(QPainter& p, const QRectF& body)
{
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(body);
    QPainterPath jack;
    // For the 40 x 32 body the hole is 30 x 23: inset 5 px on three sides and 4 px at the bottom.
    const QRectF hole = body.adjusted(5, 5, -5, -4);
    // Traces a full-width upper part and a 14 px wide tab hanging 7 px below it.
    jack.moveTo(hole.left(), hole.top());
    jack.lineTo(hole.right(), hole.top());
    jack.lineTo(hole.right(), hole.bottom() - 7);
    jack.lineTo(hole.center().x() + 7, hole.bottom() - 7);
    jack.lineTo(hole.center().x() + 7, hole.bottom());
    jack.lineTo(hole.center().x() - 7, hole.bottom());
    jack.lineTo(hole.center().x() - 7, hole.bottom() - 7);
    jack.lineTo(hole.left(), hole.bottom() - 7);
    jack.closeSubpath();
    p.setBrush(QColor(30, 30, 30));
    p.drawPath(jack);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 220, 90));
    p.drawRect(QRectF(body.left() + 2, body.top() + 1, 6, 3));
    p.setBrush(QColor(240, 190, 40));
    p.drawRect(QRectF(body.right() - 8, body.top() + 1, 6, 3));
}

void DrawAdapter(QPainter& p)
{
    // Shadow, then the case seen slightly from above: top face and front.
    p.setPen(Qt::NoPen);
    // Drawn first, so the case covers its upper part; alpha 45 keeps the shadow faint.
    p.setBrush(QColor(0, 0, 0, 45));
    p.drawEllipse(QRectF(70, 196, 290, 22));

    QPainterPath top;
    // The back edge (88 to 338) is narrower than the front edge (64 to 362), which gives the
    // impression of looking down on the top face.
    top.moveTo(88, 112);
    top.lineTo(338, 112);
    top.lineTo(362, 132);
    top.lineTo(64, 132);
    top.closeSubpath();
    QLinearGradient topShade(0, 112, 0, 132);
    topShade.setColorAt(0, QColor(120, 128, 140));
    topShade.setColorAt(1, QColor(88, 96, 108));
    p.setPen(QPen(QColor(40, 44, 52), 1.5));
    p.setBrush(topShade);
    p.drawPath(top);

    // 298 wide from x 64, so the front ends at 362 and meets the top face's lower edge exactly.
    const QRectF front(64, 132, 298, 74);
    QLinearGradient frontShade(0, front.top(), 0, front.bottom());
    frontShade.setColorAt(0, QColor(72, 80, 92));
    frontShade.setColorAt(1, QColor(42, 47, 56));
    p.setBrush(frontShade);
    p.drawRoundedRect(front, 4, 4);

    // Front panel: power and status lamps, the two ports.
    p.setPen(QColor(200, 205, 215));
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(9);
    p.setFont(small);
    const char* lamps[] = {"PWR", "RDY", "LAN", "GPIB"};
    const QColor colours[] = {QColor(80, 230, 80), QColor(80, 230, 80), QColor(250, 190, 40), QColor(80, 230, 80)};
    for (int i = 0; i < 4; ++i)
    {
        // Lamps are 26 px apart. Each 24 px label box spans x-4 to x+20, so its centre x+8 matches
        // the centre of the 8 px lamp at x+4.
        const qreal x = 80 + i * 26;
        p.setPen(Qt::NoPen);
        p.setBrush(colours[i]);
        p.drawEllipse(QRectF(x + 4, 150, 8, 8));
        p.setPen(QColor(200, 205, 215));
        p.drawText(QRectF(x - 4, 162, 24, 12), Qt::AlignCenter, QString::fromLatin1(lamps[i]));
    }
    DrawGpibPort(p, QRectF(196, 146, 96, 30));
    DrawLanPort(p, QRectF(306, 146, 40, 32));

    p.setPen(QColor(160, 168, 180));
    p.drawText(QRectF(196, 182, 96, 12), Qt::AlignCenter, QStringLiteral("IEEE-488"));
    p.drawText(QRectF(300, 182, 52, 12), Qt::AlignCenter, QStringLiteral("10/100"));
    // Copies the small font's family, then enlarges it to 11 px and makes it bold.
    QFont badge = small;
    badge.setPixelSize(11);
    badge.setBold(true);
    p.setFont(badge);
    p.setPen(QColor(235, 238, 245));
    p.drawText(QRectF(78, 184, 100, 14), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("RQ880"));
}
} // namespace

QImage DrawIntroPicture()
{
    // RGB32 has no alpha; the gradient fill below covers every pixel, so nothing uninitialised
    // shows.
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);

    // The top two thirds darken towards the top, and the last stretch pales towards the bottom
    // edge.
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0, QColor(18, 52, 110));
    sky.setColorAt(0.62, QColor(70, 120, 190));
    sky.setColorAt(1, QColor(226, 234, 244));
    p.fillRect(picture.rect(), sky);

    // A few faint network lines behind the device.
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    for (int i = 0; i < 6; ++i)
        p.drawLine(QPointF(0, 96 + i * 12), QPointF(kWidth, 60 + i * 20));

    QFont name(QStringLiteral("DejaVu Sans"));
    name.setPixelSize(24);
    name.setBold(true);
    p.setFont(name);
    p.setPen(QColor(255, 255, 255));
    p.drawText(QRectF(0, 18, kWidth, 34), Qt::AlignCenter, QStringLiteral("RQ880 GPIB-LAN Adapter"));

    DrawAdapter(p);
    // Ends painting before the image leaves the function, so no painter is still active on it.
    p.end();
    return picture;
}
