// The display: the picture the GS's two read circuits show, merged as PMODE
// says, the vertical blank on the platform clock, PNG screenshots of chosen
// frames and (when a display is available) an SDL2 window.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// An RGBA picture, one 32-bit word per pixel: red in the low byte.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgba;
  uint32_t at(int x, int y) const { return rgba[(size_t)y * width + x]; }
};

// Composes what the read circuits show now (also kept as the last picture).
const Picture &display_capture();
// The picture of the last vertical blank at which the GS had changed. It is
// merged only when looked at: at that blank when a window shows it or a
// screenshot is due, else on this call (from what the circuits show then).
const Picture &display_picture();
// Merging through the reference (every pixel through the layout function)
// instead of a row at a time through the page tables; both give the same
// picture, and tests compare them.
void display_set_reference(bool on);

// Starts vertical blanks at 50 Hz (PAL) or 59.94 Hz (NTSC) from now: each
// raises INTC_VBLANK_S, then captures the picture, writes due screenshots
// and presents it to the window. Restarting replaces the old schedule.
void display_start(bool pal);
void display_stop();
bool display_pal();
uint64_t display_vblank_count();
// Vertical blanks since start-up: restarts of the display go on counting.
// Each blank is on the device trace ("display: vblank N") with this number.
uint64_t display_vblank_total();

// Writes a picture as a PNG file; false when it cannot (no libpng, or the
// file cannot be written), with errno saying why and no part of the file
// left behind.
bool display_write_png(const std::string &path, const Picture &pic);
// File names of the screenshot of frame n (--shot-frames) and of vertical
// blank n (--shot-blanks) in the --shot-dir folder, which the first
// screenshot creates when it does not exist.
std::string display_shot_path(int64_t frame);
std::string display_blank_shot_path(int64_t blank);

}  // namespace plat
