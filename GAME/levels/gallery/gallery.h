// The gallery level ("000_Gallery", disc file "000llery"): the player swims
// safely among what has been earned.
//
// GalleryAction makes the player immortal (game flag 4) and air-free
// ('AIN0' every frame, 'AIN1' at the end) and opens, by their templates'
// active flags, the gates of accessible levels 1, 12, 20 and 30 (pairs of
// "kapuObj"), the movie screens of accessible levels 10, 11, 19, 29 and 35
// ("movieObj", the running screens too) and the pictures of the reward
// groups whose item count is complete ("kepObj": a group opens when the
// bits set in its byte of "GeneralReward" equal the items it offers, group
// 13 always). Back from a movie (galeryLoad 2) it places "entry" at the
// player's stored matrix ("GalleryMtx").
//
// MovieLoad (a VKLoad) requests its movie level and, with a player present,
// arms the return (galeryLoad 1) and stores the player's world matrix as
// "GalleryMtx" (flags 1: kept across the level change, not saved).
//
// GalleryPictureLoad holds a picture's packed image and its hardware
// texture only while it is active.
// Trace: "gallery ID opens OBJ in frame N" per object opened, "gallery ID
// entry at X Y Z in frame N" on a return, "movie load ID: LEVEL in frame N".
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/simulate.h"

#define GALLERY_ACTION_FIELDS(X) \
  X(VKPropIDList, movieObj)      \
  X(VKPropIDList, kepObj)        \
  X(VKPropIDList, kapuObj)       \
  X(VKPropID, entry, 0)

class GalleryActionProps : public VKActProps {
 public:
  GALLERY_ACTION_FIELDS(VK_FIELD_DECLARE)
  GalleryActionProps();
};

class GalleryAction : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
  // Whether reward group i has exactly as many items as it offers.
  int IsRewards(int i);
};

class MovieLoad : public VKLoad {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

#define GALLERY_PICTURE_FIELDS(X) \
  X(VKPropID, kep2, 0)            \
  X(VKPropResource, kep)

class GalleryPictureLoadProps : public VKActProps {
 public:
  GALLERY_PICTURE_FIELDS(VK_FIELD_DECLARE)
  GalleryPictureLoadProps();
};

class GalleryPictureLoad : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override;
};

// The items each reward group offers.
extern const int32_t kGalleryGroupItems[31];

extern VKActFactoryOf<GalleryAction, GalleryActionProps> GalleryActionFactoryInstance;
extern VKActFactoryOf<MovieLoad, VKLoadProps> MovieLoadFactoryInstance;
extern VKActFactoryOf<GalleryPictureLoad, GalleryPictureLoadProps> GalleryPictureLoadFactoryInstance;
