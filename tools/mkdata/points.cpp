#include "points.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "font.h"
#include "resources/layout.h"
#include "rng.h"

namespace mkdata {

namespace {

constexpr double kPi = std::numbers::pi;

int16_t RoundTo16(double v) {
  return static_cast<int16_t>(std::lround(v));
}

struct P3 {
  int16_t x, y, z;
};

// The swaying tunnel: 25 rings of 80 dots, each ring the outline of a
// five-pointed star, eight dots along each of its ten edges. The points of
// the star leave the screen before its inner corners, so the rings soon fall
// out of step; every ring's dots sit a little further along the edges than
// the last one's, so that whatever their depths the dots together trace the
// star's outline at every size, and the tunnel keeps its shape.
void BuildDots(PointData& d) {
  constexpr int kRings = 25, kPoints = 5, kPerEdge = 8;
  static_assert(kRings * 2 * kPoints * kPerEdge == layout::kDotCount);
  constexpr double kOuter = 8600.0, kInner = 0.46 * kOuter;
  // Pixels are taller than wide on the 4:3 screen: x is widened to keep the star's shape.
  constexpr double kAspect = 1.2;
  d.dotDepth.resize(layout::kDotCount);
  d.dotX.resize(layout::kDotCount);
  d.dotY.resize(layout::kDotCount);
  size_t n = 0;
  for (int k = 0; k < kRings; ++k) {
    // Spread over the gap between two dots of an edge, in a scattered order.
    const double along = ((7 * k) % kRings) / static_cast<double>(kRings);
    auto corner = [&](int c, double& x, double& y) {
      const double r = (c % 2 == 0) ? kOuter : kInner;
      const double a = -kPi / 2.0 + kPi * c / kPoints;
      x = r * std::cos(a);
      y = r * std::sin(a);
    };
    for (int e = 0; e < 2 * kPoints; ++e) {
      double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      corner(e, x0, y0);
      corner(e + 1, x1, y1);
      for (int i = 0; i < kPerEdge; ++i, ++n) {
        const double t = (i + along) / kPerEdge;
        // Rings 9 depth units apart, from the respawn depth 300 inwards.
        d.dotDepth[n] = static_cast<int16_t>(300 - 9 * k);
        d.dotX[n] = RoundTo16(kAspect * (x0 + t * (x1 - x0)));
        d.dotY[n] = RoundTo16(y0 + t * (y1 - y0));
      }
    }
  }
}

// Two slow waves: the long one bends the tunnel, the short one makes it
// wriggle. Index i covers depth + phase from -300 to 2300.
void BuildSway(PointData& d) {
  d.sway.resize(layout::kSwayLast - layout::kSwayFirst + 1);
  for (int i = layout::kSwayFirst; i <= layout::kSwayLast; ++i) {
    const double v = 24.0 * std::sin(2.0 * kPi * i / 1100.0) + 9.0 * std::sin(2.0 * kPi * i / 370.0 + 1.0);
    d.sway[static_cast<size_t>(i - layout::kSwayFirst)] = RoundTo16(v);
  }
}

void BuildSinCos(PointData& d) {
  d.sinTable.resize(361);
  d.cosTable.resize(361);
  for (int i = 0; i <= 360; ++i) {
    d.sinTable[static_cast<size_t>(i)] = RoundTo16(256.0 * std::sin(i * kPi / 180.0));
    d.cosTable[static_cast<size_t>(i)] = RoundTo16(256.0 * std::cos(i * kPi / 180.0));
  }
}

P3 MakeP3(double x, double y, double z) {
  return {RoundTo16(x), RoundTo16(y), RoundTo16(z)};
}

// A loose ball of points, thicker towards the middle.
std::vector<P3> CloudShape() {
  Rng rng{0x5EED0002u};
  std::vector<P3> pts;
  while (pts.size() < layout::kPointCount) {
    const int x = RandomIn(rng, -95, 95), y = RandomIn(rng, -95, 95), z = RandomIn(rng, -95, 95);
    const int r2 = x * x + y * y + z * z;
    if (r2 > 95 * 95) continue;
    if (RandomIn(rng, 0, 95 * 95) < r2 / 2) continue;
    pts.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z)});
  }
  return pts;
}

