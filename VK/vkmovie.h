// Movies: in-engine cut-scenes recorded as frames of packets ("GMOV"). Each
// packet drives one object of the scene for a frame (a brick's matrix, a
// bone of a skinned model, a camera's placement or field of view, creation
// and deletion, a numeric property), addressing it by its position in the
// object list of the playing act. While a movie plays, game flag 8 is set
// and the player may skip it.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkanim.h"

constexpr int32_t VKCLASS_GMOV = VKChunkTag("GMOV");
constexpr int32_t VKMOVIE_VERSION_1 = 19990915;
constexpr int32_t VKMOVIE_VERSION_2 = 19991005;

// The object list of a movie: object ids (and, for bone packets, bone
// numbers) addressed by index.
class VKPropMovie : public VKPropIDList {
  VK_PROPKIND_BODY(VKPropMovie)
};
VK_PROPKIND_FACTORY(VKPropMovie)

// The object list as packets read it.
struct VKMovieList {
  const int32_t *ids = nullptr;
  int32_t count = 0;

  explicit VKMovieList(const VKPropMovie *list)
      : ids(list ? list->GetArray() : nullptr), count(list && list->GetArray() ? list->GetCount() : 0) {}
  // The entry at index i; false outside the list.
  bool Entry(int32_t i, int32_t &value) const;
  // The object of the entry at index i, or null.
  VKBase *Object(int32_t i) const;
};

// A packet's payload, read in order; every read fails (false) past its end.
struct VKPacketData {
  const uint8_t *p;
  int32_t size;
  int32_t pos = 0;
  bool Float(float &v);
  bool Floats(float *v, int32_t n);
};

class VKAnimPacket {
 public:
  virtual void Play(const VKMovieList &list, uint32_t target, VKPacketData data, int32_t flags) = 0;

 protected:
  ~VKAnimPacket() = default;
};

#define VK_MOVIE_PACKET(Name)                                                                    \
  class Name : public VKAnimPacket {                                                             \
   public:                                                                                       \
    void Play(const VKMovieList &list, uint32_t target, VKPacketData data, int32_t flags) override; \
  };
VK_MOVIE_PACKET(VKMatrixPacket)
VK_MOVIE_PACKET(VKBonePacket)
VK_MOVIE_PACKET(VKCameraPacket)
VK_MOVIE_PACKET(VKTargetCameraPacket)
VK_MOVIE_PACKET(VKCameraXPacket)
VK_MOVIE_PACKET(VKControlPacket)
VK_MOVIE_PACKET(VKPropertyPacket)
VK_MOVIE_PACKET(VKMessagePacket)

extern VKMatrixPacket theMatrixPacket;
extern VKBonePacket theBonePacket;
extern VKCameraPacket theCameraPacket;
extern VKTargetCameraPacket theTargetCameraPacket;
extern VKCameraXPacket theCameraXPacket;
extern VKControlPacket theControlPacket;
extern VKPropertyPacket thePropertyPacket;
extern VKMessagePacket theMessagePacket;

class VKMovie : public VKResource {
 public:
  int32_t m_nFrames = 0;
  int32_t m_nActFrame = 0;
  uint8_t **m_Frames = nullptr;  // each frame's bytes, starting with its size
  int32_t *m_FrameSizes = nullptr;  // bytes held by each frame buffer

  VKMovie() = default;
  ~VKMovie() override;
  int Load(VKFile &file) override;
  int32_t GetClassId() override { return VKCLASS_GMOV; }

  void Start(VKPropMovie *list);
  // Plays the next frame; its index, or -1 when all frames were played.
  int32_t Step(VKPropMovie *list);
  // Plays the packets of a frame buffer of `size` bytes in order.
  void Play(VKPropMovie *list, const uint8_t *frame, int32_t size);
  // Jumps to the last frame and plays it.
  void Skip(VKPropMovie *list);
  // The end of playback: skinning begun by bone packets stays on.
  void Stop(VKPropMovie *list);
  int32_t GetFrameNum() const { return m_nFrames; }

 private:
  void Free();
};

class VKPlayMovie : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
  VKMovie *GetMovie() const;
};
class VKPlayMovieProps : public VKActProps {
 public:
  VKPropResource m_Movie;
  VKPropMovie m_ObjList;
  VKPropIntList m_SetMode;
  VKPropIntList m_CanSkip;
  VKPropID m_OnSkip;
  VKPlayMovieProps();
};

class VKSetMovie : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};
class VKSetMovieProps : public VKActProps {
 public:
  VKPropIntList m_On;
  VKSetMovieProps() { m_On = 1; }
};

class VKCheckSkipMovie : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};
class VKCheckSkipMovieProps : public VKActProps {
 public:
  VKPropID m_OnSkip;
};

class VKMovieFactory : public VKResourceFactory {
 public:
  const char *GetClassName() override { return "VKMovie"; }
  int32_t GetClassId() override { return VKCLASS_GMOV; }
  VKResource *Create() override { return new VKMovie; }
};
using VKPlayMovieFactory = VKActFactoryOf<VKPlayMovie, VKPlayMovieProps>;
using VKSetMovieFactory = VKActFactoryOf<VKSetMovie, VKSetMovieProps>;
using VKCheckSkipMovieFactory = VKActFactoryOf<VKCheckSkipMovie, VKCheckSkipMovieProps>;

extern VKMovieFactory VKMovieFactoryInstance;
extern VKPlayMovieFactory VKPlayMovieFactoryInstance;
extern VKSetMovieFactory VKSetMovieFactoryInstance;
extern VKCheckSkipMovieFactory VKCheckSkipMovieFactoryInstance;
