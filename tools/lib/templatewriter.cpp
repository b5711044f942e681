// Writers of class tables and template records.
#include "tools/lib/templatewriter.h"

// Searches the list from the front and appends the name only when it is absent, so the returned
// number is the name's position. Nothing here removes or reorders entries, so a number already
// written into a record stays valid: the first new name gets 0, the next 1, and repeating the
// first gives 0 again.
int32_t VKClassTable::number(std::vector<std::string> &list, const std::string &name) {
  for (size_t i = 0; i < list.size(); i++)
    if (list[i] == name) return (int32_t)i;
  list.push_back(name);
  return (int32_t)list.size() - 1;
}

// The pair is stored with the property first, the reverse of the argument order, and both halves
// must match. The same property name under two classes therefore gets two numbers.
int32_t VKClassTable::prop(const std::string &className, const std::string &propName) {
  for (size_t i = 0; i < m_props.size(); i++)
    if (m_props[i].first == propName && m_props[i].second == className) return (int32_t)i;
  m_props.emplace_back(propName, className);
  return (int32_t)m_props.size() - 1;
}

// Writes the tables as they stand at the call, so each name must have received its number before
// this runs; one added later would have a number in a record but no entry here.
void VKClassTable::write(ChunkWriter &w) const {
  w.begin("CLAS");
  // Each list goes out as a count and then its names in number order, since a reader finds a name
  // only by its position.
  auto names = [&w](const char *id, const std::vector<std::string> &list) {
    w.begin(id).i32((int32_t)list.size());
    for (const auto &n : list) w.str(n);
    w.end();
  };
  names("BRCM", m_bricks);
  names("ACCM", m_acts);
  names("CPCM", m_prims);
  names("PRCM", m_kinds);
  // This "PRIM" sits inside "CLAS" and holds property and class pairs; the "PRIM" that prim()
  // opens is a template record.
  w.begin("PRIM").i32((int32_t)m_props.size());
  for (const auto &p : m_props) w.str(p.first).str(p.second);
  w.end();
  w.end();
}

TemplateWriter &TemplateWriter::brick(const std::string &chunk, const std::string &className, int32_t id) {
  return brick_number(chunk, m_classes.brick(className), id);
}

TemplateWriter &TemplateWriter::brick_number(const std::string &chunk, int32_t classNumber, int32_t id) {
  // The parent's property chunk has to end before a child begins, or the child would be nested
  // inside it. This makes a body() call before a child optional.
  close_props();
  m_w.begin(chunk).i32(classNumber).i32(id).begin("PRPS");
  // One entry stands for two open chunks, the record and its "PRPS", which end() later closes
  // together.
  m_open.push_back({true, false});
  return *this;
}

TemplateWriter &TemplateWriter::act(const std::string &className, int32_t id) {
  return act_number(m_classes.act(className), id);
}

TemplateWriter &TemplateWriter::act_number(int32_t classNumber, int32_t id) {
  close_props();
  m_w.begin("ACTN").i32(classNumber).i32(id).begin("PRPS");
  m_open.push_back({true, false});
  return *this;
}

TemplateWriter &TemplateWriter::prim(const std::string &className) {
  close_props();
  m_w.begin("PRIM").i32(m_classes.prim(className)).i32(0).begin("PRPS");
  m_open.push_back({true, false});
  return *this;
}

TemplateWriter &TemplateWriter::prop(const std::string &className, const std::string &propName) {
  return prop_number(m_classes.prop(className, propName));
}

// Needs an open record whose "PRPS" is still open, because the chunk is begun at the current place
// and the flag is set on the top entry. The previous property is ended first, so callers can chain
// prop() calls without closing each value.
TemplateWriter &TemplateWriter::prop_number(int32_t number) {
  close_prop();
  m_w.begin("PROP").i32(number);
  m_open.back().prop = true;
  return *this;
}

void TemplateWriter::close_prop() {
  if (!m_open.empty() && m_open.back().prop) {
    m_w.end();
    // Clearing the flag makes a repeated call harmless; otherwise the next one would end the
    // enclosing chunk.
    m_open.back().prop = false;
  }
}

// The "PROP" lies inside "PRPS", so it must be ended first.
void TemplateWriter::close_props() {
  close_prop();
  if (!m_open.empty() && m_open.back().props) {
    m_w.end();
    m_open.back().props = false;
  }
}