// A globe as bold lines: three meridians (six half circles), the equator and
// two circles of latitude, each circle drawn with points close enough to
// read as a line, so that its spin shows as rings sliding past one another
// rather than as a cloud.
std::vector<P3> SphereShape() {
  constexpr double r = 95.0;
  std::vector<P3> pts;
  auto ring = [&](double lat, int count) {
    for (int i = 0; i < count; ++i) {
      const double lon = 2.0 * kPi * (i + 0.5) / count;
      pts.push_back(
          MakeP3(r * std::cos(lat) * std::cos(lon), r * std::sin(lat), r * std::cos(lat) * std::sin(lon)));
    }
  };
  ring(0.0, 96);
  ring(kPi / 4.0, 64);
  ring(-kPi / 4.0, 64);
  for (int m = 0; m < 3; ++m) {
    const double lon = kPi * m / 3.0;
    for (int i = 0; i < 96; ++i) {
      const double a = 2.0 * kPi * i / 96.0;
      pts.push_back(
          MakeP3(r * std::cos(a) * std::cos(lon), r * std::sin(a), r * std::cos(a) * std::sin(lon)));
    }
  }
  return pts;
}

// The twelve edges of a cube, 42 points each, plus the eight corners.
std::vector<P3> CubeShape() {
  constexpr int h = 56;
  std::vector<P3> pts;
  for (int cx = -1; cx <= 1; cx += 2)
    for (int cy = -1; cy <= 1; cy += 2)
      for (int cz = -1; cz <= 1; cz += 2)
        pts.push_back(
            {static_cast<int16_t>(cx * h), static_cast<int16_t>(cy * h), static_cast<int16_t>(cz * h)});
  for (int axis = 0; axis < 3; ++axis) {
    for (int a = -1; a <= 1; a += 2) {
      for (int b = -1; b <= 1; b += 2) {
        for (int k = 1; k <= 42; ++k) {
          const double t = -h + 2.0 * h * k / 43.0;
          double c[3];
          c[axis] = t;
          c[(axis + 1) % 3] = a * h;
          c[(axis + 2) % 3] = b * h;
          pts.push_back(MakeP3(c[0], c[1], c[2]));
        }
      }
    }
  }
  return pts;
}

// A ring of rings: twelve circles round a fat tube, and four circles round
// the axis (outside, inside, top, bottom) that hold them together, so that
// it reads as a ring from every side and its turning shows.
std::vector<P3> TorusShape() {
  constexpr double big = 66.0, tube = 24.0;
  std::vector<P3> pts;
  auto at = [&](double u, double v) {
    const double rr = big + tube * std::cos(v);
    return MakeP3(rr * std::cos(u), tube * std::sin(v), rr * std::sin(u));
  };
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 24; ++j) pts.push_back(at(2.0 * kPi * i / 12.0, 2.0 * kPi * j / 24.0));
  const double around[4] = {0.0, kPi, kPi / 2.0, -kPi / 2.0};
  const int count[4] = {72, 40, 56, 56};  // about in step with each circle's length
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < count[k]; ++i) pts.push_back(at(2.0 * kPi * (i + 0.5) / count[k], around[k]));
  return pts;
}

// The crew's initial as a solid letter: the outline of a thick "Z" on its
// front and back faces, joined at every corner.
std::vector<P3> LetterZShape() {
  const double vx[10] = {-60, 60, 60, -30, 60, 60, -60, -60, 30, -60};
  const double vy[10] = {-69, -69, -49, 49, 49, 69, 69, 49, -49, -49};
  constexpr double depth = 14;
  double perimeter = 0;
  double len[10];
  for (int i = 0; i < 10; ++i) {
    const int j = (i + 1) % 10;
    len[i] = std::hypot(vx[j] - vx[i], vy[j] - vy[i]);
    perimeter += len[i];
  }
  std::vector<P3> pts;
  constexpr int kFace = 224;
  for (int face = 0; face < 2; ++face) {
    const double z = face == 0 ? -depth : depth;
    for (int k = 0; k < kFace; ++k) {
      double s = perimeter * (k + 0.25 * face) / kFace;
      int e = 0;
      while (s > len[e]) s -= len[e++];
      const int j = (e + 1) % 10;
      const double t = s / len[e];
      pts.push_back(MakeP3(vx[e] + t * (vx[j] - vx[e]), vy[e] + t * (vy[j] - vy[e]), z));
    }
  }
  // Six points along each of the ten edges that join the faces, and four
  // more at the ends of the diagonal.
  for (int i = 0; i < 10; ++i)
    for (int k = 1; k <= 6; ++k) pts.push_back(MakeP3(vx[i], vy[i], -depth + 2.0 * depth * k / 7.0));
  const int extra[4] = {2, 3, 7, 8};
  for (int i : extra) pts.push_back(MakeP3(vx[i], vy[i], 0.5));
  return pts;
}

