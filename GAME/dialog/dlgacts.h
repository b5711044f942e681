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

class TRDialogListProps : public VKActProps {
 public:
  VKPropDialogActorList m_DialogActor;
  VKPropIntList m_waitflag;
};

class TRDialogTest : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

class TRDialogTestProps : public VKActProps {
 public:
  VKPropID m_Act;
  VKPropDialogActorList m_Actor;
  VKPropDialogList m_Dialog;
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

class TRSongDeactProps : public VKActProps {
 public:
  VKPropInt m_BitNumber;
  VKPropID m_Act;
  TRSongDeactProps() { m_BitNumber = 25; }
};

// The bit of the learned-songs word for songs 0 to 3; 0 for other values.
int32_t TRSongBit(int32_t song);

extern VKActFactoryOf<TRDialog, TRDialogProps> TRDialogFactoryInstance;
extern VKActFactoryOf<TRDialogList, TRDialogListProps> TRDialogListFactoryInstance;
extern VKActFactoryOf<TRDialogTest, TRDialogTestProps> TRDialogTestFactoryInstance;
extern VKActFactoryOf<TRSetSong, TRSetSongProps> TRSetSongFactoryInstance;
extern VKActFactoryOf<TRSongDeact, TRSongDeactProps> TRSongDeactFactoryInstance;
