#include "intro.h"

#include <algorithm>
#include <cmath>

#include "font.h"
#include "glyphs.h"
#include "pcx.h"
#include "quantise.h"
#include "rng.h"

namespace mkdata {

namespace {

struct V3 {
  double x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator-(V3 a, V3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator*(V3 a, double s) {
  return {a.x * s, a.y * s, a.z * s};
}
V3 Mul(V3 a, V3 b) {
  return {a.x * b.x, a.y * b.y, a.z * b.z};
}
double Dot(V3 a, V3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 Norm(V3 a) {
  return a * (1.0 / std::sqrt(Dot(a, a)));
}
V3 Mix(V3 a, V3 b, double t) {
  return a * (1.0 - t) + b * t;
}

struct Sphere {
  V3 centre;
  double radius;
  V3 tint;         // colour of the mirror
  double mirror;   // share of reflected light
  double diffuse;  // share of its own colour in the light
};

constexpr int kSpheres = 3;
// The gold one takes more of its own colour in the light: a pure mirror of
// the dark sky reads as bronze.
const Sphere kScene[kSpheres] = {
    {{0.0, 1.25, 4.2}, 1.25, {0.95, 0.95, 1.0}, 0.86, 0.12},
    {{-2.7, 0.75, 3.0}, 0.75, {1.0, 0.80, 0.38}, 0.74, 0.55},
    {{2.6, 0.8, 3.3}, 0.8, {0.55, 0.75, 1.0}, 0.75, 0.12},
};
const V3 kLight = Norm({-0.5, 0.75, -0.45});

// What the mirrors see overhead: a brighter sky than the eye's, so the
// spheres read as chrome rather than as dark glass.
V3 MirrorSkyColour(V3 dir) {
  const double h = std::max(0.0, dir.y);
  const V3 glow{1.0, 0.6, 0.3}, violet{0.62, 0.36, 0.75}, blue{0.30, 0.36, 0.85};
  if (h < 0.1) return Mix(glow, violet, h / 0.1);
  if (h < 0.6) return Mix(violet, blue, (h - 0.1) / 0.5);
  return blue;
}

V3 SkyColour(V3 dir) {
  // Dark blue-black overhead, violet, then an orange glow at the horizon.
  const double h = std::max(0.0, dir.y);
  const V3 glow{1.0, 0.55, 0.25}, violet{0.42, 0.14, 0.45}, night{0.02, 0.02, 0.10};
  if (h < 0.08) return Mix(glow, violet, h / 0.08);
  if (h < 0.35) return Mix(violet, night, (h - 0.08) / 0.27);
  return night;
}

bool HitSphere(const Sphere& s, V3 o, V3 d, double& t) {
  const V3 oc = o - s.centre;
  const double b = Dot(oc, d);
  const double c = Dot(oc, oc) - s.radius * s.radius;
  const double disc = b * b - c;
  if (disc < 0) return false;
  const double root = std::sqrt(disc);
  t = -b - root;
  if (t < 1e-4) t = -b + root;
  return t > 1e-4;
}

bool InShadow(V3 p) {
  for (const Sphere& s : kScene) {
    double t = 0;
    if (HitSphere(s, p, kLight, t)) return true;
  }
  return false;
}

// How much of the sky a point of the floor loses to the spheres above it
// (the solid angle each covers, weighted towards the zenith): a soft dark
// patch where every sphere touches the floor.
double ContactShade(V3 p) {
  double shade = 0;
  for (const Sphere& s : kScene) {
    const V3 to = s.centre - p;
    const double d2 = Dot(to, to);
    // Raised to 0.7 to spread the patch a little wider than the solid angle alone.
    shade += std::pow(s.radius * s.radius / d2, 0.7) * (to.y / std::sqrt(d2));
  }
  return std::min(0.8, 0.9 * shade);
}

// Mean of the square wave that is +1 on [2k, 2k+1) and -1 elsewhere, over
// [x - w/2, x + w/2]: its integral is a triangle wave.
double BoxFilteredWave(double x, double w) {
  auto tri = [](double v) { return std::abs(v / 2.0 - std::floor(v / 2.0) - 0.5); };
  return 2.0 * (tri(x - 0.5 * w) - tri(x + 0.5 * w)) / w;
}

// spread: the angle between neighbouring samples of the picture, so that the
// floor can average its squares over what one sample covers.
V3 Trace(V3 o, V3 d, int depth, double spread) {
  double best = 1e30;
  int hit = -1;
  for (int i = 0; i < kSpheres; ++i) {
    double t = 0;
    if (HitSphere(kScene[i], o, d, t) && t < best) {
      best = t;
      hit = i;
    }
  }
  double tFloor = 1e30;
  if (d.y < -1e-6) tFloor = -o.y / d.y;
  if (hit < 0 && tFloor >= 1e30) return depth == 0 ? SkyColour(d) : MirrorSkyColour(d);
  if (hit >= 0 && best < tFloor) {
    const Sphere& s = kScene[hit];
    const V3 p = o + d * best;
    const V3 n = Norm(p - s.centre);
    const V3 r = d - n * (2.0 * Dot(d, n));
    const V3 reflected = depth < 3 ? Trace(p, r, depth + 1, spread) : MirrorSkyColour(r);
    const double diffuse = std::max(0.0, Dot(n, kLight));
    V3 c = Mul(reflected, s.tint) * s.mirror + s.tint * (s.diffuse * diffuse + 0.25 * s.diffuse);
    const double glint = std::max(0.0, Dot(r, kLight));
    double sp = glint * glint;
    sp *= sp;
    sp *= sp;
    sp *= sp;  // the 16th power
    return c + V3{1, 1, 1} * (0.9 * sp);
  }
  // The checkered floor, fading into the glow far away.
  const V3 p = o + d * tFloor;
  // Squares averaged over the sample's footprint (stretched along the view
  // where the ray grazes the floor), so the far squares blend instead of
  // beating against the pixel grid.
  const double wx = std::max(1e-6, 0.9 * spread * tFloor);
  const double wz = std::max(1e-6, 0.9 * spread * tFloor / std::max(0.02, -d.y));
  const double light = 0.5 + 0.5 * BoxFilteredWave(p.x * 0.9, wx) * BoxFilteredWave(p.z * 0.9, wz);
  V3 base = Mix(V3{0.10, 0.06, 0.32}, V3{0.80, 0.78, 0.86}, light);
  const double lit = InShadow(p) ? 0.35 : 1.0;
  base = base * ((0.45 + 0.55 * lit) * (1.0 - ContactShade(p)));
  const V3 r{d.x, -d.y, d.z};
  const V3 reflected = depth < 3 ? Trace(p, r, depth + 1, spread) : SkyColour(r);
  // The reflection fades in the contact patch too: the sphere's own shadowed underside.
  V3 c = base * 0.72 + reflected * (0.28 * (1.0 - 0.6 * ContactShade(p)));
  const double fog = std::min(1.0, tFloor / 38.0);
  return Mix(c, SkyColour({0, 0, 1}), fog * fog);
}

constexpr int kW = 320, kH = 200;

// The logo: "ZELTRAX ][" in chrome letters with a dark rim and a drop shadow.
constexpr const char* kLogo = "ZELTRAX ][";
constexpr double kLogoTop = 12.0;
constexpr double kLogoScaleX = 5.8;
constexpr double kLogoScaleY = 7.0;
constexpr double kLogoHalf = 3.8;

// Letters advance 32 pixels; the space is narrow and the brackets close up.
double LogoAdvance(char c) {
  return c == ' ' ? 14.0 : (c == ']' ? 26.0 : 32.0);
}

FontFrame LogoFrame(int k) {
  double width = 0;
  for (int i = 0; kLogo[i] != 0; ++i) width += LogoAdvance(kLogo[i]);
  width -= 32.0 - 4.0 * kLogoScaleX;  // the last letter ends at its strokes
  double x = (kW - width) / 2.0;
  for (int i = 0; i < k; ++i) x += LogoAdvance(kLogo[i]);
  return {x, kLogoTop, kLogoScaleX, kLogoScaleY};
}

// Distance from a pixel centre to the logo strokes, and the direction from
// the nearest stroke point (for the bevel light).
double LogoDistance(double x, double y, double& nx, double& ny) {
  double best = 1e9;
  nx = 0;
  ny = 0;
  for (int k = 0; kLogo[k] != 0; ++k) {
    const FontFrame f = LogoFrame(k);
    if (x < f.x0 - 8 || x > f.x0 + 4 * f.scaleX + 8) continue;
    const double d = StrokeDistance(kLogo[k], x, y, f);
    if (d < best) {
      best = d;
      const double e = 0.35;
      nx = StrokeDistance(kLogo[k], x + e, y, f) - StrokeDistance(kLogo[k], x - e, y, f);
      ny = StrokeDistance(kLogo[k], x, y + e, f) - StrokeDistance(kLogo[k], x, y - e, f);
    }
  }
  return best;
}

V3 Chrome(double t) {
  // Sky above the horizon line of the metal, earth below it.
  if (t < 0.5) return Mix({0.30, 0.42, 0.95}, {0.95, 0.97, 1.0}, t / 0.5);
  if (t < 0.56) return Mix({0.22, 0.10, 0.05}, {0.45, 0.22, 0.08}, (t - 0.5) / 0.06);
  return Mix({0.55, 0.28, 0.10}, {1.0, 0.85, 0.55}, (t - 0.56) / 0.44);
}

void DrawLogo(std::vector<V3>& img) {
  for (int y = 0; y < 70; ++y) {
    for (int x = 0; x < kW; ++x) {
      V3& px = img[static_cast<size_t>(y * kW + x)];
      double nx = 0, ny = 0;
      // Drop shadow first, then the letter over it.
      const double ds = LogoDistance(x + 0.5 - 4, y + 0.5 - 4, nx, ny);
      if (ds < kLogoHalf + 1.2) px = px * 0.25;
      const double d = LogoDistance(x + 0.5, y + 0.5, nx, ny);
      if (d < kLogoHalf) {
        const double height = std::min(1.0, (kLogoHalf - d) / 2.2);
        double t = (y + 0.5 - kLogoTop + kLogoHalf) / (6.0 * kLogoScaleY + 2 * kLogoHalf);
        // The bevel turns the edge towards or away from the light (top left).
        const double len = std::sqrt(nx * nx + ny * ny);
        double facing = 0;
        if (len > 1e-9) facing = -(nx + ny) / (len * 1.41421356);
        t += (1.0 - height) * 0.08 * facing;
        V3 c = Chrome(std::clamp(t, 0.0, 1.0));
        c = c * (0.75 + 0.25 * height + 0.35 * (1.0 - height) * facing);
        px = c;
      } else if (d < kLogoHalf + 1.2) {
        px = {0.02, 0.01, 0.05};
      }
    }
  }
}

int To16(double v) {
  return static_cast<int>(std::clamp(std::lround(v * 1008.0), 0L, 1008L));
}

}  // namespace

IndexedPicture IntroPicture(size_t byteBudget) {
  // Camera slightly above the floor, looking a little down at the spheres.
  const V3 eye{0.0, 1.9, -3.2};
  const double pitch = -0.12;
  const double cp = std::cos(pitch), sp = std::sin(pitch);
  std::vector<V3> img(static_cast<size_t>(kW * kH));
  std::vector<uint8_t> sky(static_cast<size_t>(kW * kH), 0);
  std::vector<int> sphereAt(static_cast<size_t>(kW * kH), -1);  // the sphere a pixel's centre ray meets first
  auto ray = [&](double px, double py) {
    const double u = (px - 160.0) / 160.0 * 0.9;
    // The screen is 4:3 with 320 x 200 pixels, so a pixel is taller than wide.
    const double v = -(py - 100.0) / 100.0 * 0.9 * 0.75;
    const V3 d0 = Norm({u, v, 1.0});
    return V3{d0.x, d0.y * cp + d0.z * sp, d0.z * cp - d0.y * sp};
  };
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      // The far checkerboard has squares narrower than a pixel: besides the
      // averaging over each sample's footprint (Trace), pixels whose floor
      // lies far away take 10 x 10 samples instead of 3 x 3.
      const V3 centre = ray(x + 0.5, y + 0.5);
      const bool farFloor = centre.y < 0 && -eye.y / centre.y > 9.0;
      const int sub = farFloor ? 10 : 3;
      V3 sum{};
      int skyHits = 0;
      for (int sy = 0; sy < sub; ++sy) {
        for (int sx = 0; sx < sub; ++sx) {
          const V3 d = ray(x + (sx + 0.5) / sub, y + (sy + 0.5) / sub);
          sum = sum + Trace(eye, d, 0, 0.9 / 160.0 / sub);
          double t = 0;
          bool blocked = d.y < 0;
          for (const Sphere& s : kScene) blocked = blocked || HitSphere(s, eye, d, t);
          if (!blocked) ++skyHits;
        }
      }
      img[static_cast<size_t>(y * kW + x)] = sum * (1.0 / (sub * sub));
      sky[static_cast<size_t>(y * kW + x)] = skyHits == sub * sub ? 1 : 0;
      double nearest = 1e30;
      for (int i = 0; i < kSpheres; ++i) {
        double t = 0;
        if (HitSphere(kScene[i], eye, centre, t) && t < nearest) {
          nearest = t;
          sphereAt[static_cast<size_t>(y * kW + x)] = i;
        }
      }
    }
  }
  // Stars where the sky is dark.
  Rng rng{0x5EED0201u};
  for (int i = 0; i < 160; ++i) {
    const int x = RandomIn(rng, 0, kW - 1), y = RandomIn(rng, 0, 80);
    const size_t k = static_cast<size_t>(y * kW + x);
    if (!sky[k] || img[k].x + img[k].y + img[k].z > 0.6) continue;
    const double b = RandomIn(rng, 0, 3) == 0 ? 1.0 : 0.55;
    img[k] = {b, b, b * 1.05};
    if (b > 0.9 && x > 0 && x < kW - 1) {
      img[k - 1] = img[k - 1] + V3{0.2, 0.2, 0.25};
      img[k + 1] = img[k + 1] + V3{0.2, 0.2, 0.25};
    }
  }
  // A glint on each sphere where a pixel artist would dab it: a small star
  // of pure white on the brightest pixel of its highlight.
  std::vector<uint8_t> glint(img.size(), 0);
  for (int i = 0; i < kSpheres; ++i) {
    size_t at = 0;
    double brightest = -1;
    for (size_t k = 0; k < img.size(); ++k)
      if (sphereAt[k] == i && img[k].x + img[k].y + img[k].z > brightest) {
        brightest = img[k].x + img[k].y + img[k].z;
        at = k;
      }
    const int gx = static_cast<int>(at % kW), gy = static_cast<int>(at / kW);
    const int arms[9][3] = {{0, 0, 10}, {-1, 0, 8}, {1, 0, 8},  {0, -1, 8}, {0, 1, 8},
                            {-2, 0, 5}, {2, 0, 5},  {0, -2, 5}, {0, 2, 5}};
    for (const auto& a : arms) {
      const size_t k = static_cast<size_t>((gy + a[1]) * kW + gx + a[0]);
      img[k] = Mix(img[k], V3{1.0, 1.0, 1.0}, a[2] / 10.0);
      glint[k] = 1;
    }
  }
  DrawLogo(img);

