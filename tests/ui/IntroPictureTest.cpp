#include "ui/IntroDrawing.h"
#include "ui/IntroPicture.h"

#include <QImage>

#include <gtest/gtest.h>

namespace
{
// The wizard shows the picture the build drew: it must be the one the
// drawing code draws now, pixel for pixel, or the first page would show an
// old picture.
TEST(IntroPictureTest, TheCarriedPictureIsTheDrawnOne)
{
    const QImage drawn = DrawIntroPicture();
    ASSERT_EQ(drawn.size(), QSize(421, 273));
    const QImage carried = LoadIntroPicture().toImage().convertToFormat(drawn.format());
    EXPECT_EQ(carried.size(), drawn.size());
    EXPECT_TRUE(carried == drawn) << "the carried picture differs from the drawing";
}
} // namespace
