/*
 * Reads a sectioned text script into a small private heap and answers lookups on the levels it
 * lists. Process clears the old data, handles each line by the section it stands in and pushes
 * accepted levels onto a linked list; after closing the file it turns that list into an index
 * array in file order. The level getters go through that array, so they find nothing until Process
 * has succeeded. Init has to come first, because strings, records and the array all need the heap
 * it places.
 */
#include "VK/vkexec.h"

#include <cstdlib>
#include <cstring>

#include "PS2/asciistrings.h"
#include "PS2/vkmem.h"
#include "VK/diag.h"
#include "VK/vkfile.h"
#include "VK/vkfsys.h"
#include "VK/vkgame.h"

VKExecScript vkExecScript;

namespace {

constexpr int kLineMax = 127;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

const char *SkipBlanks(const char *p) {
  while (IsBlank(*p)) p++;
  return p;
}

// Copies the text from p up to the first of the stop characters (or the end)
// into out, which holds kLineMax + 1 bytes; returns where it stopped.
const char *TakeUntil(const char *p, const char *stops, char *out) {
  int n = 0;
  while (*p && !std::strchr(stops, *p) && n < kLineMax) out[n++] = *p++;
  out[n] = 0;
  return p;
}

enum Section { kIgnored, kTitle, kGameOver, kLoader, kLevels };

Section SectionOf(const char *afterHash) {
  char word[kLineMax + 1];
  TakeUntil(SkipBlanks(afterHash), " \t", word);
  if (!C_stricmp(word, "start")) return kTitle;
  if (!C_stricmp(word, "gameover")) return kGameOver;
  if (!C_stricmp(word, "loader")) return kLoader;
  if (!C_stricmp(word, "levels")) return kLevels;
  return kIgnored;
}

// Returns 0 for any other character, the terminating zero included, which is what ends the flag
// loop in AddLevel.
int32_t LevelFlag(char c) {
  switch (c) {
    case '!': return 1;
    case '$': return 2;
    case '%': return 8;
    case '?': return 5;
    default: return 0;
  }
}

}  // namespace

void VKExecScript::Init() {
  m_ScriptHeap.Release();
  char *block = vkGlobalHeap.Alloc(kHeapSize);
  m_ScriptHeap.Place(block, kHeapSize);
  m_LevelList.heap = &m_ScriptHeap;
  Clear();
}

void VKExecScript::Clear() {
  m_LevelList.head = kNone;
  m_pTitleFileName = m_pGameOverFileName = m_pLoaderFileName = nullptr;
  m_NumLevels = 0;
  m_Levels = nullptr;
  m_ScriptHeap.Rewind();
}

// What does not fit is the heap's fatal overflow; the line before it says
// that config.txt is the cause.
char *VKExecScript::Alloc(unsigned int size) {
  unsigned int used = (unsigned int)(m_ScriptHeap.p - m_ScriptHeap.p0);
  if (m_ScriptHeap.p0 && used <= m_ScriptHeap.size0 && size > m_ScriptHeap.size0 - used) {
    int32_t levels = 0;
    for (uint32_t at = m_LevelList.head; at != kNone; at = Word(at + kLink * 4)) levels++;
    VKDiag__context("config.txt does not fit the %u bytes kept for its level names and list (%d levels read so far)",
                    kHeapSize, (int)levels);
  }
  return m_ScriptHeap.Alloc(size, 4);
}

uint32_t VKExecScript::Word(uint32_t at) const {
  uint32_t v;
  std::memcpy(&v, m_ScriptHeap.p0 + at, 4);
  return v;
}

void VKExecScript::SetWord(uint32_t at, uint32_t v) { std::memcpy(m_ScriptHeap.p0 + at, &v, 4); }

char *VKExecScript::AddString(const char *s) {
  size_t n = std::strlen(s) + 1;
  char *p = Alloc((unsigned int)n);
  std::memcpy(p, s, n);
  return p;
}

// Leading flags are stripped first: "$!Town" is stored as "Town" with flags 2 | 1 = 3. The hash
// covers the file name, not the display name. The record becomes the list head only after all its
// words are set.
void VKExecScript::AddLevel(const char *name, const char *file, int32_t entry) {
  int32_t flags = 0;
  for (; LevelFlag(*name); name++) flags |= LevelFlag(*name);
  uint32_t hash = MakeHash(file);
  uint32_t nameAt = Offset(AddString(name));
  uint32_t fileAt = Offset(AddString(file));
  uint32_t at = Offset(Alloc(kRecordWords * 4));
  SetWord(at + kLink * 4, m_LevelList.head);
  SetWord(at + kFlags * 4, (uint32_t)flags);
  SetWord(at + kHash * 4, hash);
  SetWord(at + kName * 4, nameAt);
  SetWord(at + kFile * 4, fileAt);
  SetWord(at + kEntry * 4, (uint32_t)entry);
  m_LevelList.head = at;
}

