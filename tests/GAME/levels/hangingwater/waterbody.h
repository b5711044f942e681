// Level text of a hanging-water body's surface for the stage's tests: the
// twelve triangle primitives of a cube of half size h about its brick, in
// the sensor groups given, each wound so that the engine's normal of the
// triangle ((p1 - p3) x (p3 - p2)) points out of the cube.
#pragma once
#include <cstdio>
#include <string>
#include <utility>

inline std::string WaterCubePrims(float h, int groups = 0x2000000) {
  struct P {
    float x, y, z;
  };
  auto vect = [](P p) {
    char b[96];
    std::snprintf(b, sizeof b, "%g %g %g", (double)p.x, (double)p.y, (double)p.z);
    return std::string(b);
  };
  std::string s;
  for (int axis = 0; axis < 3; axis++)
    for (int sign = -1; sign <= 1; sign += 2) {
      auto corner = [&](float u, float v) {
        float c[3];
        c[axis] = (float)sign * h;
        c[(axis + 1) % 3] = u;
        c[(axis + 2) % 3] = v;
        return P{c[0], c[1], c[2]};
      };
      const P quad[4] = {corner(-h, -h), corner(h, -h), corner(h, h), corner(-h, h)};
      for (int t = 0; t < 2; t++) {
        P a = quad[0], b = quad[1 + t], c = quad[2 + t];
        const P u{a.x - c.x, a.y - c.y, a.z - c.z}, w{c.x - b.x, c.y - b.y, c.z - b.z};
        const float n[3] = {u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
        if (n[axis] * (float)sign < 0) std::swap(b, c);
        s += "    prim VKPrimTriangle\n      prop VKPrim.m_SensorGroup int " + std::to_string(groups) +
             "\n      prop VKPrimTriangle.p1 vect " + vect(a) + "\n      prop VKPrimTriangle.p2 vect " + vect(b) +
             "\n      prop VKPrimTriangle.p3 vect " + vect(c) + "\n    end\n";
      }
    }
  return s;
}
