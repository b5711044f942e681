// Printing of the templates of a level file: its resources (class, name,
// subname, flags and size, when it has any), then every template of the
// world and screen trees with its class name, id, flags and each property of
// its class with the value, as the program's class registry reads them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class VKBrickProps;

// Loads a level file's templates (a fatal load error ends the program with
// its message) and returns the listing. Needs the registry loaded and the
// chunk-record pool initialised; a game object is made for the load.
std::string VKDumpTreeFile(const std::vector<uint8_t> &data);

// The listing of one template tree, indented by depth.
std::string VKDumpTree(VKBrickProps *root);
