// Printing compiled dialogue scripts: one image, or every "GSCR" text-file
// resource of a level or resource file (vkedump --script).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The image as text: the header's counts, the initialisers, then every
// dialogue with its modifiers and lines (text and tags, bytes outside 32 to
// 126 as \xHH). An image that is not a valid script says so.
std::string DumpScript(const uint8_t *image, int32_t size);

// Every "GSCR" record of the "RSRC" chunks of a chunked file: its name,
// subname, language, version and chunks, each "SCRE" chunk's script as
// DumpScript prints it and each "SCRB" chunk's text. Throws
// std::runtime_error when the file's chunks are damaged.
std::string DumpScriptResources(const std::vector<uint8_t> &file);
