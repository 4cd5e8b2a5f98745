// Build step: draws the images of the visual components from the vector
// shapes below and writes them as named blocks (PNG data) into the resource
// file "MusicManagment.cf".
//
//   melvox-makeresources <output file>
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "toolsapi/exeaffix.h"

namespace {

using TDraw = std::function<void(QPainter&)>;

// Shapes are drawn on a 24 × 24 grid; smaller images are scaled.
constexpr double kGrid = 24.0;

// The palette shared by the shapes; outlines and shades come from darker()/lighter() of these
// colors.
const QColor kInk(0x2e, 0x34, 0x40);
const QColor kBlue(0x2a, 0x6f, 0xc9);
const QColor kGreen(0x2e, 0x9e, 0x4f);
const QColor kRed(0xc8, 0x3a, 0x32);
const QColor kAmber(0xe0, 0x9a, 0x1e);
const QColor kPaper(0xfa, 0xfa, 0xf7);
const QColor kSilver(0xc9, 0xd0, 0xd8);

// A closed filled outline through the given grid points, in order.
QPainterPath Polygon(std::initializer_list<QPointF> points) {
  QPainterPath p;
  p.addPolygon(QPolygonF(QList<QPointF>(points)));
  p.closeSubpath();
  return p;
}

// An invalid (default) line color draws no outline. The 1.2 pen width is in grid units, so it
// scales with the image like the shapes.
void Fill(QPainter& p, const QPainterPath& path, const QColor& fill, const QColor& line = QColor()) {
  p.setPen(line.isValid() ? QPen(line, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin) : QPen(Qt::NoPen));
  p.setBrush(fill);
  p.drawPath(path);
}

// A rectangle at grid position (x, y) with corner radius r on both axes.
QPainterPath Rounded(double x, double y, double w, double h, double r) {
  QPainterPath p;
  p.addRoundedRect(QRectF(x, y, w, h), r, r);
  return p;
}

// The outline is the fill color darkened, so the triangle keeps an edge on any background.
void PlayShape(QPainter& p, const QColor& c) { Fill(p, Polygon({{7, 4}, {20, 12}, {7, 20}}), c, c.darker(130)); }
void PauseShape(QPainter& p) {
  Fill(p, Rounded(6, 4, 4.5, 16, 1), kInk);
  Fill(p, Rounded(13.5, 4, 4.5, 16, 1), kInk);
}
void StopShape(QPainter& p) { Fill(p, Rounded(5, 5, 14, 14, 1.5), kRed, kRed.darker(130)); }
void PrevShape(QPainter& p) {
  Fill(p, Rounded(4, 5, 3, 14, 0.8), kInk);
  Fill(p, Polygon({{19, 5}, {8, 12}, {19, 19}}), kInk);
}
void NextShape(QPainter& p) {
  Fill(p, Rounded(17, 5, 3, 14, 0.8), kInk);
  Fill(p, Polygon({{5, 5}, {16, 12}, {5, 19}}), kInk);
}
// Two triangles meeting at x = 12, pointing right when forward and left otherwise.
void SeekShape(QPainter& p, bool forward) {
  if (forward) {
    Fill(p, Polygon({{3, 6}, {12, 12}, {3, 18}}), kBlue);
    Fill(p, Polygon({{12, 6}, {21, 12}, {12, 18}}), kBlue);
  } else {
    Fill(p, Polygon({{21, 6}, {12, 12}, {21, 18}}), kBlue);
    Fill(p, Polygon({{12, 6}, {3, 12}, {12, 18}}), kBlue);
  }
}
// A note of scale s with its top-left at (x, y). Stem, flag and head are united into one path, so
// their overlaps are filled once without inner edges.
void Note(QPainter& p, double x, double y, double s, const QColor& c) {
  QPainterPath stem;
  stem.addRect(QRectF(x + 4.2 * s, y, 1.4 * s, 9 * s));
  QPainterPath flag = Polygon({{x + 4.2 * s, y}, {x + 9 * s, y + 2 * s}, {x + 9 * s, y + 4 * s}, {x + 5.6 * s, y + 2.6 * s}});
  QPainterPath head;
  head.addEllipse(QRectF(x, y + 7 * s, 5.6 * s, 4.2 * s));
  Fill(p, stem.united(flag).united(head), c);
}
void Document(QPainter& p) {
  Fill(p, Polygon({{5, 2}, {15, 2}, {20, 7}, {20, 22}, {5, 22}}), kPaper, kInk);
  Fill(p, Polygon({{15, 2}, {15, 7}, {20, 7}}), kSilver, kInk);
}
// The gradient centre is moved up-left by r/3 for a highlight. The hole of radius 0.22 r is
// subtracted, so the centre stays transparent; for r = 10 it has radius 2.2.
void Disc(QPainter& p, double cx, double cy, double r) {
  QRadialGradient g(QPointF(cx - r / 3, cy - r / 3), r * 1.6);
  g.setColorAt(0, QColor(0xf4, 0xf6, 0xfa));
  g.setColorAt(0.5, QColor(0xb8, 0xc8, 0xe8));
  g.setColorAt(1, QColor(0xd8, 0xb8, 0xe0));
  QPainterPath disc;
  disc.addEllipse(QPointF(cx, cy), r, r);
  QPainterPath hole;
  hole.addEllipse(QPointF(cx, cy), r * 0.22, r * 0.22);
  p.setPen(QPen(kInk, 1.0));
  p.setBrush(g);
  p.drawPath(disc.subtracted(hole));
}
void Folder(QPainter& p) {
  Fill(p, Polygon({{2, 6}, {9, 6}, {11, 8}, {22, 8}, {22, 20}, {2, 20}}), kAmber, kAmber.darker(140));
  Fill(p, Polygon({{2, 10}, {22, 10}, {22, 20}, {2, 20}}), kAmber.lighter(120), kAmber.darker(140));
}
void Floppy(QPainter& p) {
  Fill(p, Rounded(3, 3, 18, 18, 2), kBlue, kBlue.darker(140));
  Fill(p, Rounded(7, 3, 10, 6, 0.5), kPaper);
  Fill(p, Rounded(6, 13, 12, 8, 0.5), kPaper);
}
void Pencil(QPainter& p) {
  Fill(p, Polygon({{13, 21}, {14, 17}, {21, 10}, {24, 13}, {17, 20}}), kAmber, kInk);
}
// The plus and minus badges sit in the lower right (x about 13 to 23), so they overlay a Document
// drawn first.
void Plus(QPainter& p, const QColor& c) {
  Fill(p, Rounded(14, 17, 9, 3, 0.8), c);
  Fill(p, Rounded(17, 14, 3, 9, 0.8), c);
}
void Minus(QPainter& p, const QColor& c) { Fill(p, Rounded(13, 16, 10, 3.5, 1), c); }
// Two outlined links overlapping between x = 10 and 14; NoBrush keeps their insides open.
void Chain(QPainter& p) {
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kInk, 2.2));
  p.drawRoundedRect(QRectF(3, 9, 11, 6), 3, 3);
  p.drawRoundedRect(QRectF(10, 9, 11, 6), 3, 3);
}
// Ten points alternating outer radius 10 and inner radius 4.2, starting at the top and stepping
// 36°. Point 0 is (12, 2.5); point 1 is at -54°, about (14.47, 9.10).
void Star(QPainter& p) {
  QPolygonF star;
  for (int i = 0; i < 10; ++i) {
    const double r = (i % 2 == 0) ? 10 : 4.2;
    const double a = -M_PI / 2 + i * M_PI / 5;
    star << QPointF(12 + r * std::cos(a), 12.5 + r * std::sin(a));
  }
  QPainterPath path;
  path.addPolygon(star);
  path.closeSubpath();
  Fill(p, path, QColor(0xf2, 0xc2, 0x1b), kAmber.darker(140));
}
// Drawn in the same lower-right corner as the badges, to overlay Document.
void Cross(QPainter& p) {
  p.setPen(QPen(kRed, 2.8, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(14, 14), QPointF(21, 21));
  p.drawLine(QPointF(21, 14), QPointF(14, 21));
}
void Drive(QPainter& p) {
  Fill(p, Rounded(2, 12, 20, 9, 2), kSilver, kInk);
  Fill(p, Rounded(15, 15, 4, 2.5, 1), kGreen);
}

// The painter is scaled by size / 24, so the shapes need no per-size code. At size 16 the factor
// is 2/3, and grid point (12, 12) lands on pixel (8, 8). The image starts transparent, and the
// result is returned as PNG bytes.
QByteArray Render(const TDraw& draw, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / kGrid, size / kGrid);
  draw(p);
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

// Exit codes: 2 for a wrong call, 1 when writing fails, 0 on success.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Aufruf: %s <Ausgabedatei>\n", argv[0]);
    return 2;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // setenv with overwrite 0 chooses the offscreen platform only when none is set, so the step runs
  // without a display. It must precede creating the application, which reads the setting.
  QGuiApplication app(argc, argv);

  // Song kinds of the song list (16 × 16).
  const std::vector<std::pair<std::string, TDraw>> small = {
      {"IconMP3.bmp", [](QPainter& p) { Document(p); Note(p, 7.5, 8, 1.1, kBlue); }},
      {"IconCD.bmp", [](QPainter& p) { Disc(p, 12, 12, 10); }},
      {"IconCache.bmp", [](QPainter& p) { Disc(p, 10, 9, 8); Drive(p); }},
      {"IconActCD.bmp", [](QPainter& p) { Disc(p, 12, 12, 10); p.scale(0.55, 0.55); p.translate(16, 16); PlayShape(p, kGreen); }},
  };
  // Player buttons (24 × 24).
  const std::vector<std::pair<std::string, TDraw>> buttons = {
      {"Play.bmp", [](QPainter& p) { PlayShape(p, kGreen); }},
      {"Pause.bmp", [](QPainter& p) { PauseShape(p); }},
      {"Stop.bmp", [](QPainter& p) { StopShape(p); }},
      {"Prev.bmp", [](QPainter& p) { PrevShape(p); }},
      {"Next.bmp", [](QPainter& p) { NextShape(p); }},
  };
  // Menu images by image index (24 × 24).
  const std::vector<std::pair<int, TDraw>> menu = {
      {60, [](QPainter& p) { Document(p); Plus(p, kGreen); }},
      {61, [](QPainter& p) { Folder(p); }},
      {62, [](QPainter& p) { Floppy(p); }},
      {63, [](QPainter& p) { Floppy(p); Pencil(p); }},
      {64, [](QPainter& p) { Chain(p); }},
      {65, [](QPainter& p) { Document(p); Minus(p, kRed); }},
      {66, [](QPainter& p) { Star(p); }},
      {67, [](QPainter& p) { Document(p); Cross(p); }},
      {69, [](QPainter& p) { PlayShape(p, kGreen); }},
      {70, [](QPainter& p) { PauseShape(p); }},
      {71, [](QPainter& p) { StopShape(p); }},
      {72, [](QPainter& p) { PrevShape(p); }},
      {73, [](QPainter& p) { NextShape(p); }},
      {74, [](QPainter& p) { SeekShape(p, false); }},
      {75, [](QPainter& p) { SeekShape(p, true); }},
      {76, [](QPainter& p) { Star(p); }},
  };

  // Name and raw PNG bytes for each image, written in this order: song kinds, player buttons, menu
  // images.
  std::vector<std::pair<std::string, std::string>> blocks;
  auto add = [&](const std::string& name, const TDraw& draw, int size) {
    const QByteArray png = Render(draw, size);
    blocks.emplace_back(name, std::string(png.constData(), static_cast<std::size_t>(png.size())));
  };
  for (const auto& [name, draw] : small) add(name, draw, 16);
  for (const auto& [name, draw] : buttons) add(name, draw, 24);
  for (const auto& [index, draw] : menu) {
    char name[32];
    // The index is zero-padded to three digits: 60 gives "Menu060.bmp". The suffix is only part of
    // the name; the data is PNG.
    std::snprintf(name, sizeof name, "Menu%03d.bmp", index);
    add(name, draw, 24);
  }
  try {
    // Write failures arrive as exceptions and are reported on stderr.
    TExeAffix::WriteAffixes(argv[1], blocks);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
