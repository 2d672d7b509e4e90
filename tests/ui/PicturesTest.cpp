// The program's own pictures: each is compiled in, has its drawing size, draws what it is meant
// to show, and stays crisp at 16 pixels and at twice that on a HiDPI screen.
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <functional>

namespace {

QImage Render(const QString& name, int size) {
  QSvgRenderer renderer(QStringLiteral(":/pictures/%1.svg").arg(name));
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter);
  return image;
}

bool Opaque(const QImage& image, int x, int y) {
  return image.pixelColor(x, y).alpha() == 255;
}
bool Clear(const QImage& image, int x, int y) {
  return image.pixelColor(x, y).alpha() == 0;
}

int CountPixels(const QImage& image, const std::function<bool(const QColor&)>& wanted) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x)
      count += wanted(image.pixelColor(x, y)) ? 1 : 0;
  }
  return count;
}

bool Yellow(const QColor& c) {
  return c.alpha() == 255 && c.red() > 200 && c.green() > 160 && c.blue() < 120;
}
bool Black(const QColor& c) {
  return c.alpha() == 255 && c.red() < 40 && c.green() < 40 && c.blue() < 40;
}

TEST(PicturesTest, EveryPictureIsCompiledInAtItsDrawingSize) {
  const struct {
    const char* Name;
    int Size;
  } pictures[] = {{"app", 32},   {"select", 16}, {"folders", 16}, {"save", 16},
                  {"start", 16}, {"stop", 16},   {"pause", 16},   {"envelopes", 48}};
  for (const auto& picture : pictures) {
    QSvgRenderer renderer(QStringLiteral(":/pictures/%1.svg").arg(picture.Name));
    ASSERT_TRUE(renderer.isValid()) << picture.Name;
    EXPECT_EQ(renderer.defaultSize(), QSize(picture.Size, picture.Size)) << picture.Name;
    for (int size : {16, 32}) {
      const QImage image = Render(picture.Name, size);
      const int drawn = CountPixels(image, [](const QColor& c) { return c.alpha() > 0; });
      EXPECT_GT(drawn, size * size / 8) << picture.Name << " at " << size;
      EXPECT_LT(drawn, size * size) << picture.Name << " has a transparent background";
    }
  }
}

TEST(PicturesTest, ToolbarPicturesShowWhatTheyAreFor) {
  for (int size : {16, 32}) {
    const int s = size / 16;  // drawing pixels to device pixels
    // The folders are yellow; the floppy disk is not.
    for (const char* folder : {"select", "folders"}) {
      EXPECT_GT(CountPixels(Render(folder, size), Yellow), 20 * s * s) << folder;
    }
    EXPECT_EQ(CountPixels(Render("save", size), Yellow), 0);

    // The triangle points right: tall at its left edge, a point at its right.
    const QImage start = Render("start", size);
    EXPECT_GT(CountPixels(start, Black), 40 * s * s);
    auto columnHeight = [&](int x) {
      int height = 0;
      for (int y = 0; y < size; ++y)
        height += Black(start.pixelColor(x, y)) ? 1 : 0;
      return height;
    };
    EXPECT_GT(columnHeight(5 * s), 3 * columnHeight(12 * s)) << size;

    // The square and the bars lie on the pixel grid: every pixel is either black or clear.
    for (const char* name : {"stop", "pause"}) {
      const QImage image = Render(name, size);
      const int black = CountPixels(image, Black);
      const int clear = CountPixels(image, [](const QColor& c) { return c.alpha() == 0; });
      EXPECT_EQ(black + clear, size * size) << name << " at " << size;
    }
    const QImage stop = Render("stop", size);
    EXPECT_EQ(CountPixels(stop, Black), 100 * s * s);
    const QImage pause = Render("pause", size);
    EXPECT_TRUE(Opaque(pause, 4 * s, 8 * s) && Opaque(pause, 11 * s, 8 * s));
    EXPECT_TRUE(Clear(pause, 8 * s, 8 * s)) << "a gap between the two bars";
  }
}

TEST(PicturesTest, IconsGiveSharpPixmapsAtTwiceTheSizeOnHiDpiScreens) {
  for (const char* name : {"app", "select", "folders", "save", "start", "stop", "pause"}) {
    const QIcon icon(QStringLiteral(":/pictures/%1.svg").arg(name));
    const QPixmap normal = icon.pixmap(QSize(16, 16), 1.0);
    const QPixmap doubled = icon.pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(normal.size(), QSize(16, 16)) << name;
    EXPECT_EQ(doubled.size(), QSize(32, 32)) << name;
    EXPECT_EQ(doubled.devicePixelRatio(), 2.0) << name;
  }
}

}  // namespace
