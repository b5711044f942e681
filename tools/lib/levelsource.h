// Level files from a text description, and the demo disc from a folder of
// such descriptions (the sources in data/).
//
// The text is line by line; words are separated by blanks, a word in double
// quotes may hold blanks, and a line whose first word starts with '#' is a
// comment. Numbers are decimal, or hexadecimal with 0x.
//
//   level NAME                   a new level file NAME.vke (ends the one before)
//   general [VERSION [VALUE]]    the "GNRL" chunk
//   worlddim OX OY OZ BX BY BZ DX DY DZ [VERSION]
//                                the "WDIM" chunk: grid origin, block size, blocks
//   tilemap OX OY OZ BX BY BZ DX DY DZ [ENTRIES [VERSION]]
//                                the tile map's chunk "Tile" (written when the next
//                                line that is not 'block' comes); ENTRIES defaults
//                                to the number of ids listed
//   block X Y Z ID..             the template ids of block (X, Y, Z) of the open
//                                tile map, in file order
//   renderprops CLASS W H [VERSION]   the "RSPR" chunk (CLASS four characters)
//   loadingscreen "TEXT" [SIZE]  the "LDSC" chunk with the text's bytes as picture
//   resource CLASS NAME [sub SUBNAME] [lang N] [nocreate] [text "TEXT"]
//                                a record of the "RSRC" chunk; lang N is the
//                                game language index N (none: every language);
//                                text writes a text resource's body (version 1
//                                and the text)
//   chunk ID                     an empty top-level chunk of any id
//   world CLASS ID               opens the world tree "BRTR" with its root brick
//   screen CLASS ID              opens the screen tree "SCRT"
//   child CLASS ID               opens a child brick of the open brick
//   act CLASS ID                 opens an act of the open brick
//   prim CLASS                   opens a primitive of the open brick
//   flags N                      the open record's "m_nFlags"
//   prop CLASS.NAME KIND VALUE.. a property declared by CLASS; KIND is one of
//                                int, real, text, id, ints, vect (x y z),
//                                vects (x y z for each point of a list),
//                                box (6 numbers), matrix (12 numbers),
//                                resource (CLASS "NAME" "SUBNAME")
//   end                          closes the innermost open record
//
// Everything a level names is written to its class table, which comes before
// its trees; the other chunks come in the order given.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct CompiledLevel {
  std::string name;             // logical name without extension
  std::vector<uint8_t> bytes;   // the level file
};

// Compiles every level of the text; throws std::runtime_error naming the
// line of the first error.
std::vector<CompiledLevel> compile_levels(const std::string &text);

// The demo disc: "config.txt" of the data folder copied as the disc's
// config.txt, and every "*.lvl" file (in name order) compiled into level
// files. Returns the logical names written; throws std::runtime_error on
// the first error.
std::vector<std::string> build_disc(const std::string &dataDir, const std::string &discDir);
