// The writer's rules between lanes, with two lanes driven by hand: each
// step that an ordering depends on waits for a signal of the other lane, so
// that the ordering comes about whatever the threads' timing.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "extract/install_journal.h"
#include "extract/write_pipeline.h"
#include "extract/zip_entry_info.h"
#include "platform/file_failure.h"
#include "tests/host/zip_fixtures/temp_folder.h"

namespace {

using namespace zip_fixtures;

constexpr size_t kRound = 1000;

// Steps one thread reaches and another waits for. Only a hang waits a
// minute: the wait then gives up, the caller goes on and the test fails on
// its false.
class Steps {
 public:
  void Reach(int step) {
    {
      std::lock_guard<std::mutex> held(lock_);
      reached_ = std::max(reached_, step);
    }
    changed_.notify_all();
  }
  bool Await(int step) {
    std::unique_lock<std::mutex> held(lock_);
    return changed_.wait_for(held, std::chrono::minutes(1), [&] { return reached_ >= step; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int reached_ = 0;
};

// What one lane hands over, as the extraction's walk does: an entry taken,
// its file, rounds of kRound bytes of one value, its end.
class Hand {
 public:
  Hand(WritePipeline& pipeline, int32_t lane, const std::string& folder)
      : pipeline_(pipeline), lane_(lane), folder_(folder) {}
  int32_t Take() { return pipeline_.TakeEntry(lane_); }
  void Begin(int32_t index, const std::string& name) {
    ZipEntryInfo entry;
    entry.fileAttributes = kAttributeArchive;
    pipeline_.HandOverFile(lane_, index, WindowsPath(folder_ + "/" + name), entry);
  }
  // False once the pipeline wants no more of the entry.
  bool Round(char value) {
    EntryDataSink& sink = pipeline_.DataSink(lane_);
    unsigned char* buffer = sink.LendBuffer();
    std::memset(buffer, value, kRound);
    return sink.Deliver(buffer, kRound);
  }
  // count rounds; false as soon as one is not wanted.
  bool Rounds(size_t count, char value) {
    for (size_t round = 0; round < count; ++round) {
      if (!Round(value)) return false;
    }
    return true;
  }
  void End(bool whole) { pipeline_.EndFile(lane_, whole); }
  WritePipeline& pipeline() { return pipeline_; }

 private:
  WritePipeline& pipeline_;
  int32_t lane_;
  std::string folder_;
};

using LaneWork = std::function<void(Hand&)>;

struct SecondLane {
  const LaneWork* work;
  const std::string* folder;
};

void RunSecondLane(void* context, WritePipeline& pipeline, int32_t lane) {
  const SecondLane& second = *static_cast<SecondLane*>(context);
  Hand hand(pipeline, lane, *second.folder);
  (*second.work)(hand);
  pipeline.LaneDone(lane);
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* listing = opendir(folder.c_str())) {
    while (const dirent* item = readdir(listing)) {
      const std::string name = item->d_name;
      if (name != "." && name != ".." && name != InstallJournal::kBackupFolderName) {
        names.push_back(name);
      }
    }
    closedir(listing);
  }
  return names;
}

class TwoLanes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir(destination_.c_str(), 0755), 0);
    BeginJournal();
  }
  void BeginJournal() {
    journal_ = std::make_unique<InstallJournal>();
    ASSERT_TRUE(journal_->Begin(WindowsPath(destination_), 0));
  }

  // Lane 0's work on this thread, lane 1's on the pipeline's second lane;
  // the first failing entry, as Finish gives it.
  int32_t Run(const LaneWork& first, const LaneWork& second) {
    SecondLane context{&second, &destination_};
    WritePipeline pipeline(*journal_, 2, &RunSecondLane, &context);
    Hand hand(pipeline, 0, destination_);
    first(hand);
    const int32_t failed = pipeline.Finish();
    cause_ = pipeline.FailureCause();
    return failed;
  }

  std::string Out(const std::string& name) const { return destination_ + "/" + name; }

  TempFolder folder_;
  std::string destination_ = folder_ / "dest";
  std::unique_ptr<InstallJournal> journal_;
  Steps steps_;
  FileFailure cause_ = FileFailure::kNone;
  const size_t share_ = WritePipeline::LaneBuffers(2);
};

