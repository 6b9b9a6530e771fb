#include "ui/DialogUnits.h"

#include <QFont>
#include <QFontMetrics>

#include <cstdint>

namespace
{
// a * b / c rounded half away from zero, without intermediate overflow.
int MulDiv(int a, int b, int c)
{
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    const std::int64_t half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}
} // namespace

QSize DialogBaseUnits(const QFont& font)
{
    // The mean advance of the 52 letters, rounded: a font's own "average
    // character width" leans on digits and blanks and comes out too narrow.
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return QSize((letters / 26 + 1) / 2, metrics.height());
}

QRect MapDialogRect(const QFont& font, const QRect& dialogUnits)
{
    const QSize base = DialogBaseUnits(font);
    const int left = MulDiv(dialogUnits.x(), base.width(), 4);
    const int right = MulDiv(dialogUnits.x() + dialogUnits.width(), base.width(), 4);
    const int top = MulDiv(dialogUnits.y(), base.height(), 8);
    const int bottom = MulDiv(dialogUnits.y() + dialogUnits.height(), base.height(), 8);
    return QRect(left, top, right - left, bottom - top);
}

QSize MapDialogSize(const QFont& font, const QSize& dialogUnits)
{
    return MapDialogRect(font, QRect(QPoint(0, 0), dialogUnits)).size();
}