TemplateWriter &TemplateWriter::body() {
  close_props();
  return *this;
}

// Ends up to three chunks, innermost first: an open "PROP", "PRPS" and the record itself. The pop
// then brings back the parent's entry, whose properties were closed when the child was opened.
// Each call needs a matching brick(), act() or prim().
TemplateWriter &TemplateWriter::end() {
  close_props();
  m_w.end();
  m_open.pop_back();
  return *this;
}

TemplateWriter &TemplateWriter::i32(int32_t v) {
  m_w.i32(v);
  return *this;
}
TemplateWriter &TemplateWriter::real(float v) {
  m_w.real(v);
  return *this;
}
TemplateWriter &TemplateWriter::text(const std::string &s) {
  if (s.empty())
    m_w.str_empty();
  else
    m_w.str(s);
  return *this;
}
TemplateWriter &TemplateWriter::ints(const std::vector<int32_t> &v) {
  m_w.i32((int32_t)v.size());
  for (int32_t x : v) m_w.i32(x);
  return *this;
}
// The count is a 32-bit word although the elements are 16-bit.
TemplateWriter &TemplateWriter::shorts(const std::vector<int16_t> &v) {
  m_w.i32((int32_t)v.size());
  for (int16_t x : v) m_w.i16(x);
  return *this;
}
TemplateWriter &TemplateWriter::reals(const std::vector<float> &v) {
  m_w.i32((int32_t)v.size());
  for (float x : v) m_w.real(x);
  return *this;
}
TemplateWriter &TemplateWriter::vect(float x, float y, float z) {
  m_w.vector(x, y, z);
  return *this;
}
TemplateWriter &TemplateWriter::vects(const std::vector<Vec3> &v) {
  m_w.i32((int32_t)v.size());
  for (const auto &p : v) m_w.vector(p[0], p[1], p[2]);
  return *this;
}
// The flag follows the whole counted list, not the count.
TemplateWriter &TemplateWriter::abs_vects(const std::vector<Vec3> &v, int32_t absolute) {
  vects(v);
  m_w.i32(absolute);
  return *this;
}
TemplateWriter &TemplateWriter::box(float minx, float miny, float minz, float maxx, float maxy, float maxz) {
  for (float f : {minx, miny, minz, maxx, maxy, maxz}) m_w.real(f);
  return *this;
}
TemplateWriter &TemplateWriter::control(int32_t word, int32_t timer, int32_t timer2) {
  m_w.i32(word).i32(timer).i32(timer2);
  return *this;
}
// The order of the writes is the stored layout: the closed flag comes before the key count, and
// each key gives rotation, position and then the five scalars in the order of the braces.
TemplateWriter &TemplateWriter::spline(int32_t closed, const std::vector<SplineKey> &keys) {
  m_w.i32(closed).i32((int32_t)keys.size());
  for (const SplineKey &k : keys) {
    for (float f : k.rot) m_w.real(f);
    m_w.vector(k.pos[0], k.pos[1], k.pos[2]);
    for (float f : {k.tension, k.continuity, k.bias, k.time, k.keyframe}) m_w.real(f);
  }
  return *this;
}
TemplateWriter &TemplateWriter::matrix(const std::array<float, 12> &rows) {
  for (float f : rows) m_w.real(f);
  return *this;
}
TemplateWriter &TemplateWriter::color(float r, float g, float b) {
  m_w.color(r, g, b);
  return *this;
}
// Components are passed on unscaled through the same call as color(), so the caller must supply
// them in the scale the header gives for lists.
TemplateWriter &TemplateWriter::colors(const std::vector<Vec3> &v) {
  m_w.i32((int32_t)v.size());
  for (const auto &c : v) m_w.color(c[0], c[1], c[2]);
  return *this;
}
TemplateWriter &TemplateWriter::resource(const std::string &classId, const std::string &name,
                                         const std::string &subname) {
  m_w.id(classId);
  text(name);
  text(subname);
  return *this;
}
// Keeps the shape of resource(), an id followed by two strings, so whatever follows stays at the
// expected place.
TemplateWriter &TemplateWriter::no_resource() {
  m_w.i32(0).str_empty().str_empty();
  return *this;
}
TemplateWriter &TemplateWriter::resources(const std::vector<std::array<std::string, 3>> &refs) {
  m_w.i32((int32_t)refs.size());
  for (const auto &r : refs) resource(r[0], r[1], r[2]);
  return *this;
}
