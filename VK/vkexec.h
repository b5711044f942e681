// The exec script: config.txt, read once at start-up. It names the special
// levels (title, game over, loader) and lists the playable levels with their
// display names, file names, entry numbers, flags and file-name hashes.
//
// File form: lines of at most 127 characters (leading white space and empty
// lines vanish). A line starting with '#' opens a section named by its first
// word, compared without regard to case: "start" (title), "gameover",
// "loader" or "levels"; any other word opens a section that is skipped, as
// are lines before the first section. In the three name sections each line's
// first word (ended by a space or tab) is the file name, a later line
// replacing an earlier one. In the level list a line is
//     [flags]name:file[:entry]
// where the name runs from its first non-blank character to the first ':'
// (trailing blanks kept), the file name follows after optional blanks and
// ends at ':', a space or a tab, and an optional ':' after further blanks
// introduces a decimal entry number (INT_MIN without one). Leading flag
// characters of the name ('!' 1, '$' 2, '%' 8, '?' 5) are removed from it and
// ORed into the level's flags.
//
// Everything lives on a 4,096-byte heap taken from the global heap, in
// 32-bit words as the console kept it: a string costs its length plus one
// rounded up to 4 bytes, a level record 24 (a link word and five fields;
// links and strings are offsets into the heap), the level array 4 per level.
// A script that does not fit is a fatal heap overflow.
#pragma once
#include <climits>
#include <cstdint>

#include "PS2/vkmem.h"

class VKExecScript {
 public:
  static constexpr unsigned int kHeapSize = 4096;
  static constexpr int32_t kNoEntry = INT_MIN;
  static constexpr uint32_t kNone = 0xFFFFFFFFu;  // the null offset

  // A list whose entries live on a heap: the offset of the head entry
  // (kNone when empty), then the heap it allocates from.
  struct VKListOnHeap {
    uint32_t head = kNone;
    VKHeap *heap = nullptr;
  };

  VKHeap m_ScriptHeap;
  VKListOnHeap m_LevelList;  // records pushed at the head while reading
  char *m_pTitleFileName = nullptr;
  char *m_pGameOverFileName = nullptr;
  char *m_pLoaderFileName = nullptr;
  int32_t m_NumLevels = 0;
  char *m_Levels = nullptr;  // m_NumLevels record offsets (32-bit), in file order

  VKExecScript() = default;
  VKExecScript(const VKExecScript &) = delete;
  VKExecScript &operator=(const VKExecScript &) = delete;

  // Takes the script heap from vkGlobalHeap (freeing a buffer the heap
  // owned), binds the level list to it and clears.
  void Init();
  // Empties the list, the names and the level array and rewinds the heap.
  void Clear();
  // Reads the file through the game's file system; 1 when it lists at least
  // one level, 0 when it does not open or lists none.
  int Process(const char *name);

  const char *GetTitleFileName() const { return m_pTitleFileName; }
  const char *GetGameOverFileName() const { return m_pGameOverFileName; }
  const char *GetLoaderFileName() const { return m_pLoaderFileName; }
  int32_t GetNumLevels() const { return m_NumLevels; }
  // Per level index; outside the list: 0, 0, null, null, INT_MIN.
  uint32_t GetHash(int32_t i) const;
  int32_t GetFlags(int32_t i) const;
  const char *GetLevelName(int32_t i) const;
  const char *GetLevelFileName(int32_t i) const;
  int32_t GetLevelEntry(int32_t i) const;

  // The file-name hash: h = 1, then h = h x 78125 + c for each character,
  // lower-case letters counting as upper case (unsigned 32-bit wrap).
  static uint32_t MakeHash(const char *s);
  // The first level whose hash equals it, else -1; and its file name or null.
  int32_t FindLevelFileNameIndex(uint32_t hash) const;
  const char *FindLevelFileName(uint32_t hash) const;

  // Stores into the heap.
  char *AddString(const char *s);
  void AddTitle(const char *name) { m_pTitleFileName = AddString(name); }
  void AddGameOver(const char *name) { m_pGameOverFileName = AddString(name); }
  void AddLoader(const char *name) { m_pLoaderFileName = AddString(name); }
  void AddLevel(const char *name, const char *file, int32_t entry);

 private:
  enum Field { kLink, kFlags, kHash, kName, kFile, kEntry, kRecordWords };
  char *Alloc(unsigned int size);
  uint32_t Offset(const char *p) const { return (uint32_t)(p - m_ScriptHeap.p0); }
  uint32_t Word(uint32_t at) const;
  void SetWord(uint32_t at, uint32_t v);
  // The record offset of level i, kNone outside the list.
  uint32_t Record(int32_t i) const;
  uint32_t Value(int32_t i, Field f) const;
  void ParseLevel(const char *line);
};

extern VKExecScript vkExecScript;