// name ':' [blanks] file [blanks [':' entry]]
void VKExecScript::ParseLevel(const char *line) {
  // The line "!Zoo:zoo.lev :12" gives name "!Zoo", file "zoo.lev" and entry 12. A line without a
  // colon, or with an empty name or file, is dropped silently.
  char name[kLineMax + 1], file[kLineMax + 1];
  const char *p = TakeUntil(SkipBlanks(line), ":", name);
  if (!name[0] || *p != ':') return;
  p = TakeUntil(SkipBlanks(p + 1), ": \t", file);
  if (!file[0]) return;
  p = SkipBlanks(p);
  int32_t entry = kNoEntry;
  if (*p == ':') {
    long long v = std::strtoll(p + 1, nullptr, 10);
    // A colon with no digits after it gives entry 0, since strtoll then returns 0; kNoEntry stays
    // when there is no second colon.
    entry = v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : (int32_t)v;
  }
  AddLevel(name, file, entry);
}

int VKExecScript::Process(const char *name) {
  Clear();
  VKFile *file = vkpGame ? vkpGame->OpenFile(name) : nullptr;
  if (!file) return 0;
  Section section = kIgnored;  // also for the lines before the first section
  char line[kLineMax + 1], word[kLineMax + 1];
  auto firstWord = [&] {
    TakeUntil(line, " \t", word);
    return word;
  };
  // GetToken skips leading white space, line ends included, so empty lines do not stop the loop
  // and line[0] is never blank. That is why '#' can be tested directly.
  while (file->GetToken(line, kLineMax, "\r\n") > 0) {
    if (line[0] == '#') {
      section = SectionOf(line + 1);
      continue;
    }
    switch (section) {
      case kTitle: AddTitle(firstWord()); break;
      case kGameOver: AddGameOver(firstWord()); break;
      case kLoader: AddLoader(firstWord()); break;
      case kLevels: ParseLevel(line); break;
      case kIgnored: break;
    }
  }
  vkpGame->CloseFile(file);

  int32_t count = 0;
  for (uint32_t at = m_LevelList.head; at != kNone; at = Word(at + kLink * 4)) count++;
  // Names read from the other sections stay set even when this returns 0.
  if (count == 0) return 0;
  m_Levels = Alloc((unsigned int)count * 4);
  m_NumLevels = count;
  // Filling from the back restores file order: with three levels the newest record goes to index 2
  // and the oldest to 0.
  int32_t i = count;  // the list holds the newest level first
  for (uint32_t at = m_LevelList.head; at != kNone; at = Word(at + kLink * 4))
    std::memcpy(m_Levels + 4 * --i, &at, 4);
  return 1;
}

// The level getters rely on this range check; the -1 of a failed search ends here as kNone, so
// FindLevelFileName then returns null.
uint32_t VKExecScript::Record(int32_t i) const {
  if (i < 0 || i >= m_NumLevels || !m_Levels) return kNone;
  uint32_t at;
  std::memcpy(&at, m_Levels + 4 * i, 4);
  return at;
}

// Only for an index whose Record is not kNone, as nothing is checked here.
uint32_t VKExecScript::Value(int32_t i, Field f) const { return Word(Record(i) + f * 4); }

uint32_t VKExecScript::GetHash(int32_t i) const { return Record(i) == kNone ? 0 : Value(i, kHash); }
int32_t VKExecScript::GetFlags(int32_t i) const { return Record(i) == kNone ? 0 : (int32_t)Value(i, kFlags); }
int32_t VKExecScript::GetLevelEntry(int32_t i) const {
  return Record(i) == kNone ? kNoEntry : (int32_t)Value(i, kEntry);
}
const char *VKExecScript::GetLevelName(int32_t i) const {
  return Record(i) == kNone ? nullptr : m_ScriptHeap.p0 + Value(i, kName);
}
const char *VKExecScript::GetLevelFileName(int32_t i) const {
  return Record(i) == kNone ? nullptr : m_ScriptHeap.p0 + Value(i, kFile);
}

uint32_t VKExecScript::MakeHash(const char *s) {
  uint32_t h = 1;
  for (; *s; s++) {
    char c = *s;
    if (c >= 'a' && c <= 'z') c = (char)(c - 32);
    // The cast through signed char makes bytes from 128 up count as negative on every platform:
    // 0xE9 adds -23. "a" and "A" both hash to 78125 + 65 = 78190.
    h = h * 78125u + (uint32_t)(int32_t)(signed char)c;
  }
  return h;
}

int32_t VKExecScript::FindLevelFileNameIndex(uint32_t hash) const {
  for (int32_t i = 0; i < m_NumLevels; i++)
    if (GetHash(i) == hash) return i;
  return -1;
}

const char *VKExecScript::FindLevelFileName(uint32_t hash) const {
  return GetLevelFileName(FindLevelFileNameIndex(hash));
}
