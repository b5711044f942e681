// The I/O processor's sound and stream driver: remote-call server 0x12345,
// registered when the SDRDRV or STREAM module is loaded.
//
// Function 0 takes the command queue: 16-bit words, word 0 the number of
// commands, then per command its id, its parameter count n and n parameter
// words (a 32-bit value as two words, high half first; words are unsigned,
// so -1 arrives as 0xFFFF). Commands run in queue order; a command that
// runs past the words sent ends the queue. Whatever was sent, the call
// writes the complete 512-byte reply:
//   word 0            N, the number of stream records (one per playing
//                     stream, by channel; at most 38)
//   words 1..3N       per record: bits 0..1 disc state (0 idle, 1 read
//                     since the last reply, 2 a read failed), bits 2..3 the
//                     buffer half being played, bits 4..9 the channel,
//                     bits 10..15 the stream's last voice (the right voice
//                     of a stereo stream), bits 16..31 the envelope of its
//                     first voice; then the first voice's sound-memory
//                     address; then the stream's object number
//   a+1 .. a+5        (a = 3N) transfer end (always 1), request-load (0:
//                     the driver never asks for data), disc status (1 while
//                     streaming is paused, else 0), the sound-memory write
//                     address, stereo ready (0)
//   a+6 .. a+8        key state of the 48 channels (0..23 core 0, 24..47
//                     core 1), two bits each, channel 16w + f in bits
//                     (30 - 2f)..(31 - 2f) of word w: 1 keyed on, 0 off
//   a+9 .. a+13       data request (always 0)
// Other function numbers run nothing and get the reply.
//
// Commands run:
//   1 PlayStream (object, ch + (slot << 8), left, right, p6, p7, p8 + (p9 << 8))
//     The object number names a stream through the music bank the program
//     opened last (its first data entry's name: disc file "sfx/<name>").
//     A stereo stream plays its left channel on voice ch and its right
//     channel on voice ch + 2 of the same core, a mono one on voice ch. The
//     voices take their blocks from stream buffers (command 13) that the
//     driver refills half by half as they are played, and play at the
//     stream's rate; the left level and right level are written to voice ch,
//     whose volume (as later written by the program) then applies to the
//     whole stream. A stream loops for ever. It ends with command 5, a new
//     stream on one of its voices, or a key-off of one of its voices. p6 to
//     p9 are kept in the stream table only.
//   5 StopStream (ch)             keys off and forgets the stream on ch
//   7 InitSPU                     stops every stream, forgets the buffers,
//                                 streaming runs, limit 4, write address 0
//   9 GetStatus (p1, p2)          kept; the reply is always fresh
//  12 InitStreamData (p1)         stops every stream, forgets the buffers
//  13 AllocateStreamBuffer (n, address, size)  buffer n (0..47) at that
//                                 sound-memory address, size rounded down to
//                                 32 bytes (two halves of whole blocks)
//  14 SetSPUWriteAddress (address)
//  16 SetMaxStreamLimit (n)       at most n stream voices at once
// 100 resume streaming            held stream voices go on
// 101 pause streaming             stream voices are held where they are
//                                 (silent, registers untouched); streams
//                                 started while paused wait as well
// Every other id is skipped by its parameter count.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/iop/sif.h"
#include "platform/sound/sounddisc.h"
#include "platform/sound/soundfiles.h"
#include "platform/spu/spu.h"

