/*
 * Searches, compares, copies and changes the case of strings without using a locale. The
 * comparisons share one loop and the unbounded copies and case changes another; each loop takes a
 * mapping function, so the variants differ only in the mapping passed. The unbounded copies check
 * no size, so dst must have room for the result and its terminator.
 */
#include "PS2/asciistrings.h"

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
    // The byte 0xE1 counts as -31 here and so sorts below every ASCII letter.
    int ca = map((signed char)a[i]);
    int cb = map((signed char)b[i]);
    if (ca != cb) return ca - cb;
    // The two characters are equal at this point, so one test finds the end of both strings.
    if (!ca) break;
  }
  return 0;
}

char *copy_mapped(char *dst, const char *src, int (*map)(int)) {
  char *d = dst;
  // The terminator is stored before the loop ends on it. Each character is read before its place
  // is written, so dst may equal src, as in the one-argument case functions.
  while ((*d++ = (char)map((unsigned char)*src++))) {
  }
  return dst;
}

}  // namespace

int C_strcmp(const char *a, const char *b) { return compare(a, b, -1, same_char); }
int C_stricmp(const char *a, const char *b) { return compare(a, b, -1, C_toupper); }
// A count of 0 or less has to stop here, because compare takes a negative n as no limit.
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
  // With n = 3, "abcd" becomes "abc" and this writes dst[3].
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
