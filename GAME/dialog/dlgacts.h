// Level building blocks between the level logic, the dialogue driver
// (dlgactptr) and the songs the player has learned:
//  - TRDialog starts a dialogue by number;
//  - TRDialogList starts an actor's dialogue and, with m_waitflag, stays
//    active until it ends (its deactivation target fires then);
//  - TRDialogTest waits until an actor's dialogue variable moves off a
//    value, then activates an act;
//  - TRSetSong teaches the player a song (stored as "Songs");
//  - TRSongDeact switches its owner off and an act on when a song bit is set.
// Without the driver the dialogue acts end at once (TRDialogList, and
// TRDialogTest unless it waits on the value 0).
#pragma once
#include <cstdint>

#include "GAME/dialog/dialog.h"
#include "VK/actlib.h"

class TRDialog : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

class TRDialogProps : public VKActProps {
 public:
  VKPropInt m_Code;
};

class TRDialogList : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

#define TR_DIALOGLIST_FIELDS(X)           \
  X(VKPropDialogActorList, m_DialogActor) \
  X(VKPropIntList, m_waitflag)

class TRDialogListProps : public VKActProps {
 public:
  TR_DIALOGLIST_FIELDS(VK_FIELD_DECLARE)
};

class TRDialogTest : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

#define TR_DIALOGTEST_FIELDS(X)     \
  X(VKPropID, m_Act)                \
  X(VKPropDialogActorList, m_Actor) \
  X(VKPropDialogList, m_Dialog)

class TRDialogTestProps : public VKActProps {
 public:
  TR_DIALOGTEST_FIELDS(VK_FIELD_DECLARE)
};

class TRSetSong : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

class TRSetSongProps : public VKActProps {
 public:
  VKPropIntList m_SongList;
  TRSetSongProps() { m_SongList = 16; }
};

class TRSongDeact : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

#define TR_SONGDEACT_FIELDS(X)  \
  X(VKPropInt, m_BitNumber, 25) \
  X(VKPropID, m_Act)

class TRSongDeactProps : public VKActProps {
 public:
  TR_SONGDEACT_FIELDS(VK_FIELD_DECLARE)
  TRSongDeactProps() { TR_SONGDEACT_FIELDS(VK_FIELD_DEFAULT) }
};

// The bit of the learned-songs word for songs 0 to 3; 0 for other values.
int32_t TRSongBit(int32_t song);

extern VKActFactoryOf<TRDialog, TRDialogProps> TRDialogFactoryInstance;
extern VKActFactoryOf<TRDialogList, TRDialogListProps> TRDialogListFactoryInstance;
extern VKActFactoryOf<TRDialogTest, TRDialogTestProps> TRDialogTestFactoryInstance;
extern VKActFactoryOf<TRSetSong, TRSetSongProps> TRSetSongFactoryInstance;
extern VKActFactoryOf<TRSongDeact, TRSongDeactProps> TRSongDeactFactoryInstance;
