// A disc folder laid out as the program reads it: every file at the place
// the program's disc name rules give its logical name, so "config.txt" lands
// in ROVEROZU/CONFIG.TXT and the level "reef01" in ROVEROZU/DATA/REEF01.VKE
// (long level names shortened as the program shortens them).
//
//   DiscWriter disc(dir);
//   disc.config("#levels\nReef:reef01\n");
//   disc.level("reef01", levelBytes);
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class DiscWriter {
 public:
  explicit DiscWriter(std::string root) : m_root(std::move(root)) {}

  const std::string &root() const { return m_root; }
  // The host path of a logical file name; throws std::invalid_argument for
  // a name the program refuses.
  std::string path_of(const std::string &logical) const;
  // Writes a file under its logical name (creating folders), whole or not
  // at all (a temporary file renamed); returns its path.
  std::string file(const std::string &logical, const std::vector<uint8_t> &bytes) const;
  std::string text(const std::string &logical, const std::string &text) const;
  // ROVEROZU/CONFIG.TXT.
  std::string config(const std::string &text) const { return this->text("config.txt", text); }
  // A level file: the name with the extension ".vke".
  std::string level(const std::string &name, const std::vector<uint8_t> &bytes) const {
    return file(name + ".vke", bytes);
  }

 private:
  std::string m_root;
};
