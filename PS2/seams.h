// The seams through which the console layer reads the layers above it
// without depending on them: the console renderer's display mode, the game's
// switches and fades and the game's control word. Each seam starts with functions that stand for
// "nothing there"; the layer above installs its own when it is constructed.
#pragma once

// What the name rules and the loading progress take from the console
// renderer: whether the display runs at 50 Hz (the PAL bit of its video mode
// word), whether it draws 16:9, and the hand-over of a loading-screen picture
// (or null). The console renderer installs its own functions when it is
// constructed; without it the display counts as PAL in 4:3 and a picture
// handed over is ignored.
struct VKDisplaySeam {
  int (*IsPAL)();
  int (*Is16X9)();
  void (*SetLoadingScreen)(void *picture);
};
extern VKDisplaySeam vkDisplaySeam;
extern const VKDisplaySeam vkNoDisplaySeam;

// What the recording functions read of the game layer: its numbered switches
// and whether one of its screen fades runs. The game object installs its own
// functions; until then every switch is clear and no fade runs.
struct VKDemoSeam {
  int (*TestSwitch)(int number);
  int (*ScreenFade)();
};
extern VKDemoSeam vkDemoSeam;
extern const VKDemoSeam vkNoDemoSeam;

// What the console renderer reads of the game layer: the game's control word
// (bit 0x400 marks a demo level being played; a movie in a demo level keeps
// the letterbox as it is). The game object installs its own function; until
// then the word is 0.
struct VKControlSeam {
  int (*ControlWord)();
};
extern VKControlSeam vkControlSeam;
extern const VKControlSeam vkNoControlSeam;
