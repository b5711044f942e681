/*
 * Makes memory-card folders in scratch directories and reads them back as path-to-bytes maps, so
 * tests can compare a card before and after a run.
 */
#include "e2e/cardfolder.h"

#include <filesystem>

#include "support/testutil.h"

namespace fs = std::filesystem;

namespace e2e {

std::string NewCard(const std::string &name) {
  std::string card = testutil::scratch_dir("card_" + name);
  fs::create_directories(fs::path(card) / kCardSaveDir);
  return card;
}

std::string CopyCard(const std::string &from, const std::string &name) {
  std::string card = testutil::scratch_dir("card_" + name);
  // Without overwrite_existing, a file already present at the target would make the copy throw.
  fs::copy(from, card, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  return card;
}

std::string SavePath(const std::string &card, const std::string &file) {
  return (fs::path(card) / kCardSaveDir / file).string();
}

std::map<std::string, std::vector<unsigned char>> Contents(const std::string &card) {
  std::map<std::string, std::vector<unsigned char>> out;
  // Directories get no entry, so an empty save directory yields an empty map.
  for (const auto &e : fs::recursive_directory_iterator(card))
    if (e.is_regular_file()) out[fs::relative(e.path(), card)] = testutil::read_file(e.path());
  return out;
}

}  // namespace e2e
