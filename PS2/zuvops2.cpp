#include "PS2/zuvops2.h"

#include <cstdio>
#include <cstring>

VKWatch cyclWatch, execWatch, drawWatch, rendWatch;

int C_toupper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }
int C_tolower(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

const char *C_strchr(const char *s, char c) {
  for (; *s; s++)
    if (*s == c) return s;
  return nullptr;
}

char *C_strchr(char *s, char c) { return const_cast<char *>(C_strchr(static_cast<const char *>(s), c)); }

const char *C_strrchr(const char *s, char c) {
  const char *last = nullptr;
  for (; *s; s++)
    if (*s == c) last = s;
  return last;
}

char *C_strrchr(char *s, char c) { return const_cast<char *>(C_strrchr(static_cast<const char *>(s), c)); }

namespace {

int same_char(int c) { return c; }

// Compares at most n characters (n < 0: no limit) after mapping each through
// `map`; characters are taken as signed chars.
int compare(const char *a, const char *b, long n, int (*map)(int)) {
  for (long i = 0; n < 0 || i < n; i++) {
    int ca = map((signed char)a[i]);
    int cb = map((signed char)b[i]);
    if (ca != cb) return ca - cb;
    if (!ca) break;
  }
  return 0;
}

char *copy_mapped(char *dst, const char *src, int (*map)(int)) {
  char *d = dst;
  while ((*d++ = (char)map((unsigned char)*src++))) {
  }
  return dst;
}

}  // namespace

int C_strcmp(const char *a, const char *b) { return compare(a, b, -1, same_char); }
int C_stricmp(const char *a, const char *b) { return compare(a, b, -1, C_toupper); }
int C_strncmp(const char *a, const char *b, int n) { return n > 0 ? compare(a, b, n, same_char) : 0; }
int C_strnicmp(const char *a, const char *b, int n) { return n > 0 ? compare(a, b, n, C_toupper) : 0; }

char *C_strcpy(char *dst, const char *src) { return copy_mapped(dst, src, same_char); }

char *C_strcat(char *dst, const char *src) {
  char *d = dst;
  while (*d) d++;
  C_strcpy(d, src);
  return dst;
}

char *C_strncpy(char *dst, const char *src, int n) {
  for (int i = 0; i < n; i++) {
    dst[i] = src[i];
    if (!src[i]) break;
  }
  return dst;
}

char *C_strzcpy(char *dst, const char *src, int n) {
  int i = 0;
  for (; i < n && src[i]; i++) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

char *C_strlcase(char *dst, const char *src) { return copy_mapped(dst, src, C_tolower); }
char *C_strucase(char *dst, const char *src) { return copy_mapped(dst, src, C_toupper); }
char *C_strlcase(char *s) { return C_strlcase(s, s); }
char *C_strucase(char *s) { return C_strucase(s, s); }

char *C_strxchr(char *s, char from, char to) {
  for (char *p = s; *p; p++)
    if (*p == from) *p = to;
  return s;
}

// --- start-up globals ------------------------------------------------------


alignas(16) char vkGlobalHeapMem[VK_GLOBAL_HEAP_SIZE];
// Usable from the start (main places it again over the same array).
constinit VKHeap vkGlobalHeap(vkGlobalHeapMem, VK_GLOBAL_HEAP_SIZE);
int VKFile__AsyncFileSystem = 0;

// --- disc file names --------------------------------------------------------

namespace {

int PalDisplay() { return 1; }
int NoWideScreen() { return 0; }
void NoLoadingScreen(void *) {}

// Copies n characters and the terminator when they fit a field of `size`.
bool CopyPart(char *dst, size_t size, const char *src, size_t n) {
  if (n >= size) return false;
  std::memcpy(dst, src, n);
  dst[n] = 0;
  return true;
}

}  // namespace

const VKDisplaySeam vkNoDisplaySeam = {PalDisplay, NoWideScreen, NoLoadingScreen};
// Constant-initialised, so the console renderer's constructor can install its
// functions whatever the order of static construction.
constinit VKDisplaySeam vkDisplaySeam = {PalDisplay, NoWideScreen, NoLoadingScreen};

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
    VKSystem__MakeShortName(s.name);
    std::snprintf(out, VK_FILENAME_MAX, "cdrom:\\ROVEROZU\\DATA\\%s.VKE", s.name);
  } else {
    std::snprintf(out, VK_FILENAME_MAX, "cdrom:\\ROVEROZU\\%s%s.%s", s.path, s.name, s.ext);
  }
  if (!C_strchr(out, ';')) C_strcat(out, ";1");
  if (!VKSystem__SafePath(out)) {
    out[0] = 0;
    return 0;
  }
  return 1;
}
