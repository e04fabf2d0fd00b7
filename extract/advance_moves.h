// The files an extraction replaces, moved aside on a thread of their own
// while the extraction begins, in the order the writer will need them.
//
// Why a thread: under Wine each rename waits for the one server process,
// while the first entries (the large ones) keep both processors inflating
// and ask the server almost nothing; one after the other, the moves of
// thousands of files came before any of that work. The writer never waits
// for the thread to reach a file: it takes a file not moved yet and moves
// it itself. It waits only for a rename in progress, under the lock.
//
// Each move was recorded in the journal, on the disk, before Start.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/replaced_file.h"
#include "platform/sync.h"

class AdvanceMoves {
 public:
  struct Move {
    std::string target;    // as EntryTarget forms it
    std::string relative;  // the journal's name for it
    std::string backup;    // relative to the backup folder
    ReplacedFile file;     // open; once moved, the backup
  };

  AdvanceMoves() = default;
  ~AdvanceMoves() { Finish(); }
  AdvanceMoves(const AdvanceMoves&) = delete;
  AdvanceMoves& operator=(const AdvanceMoves&) = delete;

  // Before Start: move is to be made, after those added before it.
  void Add(Move move);
  bool Planned(const std::string& target) const { return at_.count(target) != 0; }

  // Moves each file into backupFolder + its backup, in order, until
  // stop() says so or Finish is called; without a thread, here and now. A
  // file whose rename fails is let go and left where it was.
  void Start(const std::string& backupFolder, std::function<bool()> stop);

  // The writer's turn for target, once; later turns find it not planned
  // (the same name again later in the archive):
  // kNotPlanned: no move of it was planned;
  // kMoved: the thread moved it;
  // kFailed: its rename failed and its handle is closed: the file is where
  //   it was, and the backup its line names was never made;
  // kHandedOver: not moved yet; move (its handle, names) is the caller's
  //   to move.
  enum class Turn { kNotPlanned, kMoved, kFailed, kHandedOver };
  Turn Take(const std::string& target, Move& move);

  // Stops the moving, lets go of the files not moved (they stay as they
  // were) and returns the moves the thread made, each with its backup
  // open. Once; any later call returns none.
  std::vector<Move> Finish();

 private:
  struct Slot {
    Move move;
    bool taken = false;  // by the thread or the writer
    bool moved = false;  // by the thread
    bool given = false;  // its turn taken by the writer
  };
  static void Run(void* self);

  // Fixed before Start.
  std::vector<Slot> planned_;
  std::unordered_map<std::string, size_t> at_;
  std::string folder_;
  std::function<bool()> stop_;

  Lock lock_;  // guards planned_'s entries and ending_ while the thread runs
  bool ending_ = false;
  std::unique_ptr<JoinableThread> thread_;
};
