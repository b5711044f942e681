// The dialogue compiler: a dialogue source (actors, dialogues, tagged lines,
// modifiers and initialisers) becomes one compiled script per language, the
// payload of a "SCRE" chunk of a "GSCR" text-file resource.
//
// The source is line by line; words are separated by blanks, a word in
// double quotes may hold blanks (escapes \" \\ and \xHH; any other
// backslash stays as it is, so "\n" reaches the board as a backslash and an
// n), and '#' starts a comment outside quotes. A dialogue is named by its
// name or its number; "none" is -1 (the actor has nothing to say).
//
//   actors NAME...            the actors, numbered from 0 in order of naming
//   init ACTOR DIALOGUE       the actor's variable starts at the dialogue
//   init raw VARID VALUE      an initialiser of any two numbers
//   dialog NAME               a new dialogue, numbered from 0 in order
//   set ACTOR DIALOGUE        when the dialogue starts the actor's variable
//                             becomes DIALOGUE
//   set ACTOR DIALOGUE if WHEN
//                             the same only while the variable holds WHEN
//                             (a dialogue or a number 0 to 32767)
//   line TEXT [lang N TEXT]... [talk TEXT] [message CODE [TEXT]] [frames A-B]
//                             a line of the open dialogue: its text (for
//                             language N the text after "lang N", else the
//                             first), and its tags: the chatter choice, the
//                             message to the player (CODE four characters,
//                             the first in the high byte, or a number; TEXT
//                             its numbers as written) and the frame range
//                             (the line shows from dialogue frame A + 2 and
//                             ends at frame B: decimal digits, A + 2 below
//                             B, B at most DLG_MAX_RANGE_FRAME)
//
// A script has at most DLG_MAX_ACTORS actors (GAME/dialog/dlgscript.h).
//
// Tags are written in the order talk, message, frames. A message code is
// placed at an offset divisible by 4 from the script's start: when needed
// a padding tag (kind 15) goes before it. A text must not begin with a byte
// of 0x80 or more, nor with one below 16 (it would read as a tag); a message
// code must not hold a zero byte (the pieces are zero-terminated).
#pragma once
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/lib/chunkwriter.h"

namespace dlgc {

// Compiles the source for a game language; throws std::runtime_error
// naming the source line of the first error.
std::vector<uint8_t> compile(const std::string &source, int language = 0);

// The languages the source gives texts for: 0 and every N of "lang N".
std::set<int> languages(const std::string &source);

// The body of a "GSCR" resource record: the version, then a "SCRE" chunk
// with the byte count and the image (version 9990125: no chunk).
void write_resource_body(ChunkWriter &w, const std::vector<uint8_t> &image, int32_t version = 19990125);

// A four-character message code as the program compares it: the first
// character in the high byte.
int32_t message_code(const std::string &fourChars);

}  // namespace dlgc
