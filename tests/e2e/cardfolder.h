// Memory-card folders of end-to-end runs: named "card_" + a name, apart
// from the discs, holding the game's save directory.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace e2e {

// The save directory every card of these runs holds.
inline constexpr char kCardSaveDir[] = "ZAVURE-27381";

// A new card with the empty save directory only.
std::string NewCard(const std::string &name);
// A card holding a copy of another card's files.
std::string CopyCard(const std::string &from, const std::string &name);
// The host path of a file of the card's save directory.
std::string SavePath(const std::string &card, const std::string &file);
// Every file of the card (path relative to the card) with its bytes.
std::map<std::string, std::vector<unsigned char>> Contents(const std::string &card);

}  // namespace e2e