// Points are matched across shapes by their order: sorting every shape bottom
// to top, and round the vertical axis within a band, keeps each point's walk
// from one shape to the next short.
void OrderForMorph(std::vector<P3>& pts) {
  std::stable_sort(pts.begin(), pts.end(), [](const P3& a, const P3& b) {
    const int ba = (a.y + 128) / 12, bb = (b.y + 128) / 12;
    if (ba != bb) return ba < bb;
    return std::atan2(a.z, a.x) < std::atan2(b.z, b.x);
  });
}

void Store(const std::vector<P3>& pts, std::vector<int16_t>& xs, std::vector<int16_t>& ys,
           std::vector<int16_t>& zs) {
  if (pts.size() != static_cast<size_t>(layout::kPointCount)) throw std::logic_error("shape point count");
  xs.clear();
  ys.clear();
  zs.clear();
  for (const P3& p : pts) {
    xs.push_back(p.x);
    ys.push_back(p.y);
    zs.push_back(p.z);
  }
}

void Put(std::vector<uint8_t>& out, int16_t v) {
  const auto u = static_cast<uint16_t>(v);
  out.push_back(static_cast<uint8_t>(u & 0xFF));
  out.push_back(static_cast<uint8_t>(u >> 8));
}

}  // namespace

PointData BuildPointData() {
  PointData d;
  BuildDots(d);
  BuildSway(d);
  BuildSinCos(d);
  std::vector<P3> shapes[5] = {CloudShape(), LetterZShape(), SphereShape(), CubeShape(), TorusShape()};
  for (auto& s : shapes) OrderForMorph(s);
  Store(shapes[0], d.startX, d.startY, d.startZ);
  for (int s = 0; s < kShapeCount; ++s) Store(shapes[s + 1], d.shapeX[s], d.shapeY[s], d.shapeZ[s]);
  return d;
}

std::vector<uint8_t> SerialisePointData(const PointData& d) {
  std::vector<uint8_t> out;
  out.reserve(layout::kPointDataEnd);
  for (int i = 0; i < layout::kDotCount; ++i) {
    Put(out, d.dotDepth[static_cast<size_t>(i)]);
    Put(out, d.dotX[static_cast<size_t>(i)]);
    Put(out, d.dotY[static_cast<size_t>(i)]);
  }
  for (int16_t v : d.sway) Put(out, v);
  for (int i = 0; i <= 360; ++i) {
    Put(out, d.sinTable[static_cast<size_t>(i)]);
    Put(out, d.cosTable[static_cast<size_t>(i)]);
  }
  for (int i = 0; i < layout::kPointCount; ++i) {
    const auto k = static_cast<size_t>(i);
    Put(out, d.startX[k]);
    Put(out, d.startY[k]);
    Put(out, d.startZ[k]);
    Put(out, d.shapeX[0][k]);
    Put(out, d.shapeY[0][k]);
    Put(out, d.shapeZ[0][k]);
  }
  for (int s = 1; s < kShapeCount; ++s) {
    for (int i = 0; i < layout::kPointCount; ++i) {
      const auto k = static_cast<size_t>(i);
      Put(out, d.shapeX[s][k]);
      Put(out, d.shapeY[s][k]);
      Put(out, d.shapeZ[s][k]);
    }
  }
  // The loader reads one triple more and puts it into point 512 of shape 4;
  // repeating that point keeps the two reads in agreement.
  const size_t last = layout::kPointCount - 1;
  Put(out, d.shapeX[3][last]);
  Put(out, d.shapeY[3][last]);
  Put(out, d.shapeZ[3][last]);
  if (out.size() != static_cast<size_t>(layout::kPointDataEnd)) throw std::logic_error("point data size");
  return out;
}

}  // namespace mkdata
