/*
 * Turns a logical file name into a disc path. The name is split into bounded parts, its extension
 * decides how path and name are changed, and the joined result must pass the path check before it
 * is returned. The recordings folder comes back in a static buffer that the next call overwrites.
 */
#include "PS2/discnames.h"

#include <cstdio>
#include <cstring>

#include "PS2/asciistrings.h"
#include "PS2/seams.h"

namespace {

// Copies n characters and the terminator when they fit a field of `size`.
bool CopyPart(char *dst, size_t size, const char *src, size_t n) {
  // Equality is refused too, as the terminator needs a byte: a 32-byte field holds at most 31
  // characters.
  if (n >= size) return false;
  std::memcpy(dst, src, n);
  dst[n] = 0;
  return true;
}

}  // namespace

bool VKFileNameSplitter::init(const char *src) {
  dev[0] = path[0] = name[0] = ext[0] = fn[0] = 0;
  bool ok = src && CopyPart(fn, sizeof fn, src, std::strlen(src));
  if (ok) {
    C_strxchr(fn, '\\', '/');
    const char *rest = fn;
    if (const char *colon = C_strchr(fn, ':')) {
      ok = CopyPart(dev, sizeof dev, fn, (size_t)(colon - fn));
      rest = colon + 1;
    }
    // The slash stays with the path: "a/b/c.x" gives path "a/", name "b/c" and extension "x".
    if (const char *slash = C_strchr(rest, '/'); ok && slash) {
      ok = CopyPart(path, sizeof path, rest, (size_t)(slash - rest) + 1);
      rest = slash + 1;
    }
    const char *dot = C_strchr(rest, '.');
    ok = ok && CopyPart(name, sizeof name, rest, dot ? (size_t)(dot - rest) : std::strlen(rest));
    if (ok && dot) ok = CopyPart(ext, sizeof ext, dot + 1, std::strlen(dot + 1));
  }
  if (!ok) dev[0] = path[0] = name[0] = ext[0] = fn[0] = 0;
  return ok;
}

void VKSystem__MakeShortName(char *name) {
  size_t n = std::strlen(name);
  // "ABCDEFGHIJ" becomes "ABCFGHIJ". The ranges can overlap, hence memmove; at exactly eight
  // characters the tail lands on itself.
  if (n >= 8) std::memmove(name + 3, name + n - 5, 6);  // the last five and the terminator
}

const char *VKSystem__DemoPath() {
  static char path[16];
  std::snprintf(path, sizeof path, "demo/%c%c/", vkDisplaySeam.IsPAL() ? 'p' : 'n',
                vkDisplaySeam.Is16X9() ? '9' : '4');
  return path;
}

bool VKSystem__SafePath(const char *path) {
  const char *rest = C_strchr(path, ':');
  rest = rest ? rest + 1 : path;
  if (C_strchr(rest, ':')) return false;
  for (const char *p = rest; *p;) {
    // A part ends at either kind of slash, because callers may pass paths with both.
    size_t n = std::strcspn(p, "\\/");
    // A disc version (";1") after the part does not make it another name.
    if (n >= 2 && p[0] == '.' && p[1] == '.' && (n == 2 || p[2] == ';')) return false;
    p += n;
    if (*p) p++;
  }
  return true;
}

int VKSystem__ProcessFileName(char *out, const char *name) {
  out[0] = 0;
  VKFileNameSplitter s;
  if (!s.init(name)) return 0;
  if (!C_stricmp(s.ext, "INP")) {
    C_strcpy(s.path, VKSystem__DemoPath());
  } else if (!C_stricmp(s.ext, "SAB")) {
    // A shorter name is unaffected, since its own terminator comes before index 8.
    s.name[8] = 0;
  } else if (!C_stricmp(s.ext, "TKP")) {
    s.name[8] = 0;
    C_strcpy(s.path, "terkep/");
  }
  C_strxchr(s.path, '/', '\\');
  C_strucase(s.path);
  C_strucase(s.name);
  C_strucase(s.ext);
  // The parts are bounded by their fields, so the path always fits.
  if (!C_stricmp(s.ext, "VKE")) {
    // The logical device and folder are not used here: "x:foo/forest01a.vke" gives the file name
    // FORST01A.VKE.
    VKSystem__MakeShortName(s.name);
    std::snprintf(out, VK_FILENAME_MAX, "cdrom:\\ROVEROZU\\DATA\\%s.VKE", s.name);
  } else {
    std::snprintf(out, VK_FILENAME_MAX, "cdrom:\\ROVEROZU\\%s%s.%s", s.path, s.name, s.ext);
  }
  if (!C_strchr(out, ';')) C_strcat(out, ";1");
  // The check needs the joined path: the name ".." splits into an empty name and the extension
  // ".", and only joining makes it "..;1".
  if (!VKSystem__SafePath(out)) {
    out[0] = 0;
    return 0;
  }
  return 1;
}