// The later entry needs twice its lane's buffers while the earlier one, on
// the other lane, stays open: its buffers come back as they are written,
// though neither entry counts as finished before the earlier one. Should
// the earlier entry's data then prove bad, the later file, begun meanwhile
// over one of the user's, is still written whole, the rounds it gets after
// the failure included, and the undo puts the user's file back.
TEST_F(TwoLanes, ALaterEntryIsWrittenWhileAnEarlierOneIsOpen) {
  for (const bool earlierWhole : {true, false}) {
    SCOPED_TRACE(earlierWhole);
    WriteBytes(Out("later.bin"), "the user's");
    Steps steps;
    bool laterGoesOn = false;
    int32_t finishedMeanwhile = -1;
    const int32_t failed = Run(
        [&](Hand& lane) {
          ASSERT_EQ(lane.Take(), 0);
          lane.Begin(0, "first.bin");
          lane.Rounds(2, 'f');  // the second round hands the file over: it has begun
          steps.Reach(1);
          laterGoesOn = steps.Await(2);
          finishedMeanwhile = lane.pipeline().CompletedThrough();
          lane.Round('f');
          lane.End(earlierWhole);
          steps.Reach(3);
        },
        [&](Hand& lane) {
          steps.Await(1);
          ASSERT_EQ(lane.Take(), 1);
          lane.Begin(1, "later.bin");
          lane.Rounds(2 * share_, 'l');
          steps.Reach(2);
          steps.Await(3);
          lane.Rounds(share_, 'l');
          lane.End(true);
        });
    EXPECT_TRUE(laterGoesOn);
    EXPECT_EQ(finishedMeanwhile, 0);
    EXPECT_EQ(failed, earlierWhole ? -1 : 0);
    EXPECT_EQ(ReadBytes(Out("first.bin")), std::string(3 * kRound, 'f'));
    EXPECT_EQ(ReadBytes(Out("later.bin")), std::string(3 * share_ * kRound, 'l'));
    UndoLeft left;
    journal_->RollBack(left);
    EXPECT_TRUE(left.Empty());
    EXPECT_EQ(Names(destination_), std::vector<std::string>{"later.bin"});
    EXPECT_EQ(ReadBytes(Out("later.bin")), "the user's");
    BeginJournal();
  }
}

// The later entry has the name of the earlier one, still open on the other
// lane: it begins only once that file is written and closed, while its
// lane, out of buffers, waits; the writer goes on with the earlier file
// meanwhile, and the later entry's bytes are what stays.
TEST_F(TwoLanes, TheSameNameWaitsForTheEarlierFileOnAnotherLane) {
  const int32_t failed = Run(
      [&](Hand& lane) {
        ASSERT_EQ(lane.Take(), 0);
        lane.Begin(0, "same.txt");
        lane.Rounds(2, '0');
        steps_.Reach(1);
        steps_.Await(2);
        lane.Rounds(share_, '0');
        lane.End(true);
      },
      [&](Hand& lane) {
        steps_.Await(1);
        ASSERT_EQ(lane.Take(), 1);
        lane.Begin(1, "same.txt");
        lane.Rounds(share_, '1');
        steps_.Reach(2);  // the next round waits for a buffer
        lane.Rounds(share_, '1');
        lane.End(true);
      });
  EXPECT_EQ(failed, -1);
  EXPECT_EQ(ReadBytes(Out("same.txt")), std::string(2 * share_ * kRound, '1'));
}

// Lane 1 has used every buffer of its own on entry 1, which cannot begin
// before entry 0 has, and waits for one, when entry 0 ends the extraction:
// a cancel, an entry that cannot be read, or data found bad. The waiting
// lane is let go and the undo leaves the folder empty; where the end is
// known before entry 0 begins, entry 1 is never created and no later entry
// is taken. (Bad data is found at the end of a file that has begun: entry 1
// may begin meanwhile, and its lane go on.)
TEST_F(TwoLanes, AnEndWhileALaneWaitsForABuffer) {
  enum class End { kCancel, kUnreadable, kBadData };
  for (const End end : {End::kCancel, End::kUnreadable, End::kBadData}) {
    SCOPED_TRACE(static_cast<int>(end));
    Steps steps;
    int32_t takenAfter = 0;
    const int32_t failed = Run(
        [&](Hand& lane) {
          ASSERT_EQ(lane.Take(), 0);
          steps.Reach(1);
          steps.Await(2);
          if (end == End::kUnreadable) {
            lane.pipeline().FailEntry(0, 0);
            return;
          }
          if (end == End::kCancel) lane.pipeline().Cancel();
          lane.Begin(0, "first.bin");
          // The first round goes without a look at the ledger, as the
          // reader's rounds go two at a time.
          const bool wanted = lane.Round('f') && lane.Round('f');
          EXPECT_EQ(wanted, end != End::kCancel);
          lane.End(false);
        },
        [&](Hand& lane) {
          steps.Await(1);
          ASSERT_EQ(lane.Take(), 1);
          lane.Begin(1, "later.bin");
          lane.Rounds(share_, 'l');
          steps.Reach(2);  // the next round waits for a buffer
          lane.End(lane.Rounds(share_, 'l'));
          takenAfter = lane.Take();
        });
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(cause_, end == End::kCancel ? FileFailure::kCancelled : FileFailure::kOther);
    if (end != End::kBadData) {
      EXPECT_EQ(takenAfter, -1);
      EXPECT_FALSE(Exists(Out("later.bin")));
    }
    UndoLeft left;
    journal_->RollBack(left);
    EXPECT_TRUE(left.Empty());
    EXPECT_EQ(Names(destination_), std::vector<std::string>());
    BeginJournal();
  }
}

}  // namespace