namespace plat {

constexpr uint32_t kSoundServerId = 0x12345;
constexpr int kSoundQueueWords = 1024;
constexpr int kSoundReplyWords = 128;
constexpr int kSoundChannels = 48;
constexpr int kSoundBuffers = 48;
constexpr int kSoundMaxRecords = 38;

enum SoundCommand : uint16_t {
  SND_PLAY_STREAM = 1,
  SND_STOP_STREAM = 5,
  SND_INIT_SPU = 7,
  SND_GET_STATUS = 9,
  SND_INIT_STREAM_DATA = 12,
  SND_ALLOCATE_STREAM_BUFFER = 13,
  SND_SET_SPU_WRITE_ADDRESS = 14,
  SND_SET_MAX_STREAM_LIMIT = 16,
  SND_RESUME_STREAMING = 100,
  SND_PAUSE_STREAMING = 101,
};

struct SoundStreamBuffer {
  bool allocated = false;
  uint32_t addr = 0;
  uint32_t size = 0;   // a multiple of 32
  int owner = -1;      // channel of the stream using it
};

// One entry of the stream table (indexed by channel).
struct SoundStream {
  bool active = false;
  uint16_t object = 0;
  uint8_t slot = 0;
  uint16_t left = 0, right = 0;   // levels of the command
  uint16_t p6 = 0, p7 = 0, p8 = 0;
  std::string path;               // disc path of the stream file
  StreamHeader header;
  int voices = 0;                 // 1 mono, 2 stereo
  int voice[2] = {-1, -1};        // voice numbers on the stream's core
  int buffer[2] = {-1, -1};
  uint32_t next_block[2] = {0, 0};  // next block of the file to load
  int half[2] = {0, 0};             // half being played at the last refill
  uint8_t disc_state = 0;
  uint32_t refills = 0;             // halves loaded since the start
};

class SoundDriver : public IopServer {
 public:
  explicit SoundDriver(Spu &spu);
  ~SoundDriver() override;

  void Call(uint32_t fno, const void *send, int ssize, void *receive, int rsize) override;

  // Runs a queue of words and fills the 128-word reply (the work of Call).
  void run_queue(const uint16_t *words, int count);
  void build_reply(uint32_t reply[kSoundReplyWords]);

  void set_disc(SoundDisc *disc) { disc_ = disc; }
  // The driver as a fresh load of its module finds it: no stream, buffer or
  // pause, the stream limit 4 and nothing received. Sound memory and the
  // voices belong to the sound processor and are left alone; the disc and the
  // music bank the program opened on it stay.
  void reset();
  bool has_disc() const { return disc_ != nullptr; }
  // A disc file was opened by the program: a music bank among them becomes
  // the bank that command 1 plays from.
  void file_opened(const std::string &program_path);

  // The driver's work as voices play: called by the sound processor every
  // few samples.
  void tick();

  // Inspection.
  const std::array<uint16_t, kSoundQueueWords> &last_queue() const { return last_queue_; }
  const std::vector<uint16_t> &last_commands() const { return last_commands_; }
  const SoundStream &stream(int channel) const { return streams_[(size_t)channel]; }
  std::vector<int> active_channels() const;
  const SoundStreamBuffer &buffer(int n) const { return buffers_[(size_t)n]; }
  const MusicBank &music_bank() const { return bank_; }
  bool paused() const { return paused_; }
  uint32_t write_address() const { return write_address_; }
  int stream_limit() const { return limit_; }
  uint16_t status_param(int i) const { return status_param_[i & 1]; }

 private:
  void run_command(uint16_t id, const uint16_t *p, int n);
  void play_stream(const uint16_t *p, int n);
  void stop_stream(int ch);
  void stop_all();
  void forget_buffers();
  void set_paused(bool paused);
  void refill(SoundStream &s, int chan, int half);
  int core_of(int ch) const { return ch / kSpuVoices; }

  Spu &spu_;
  SoundDisc *disc_ = nullptr;
  MusicBank bank_;
  std::array<SoundStream, kSoundChannels> streams_;
  std::array<SoundStreamBuffer, kSoundBuffers> buffers_;
  std::array<uint16_t, kSoundQueueWords> last_queue_{};
  std::vector<uint16_t> last_commands_;
  bool paused_ = false;
  uint32_t write_address_ = 0;
  int limit_ = 4;
  uint16_t status_param_[2] = {0, 0};
};

// The driver of the platform, on the platform's sound processor.
SoundDriver &sound_driver();
// The disc layer's wiring (see sounddisc.h).
void snd_set_disc(SoundDisc *disc);
void snd_disc_file_opened(const std::string &program_path);

}  // namespace plat
