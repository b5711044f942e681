// The engine's own ASCII string functions.
//
// They are not the C library's: case changes touch only 'a'..'z' and
// 'A'..'Z', comparisons return the difference of the first differing
// characters taken as signed chars, and searching for the character 0 never
// finds the terminator.
#pragma once

int C_toupper(int c);
int C_tolower(int c);

const char *C_strchr(const char *s, char c);
char *C_strchr(char *s, char c);
const char *C_strrchr(const char *s, char c);
char *C_strrchr(char *s, char c);

int C_strcmp(const char *a, const char *b);
int C_stricmp(const char *a, const char *b);
int C_strncmp(const char *a, const char *b, int n);
int C_strnicmp(const char *a, const char *b, int n);

char *C_strcat(char *dst, const char *src);
char *C_strcpy(char *dst, const char *src);
// Copies at most n characters; the terminator is copied only when it comes
// within n. No padding.
char *C_strncpy(char *dst, const char *src, int n);
// Copies at most n characters and always terminates (dst needs n + 1
// bytes); n below 1 gives the empty string.
char *C_strzcpy(char *dst, const char *src, int n);

char *C_strlcase(char *dst, const char *src);
char *C_strucase(char *dst, const char *src);
char *C_strlcase(char *s);
char *C_strucase(char *s);

// Replaces every occurrence of `from` by `to`.
char *C_strxchr(char *s, char from, char to);
