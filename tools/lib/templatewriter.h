// Writers of the object-model records of level files: the class table
// ("CLAS") and template records (brick trees "BRTR"/"SCRT" with "CHBR"
// children, "ACTN" acts, "PRIM" primitives) with properties of every kind.
//
//   VKClassTable classes;
//   TemplateWriter t(w, classes);
//   t.brick("BRTR", "VKBrick", 1).prop("VKBrick", "m_nFlags").i32(0x12).body();
//   t.act("VKAct", 2).prop("VKAct", "m_OnActivate").i32(3).end();
//   t.end();                 // closes "BRTR"
//   classes.write(w2);       // the "CLAS" chunk (written before the trees)
//
// Class and descriptor numbers are given out in order of first use; a name
// unknown to the program simply maps to -1 when the file is read.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/chunkwriter.h"

class VKClassTable {
 public:
  // The file's number for a name, added on first use.
  int32_t brick(const std::string &name) { return number(m_bricks, name); }
  int32_t act(const std::string &name) { return number(m_acts, name); }
  int32_t prim(const std::string &name) { return number(m_prims, name); }
  int32_t kind(const std::string &name) { return number(m_kinds, name); }
  // The descriptor number of a property of the class that declares it.
  int32_t prop(const std::string &className, const std::string &propName);

  // The "CLAS" chunk with its five sub-chunks.
  void write(ChunkWriter &w) const;

 private:
  static int32_t number(std::vector<std::string> &list, const std::string &name);
  std::vector<std::string> m_bricks, m_acts, m_prims, m_kinds;
  std::vector<std::pair<std::string, std::string>> m_props;  // (property, class)
};

class TemplateWriter {
 public:
  using Vec3 = std::array<float, 3>;

  TemplateWriter(ChunkWriter &w, VKClassTable &classes) : m_w(w), m_classes(classes) {}

  // Opens a brick record in a chunk ("BRTR", "SCRT" or "CHBR"): class
  // number, id, then the "PRPS" chunk for the properties that follow.
  TemplateWriter &brick(const std::string &chunk, const std::string &className, int32_t id);
  // The same with a class number of the caller's choice (for bad files).
  TemplateWriter &brick_number(const std::string &chunk, int32_t classNumber, int32_t id);
  // Opens an "ACTN" record.
  TemplateWriter &act(const std::string &className, int32_t id);
  TemplateWriter &act_number(int32_t classNumber, int32_t id);
  // Opens a "PRIM" record: class number and the unused word.
  TemplateWriter &prim(const std::string &className);
  // Opens a "PROP" chunk of the named property; its value follows.
  TemplateWriter &prop(const std::string &className, const std::string &propName);
  TemplateWriter &prop_number(int32_t number);
  // Closes the properties: acts, children and primitives of a brick follow.
  TemplateWriter &body();
  // Closes the innermost record (and its properties if still open).
  TemplateWriter &end();

  // Stored forms of the property kinds.
  TemplateWriter &i32(int32_t v);  // int, int lists, id, int id, set kinds, flags
  TemplateWriter &real(float v);   // real, angle
  TemplateWriter &text(const std::string &s);  // text, external id ("" = length 0)
  TemplateWriter &ints(const std::vector<int32_t> &v);  // id list, int array
  TemplateWriter &shorts(const std::vector<int16_t> &v);
  TemplateWriter &reals(const std::vector<float> &v);
  TemplateWriter &vect(float x, float y, float z);
  TemplateWriter &vects(const std::vector<Vec3> &v);  // vector list
  TemplateWriter &abs_vects(const std::vector<Vec3> &v, int32_t absolute);
  TemplateWriter &box(float minx, float miny, float minz, float maxx, float maxy, float maxz);
  TemplateWriter &matrix(const std::array<float, 12> &rows);  // x, y, z axes, translation
  TemplateWriter &color(float r, float g, float b);            // 0..1 scale
  TemplateWriter &colors(const std::vector<Vec3> &v);          // 0..255 scale
  TemplateWriter &resource(const std::string &classId, const std::string &name, const std::string &subname);
  TemplateWriter &no_resource();  // class id 0, empty names
  TemplateWriter &resources(const std::vector<std::array<std::string, 3>> &refs);
  // A timeline control: the control word, its frame and the end of a random
  // frame range.
  TemplateWriter &control(int32_t word, int32_t timer, int32_t timer2);
  // A keyed spline: the closed flag, then per key the quaternion (x, y, z,
  // w), the position, tension, continuity, bias, time and keyframe.
  struct SplineKey {
    std::array<float, 4> rot{0, 0, 0, 1};
    Vec3 pos{};
    float tension = 0, continuity = 0, bias = 0, time = 0, keyframe = 0;
  };
  TemplateWriter &spline(int32_t closed, const std::vector<SplineKey> &keys);

  ChunkWriter &writer() { return m_w; }

 private:
  void close_prop();
  void close_props();
  ChunkWriter &m_w;
  VKClassTable &m_classes;
  struct Open {
    bool props;  // "PRPS" still open
    bool prop;   // a "PROP" open inside it
  };
  std::vector<Open> m_open;
};
