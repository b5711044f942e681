// The 3D map's picture library:
//  - JQTiff, the resource (class "TIFF") of one pre-rendered picture of the
//    level: the picture bytes it was made from (kept, not drawn) and the
//    camera it was taken with;
//  - JQTiffLib, the library brick whose template lists the picture
//    resources, the depth-picture resources and the optional position
//    markers, and names the export file that holds the pixels and depths.
//
// Resource body: int32 version 20010606, then chunks: "TIFF" (int32 n, n
// bytes), "TIFE" (int32 n, n bytes of camera text); other chunks and the
// sub-chunks of both are skipped. Another version is the fatal load error
// "Invalid Tiff File version."; a byte count below 0 or past its chunk is
// the fatal "Invalid Tiff File.".
//
// Camera text: "Camera:\r%f,%f,%f \r%f,%f,%f \r%f,%f,%f \r(%f,%f,%f)\r
// FOV: %f \rNear: %f, Far: %f \r": rows 0-2 of the camera matrix, its
// position, the field of view in degrees, near and far; numbers the text
// does not give are 0.
//
// Export file ("\ROVEROZU\TERKEP\" + exportfilename + ";1" on the disc):
// picture i (640 x 480 16-bit texels) at i * 614400, depth picture j (640 x
// 480 24-bit depths) at N * 614400 + j * 921600, N the picture count. It is
// opened through the asynchronous file server when a level starts; its
// first sector is kept in the template (0: not open). A name with '\', '/',
// ':' or ".." or longer than 108 characters is refused (not opened).
#pragma once
#include <cstdint>

#include "VK/vkbricks.h"
#include "VK/vkmath.h"
#include "VK/vkprop.h"
#include "VK/vkres.h"

class VKFile;

constexpr int32_t JQTIFF_VERSION = 20010606;
constexpr int32_t JQTIFF_CLASSID = VKChunkTag("TIFF");
// Layout of the export file.
constexpr int32_t JQTIFF_PICTURE_BYTES = 614400;
constexpr int32_t JQTIFF_DEPTH_BYTES = 921600;
constexpr int JQTIFF_MAX_EXPORT_NAME = 108;

struct TIFFSHOTINFO {
  int32_t chnum = 0;
  VKMatrix cammat;  // rows 0-2 the axes (looking along row 2), row 3 the position
  float cfov = 0.0f;  // radians
  float nearplane = 0.0f;
  float farplane = 0.0f;
  TIFFSHOTINFO();
};

class JQTiff : public VKResource {
 public:
  int32_t bufsize = 0;
  uint8_t *buf = nullptr;  // owned
  void *binarybuf = nullptr;
  int32_t binarybufsize = 0;
  char *captionbuf = nullptr;  // owned, terminated
  int32_t captionlen = 0;
  TIFFSHOTINFO tiffshotinfo;

  ~JQTiff() override;
  int Load(VKFile &file) override;
  int32_t GetClassId() override { return JQTIFF_CLASSID; }
  uint8_t *GetBuf() const { return buf; }

  // The camera from its text (numbers missing from the text are 0).
  static void ParseCamera(const char *text, TIFFSHOTINFO &out);
};

class JQTiffFactory : public VKResourceFactory {
 public:
  const char *GetClassName() override { return "JQTiff"; }
  int32_t GetClassId() override { return JQTIFF_CLASSID; }
  VKResource *Create() override { return new JQTiff; }
};
extern JQTiffFactory JQTiffFactoryInstance;

// The picture resource in a cache slot, or null.
JQTiff *JQTiffOf(int32_t cacheSlot);

class JQTiffLib : public VKLibBrick {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void OnLoad() override;
  void Render(VKMatrix &) override {}
  // The resource of the first entry of tiffidlist, or null.
  JQTiff *GetTiff();
};

#define JQ_TIFFLIB_FIELDS(X)                                                           \
  X(VKPropResourceList, tiffidlist)                                                    \
  X(VKPropResourceList, tiffidlist2)                                                   \
  X(VKPropResourceList, tgaidlist)                                                     \
  X(VKPropIDList, posidlist)          /* stored as a count and that many object ids */ \
  X(VKPropInt, filecount, 1)                                                           \
  X(VKPropText, exportfilename)

class JQTiffLibProps : public VKBrickProps {
 public:
  JQ_TIFFLIB_FIELDS(VK_FIELD_DECLARE)
  JQTiffLibProps *next = nullptr;
  int32_t startsector = 0;  // first disc sector of the open export file; 0 when not open

  JQTiffLibProps();
  // Opens the export file (see the file's comment).
  void OnStart() override;
  // True for a name the export path may be built from.
  static bool ValidExportName(const char *name);
};

using JQTiffLibFactory = VKBuiltinBrickFactory<JQTiffLib, JQTiffLibProps>;
extern JQTiffLibFactory JQTiffLibFactoryInstance;