  std::vector<Rgb16> colours(img.size());
  for (size_t i = 0; i < img.size(); ++i) colours[i] = {To16(img[i].x), To16(img[i].y), To16(img[i].z)};

  IndexedPicture pic;
  Palette& pal = pic.palette;
  SetEntry(pal, 0, {0, 0, 0});
  SetEntry(pal, 1, {1, 1, 1});
  SetEntry(pal, 2, {56, 56, 56});  // the title words' grey
  SetGlyphColours(pal);
  constexpr int kFirstFree = kGlyphOutline + 1;
  MedianCutPalette(colours, pal, kFirstFree);

  // Diffuse the error everywhere except over the logo and the glints; weaken
  // the diffusion until the picture fits its bytes.
  std::vector<uint8_t> mask(img.size(), 1);
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < kW; ++x) {
      double nx = 0, ny = 0;
      if (LogoDistance(x + 0.5, y + 0.5, nx, ny) < kLogoHalf + 5.5) mask[static_cast<size_t>(y * kW + x)] = 0;
    }
  for (size_t k = 0; k < img.size(); ++k)
    if (glint[k]) mask[k] = 0;
  for (int strength = 12; strength >= 0; strength -= 2) {
    pic.pixels = DiffuseToPalette(colours, kW, pal, mask, strength, {2});
    Palette sorted = pal;
    SortEntriesByUse(pic.pixels, sorted, kFirstFree);
    if (NaturalPcxSize(pic.pixels, kW, kH) <= byteBudget || strength == 0) {
      pic.palette = sorted;
      break;
    }
  }
  return pic;
}

}  // namespace mkdata
