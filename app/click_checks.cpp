#include "app/click_checks.h"

#include <string>

#include "platform/folders.h"
#include "platform/resources.h"
#include "platform/sync.h"

namespace {

// The first look at the folder the click found, taken while the user reads
// the notice. Each Retry looks again.
struct AdvanceSurvey {
  std::string folder;  // the folder looked at; empty: none was
  ExistingTargets existing;
};

// Read and checked once: the payload does not change while the program
// runs, and a damaged one stays damaged. The work runs on a thread of its
// own from the click on, while the user reads the notice: what it costs is
// touching every page of the payload for the first time (under Wine, about
// 190 ms for 166 MB, against 12 ms for the checksum once they are in
// memory), and the staging reads the same pages right after.
// Never destroyed: the program may end while the thread still works.
CarriedPayload* carried = nullptr;
JoinableThread* checking = nullptr;
// The folder's survey, at each click, on a thread beside the checksum's:
// over a previous installation of thousands of files it lists hundreds of
// folders (0.2 s under Wine), mostly waiting for the system. It only reads,
// and a payload that turns out damaged makes nothing of it.
AdvanceSurvey* advance = nullptr;
JoinableThread* surveying = nullptr;

PayloadFacts ReadCarriedFacts(const ResourceBytes& archive) {
  if (archive.data == nullptr) return PayloadFacts();
  return ReadPayloadFacts(static_cast<const unsigned char*>(archive.data), archive.size);
}

void CheckPayload(void*) {
  const ResourceBytes archive = LoadResourceBytes(RES_PAYLOAD);
  const ResourceBytes checksum = LoadResourceBytes(RES_PAYLOAD_CHECKSUM);
  const auto* bytes = static_cast<const unsigned char*>(archive.data);
  carried->intact =
      bytes != nullptr &&
      MatchesChecksum(bytes, archive.size, static_cast<const unsigned char*>(checksum.data),
                      checksum.size);
  if (carried->intact) carried->facts = ReadCarriedFacts(archive);
}

void SurveyInAdvance(void*) {
  const PayloadFacts facts = ReadCarriedFacts(LoadResourceBytes(RES_PAYLOAD));
  if (facts.read) {
    advance->existing = SurveyFolder(advance->folder, facts);
  } else {
    advance->folder.clear();
  }
}

// Joins a thread of these and forgets it.
void JoinAndForget(JoinableThread*& thread) {
  if (thread == nullptr) return;
  thread->Join();
  delete thread;
  thread = nullptr;
}

void BeginPayloadCheck() {
  if (carried != nullptr) return;
  carried = new CarriedPayload;
  checking = new JoinableThread;
  if (!checking->Start(&CheckPayload, nullptr, 1 << 20)) {
    delete checking;
    checking = nullptr;
    CheckPayload(nullptr);  // no thread: the click waits for it instead
  }
}

}  // namespace

ExistingTargets SurveyFolder(const Text& installFolder, const PayloadFacts& payload) {
  return SurveyTargets(installFolder, payload.entries, &ListFolderItems);
}

void BeginClickChecks(const Text& installFolder, bool mayLook) {
  BeginPayloadCheck();
  JoinAndForget(surveying);  // an earlier click's, which stopped before its checks
  if (advance == nullptr) advance = new AdvanceSurvey;
  advance->folder.clear();
  advance->existing = ExistingTargets();
  if (!mayLook) return;
  advance->folder = installFolder;
  surveying = new JoinableThread;
  if (!surveying->Start(&SurveyInAdvance, nullptr, 1 << 20)) {
    // No thread: the click's checks survey the folder themselves.
    delete surveying;
    surveying = nullptr;
    advance->folder.clear();
  }
}

const CarriedPayload& CheckedPayload() {
  BeginPayloadCheck();
  JoinAndForget(checking);
  return *carried;
}

bool TakeAdvanceSurvey(const std::string& installFolder, ExistingTargets& existing) {
  JoinAndForget(surveying);
  if (advance == nullptr || advance->folder.empty() || advance->folder != installFolder) {
    return false;
  }
  existing = std::move(advance->existing);
  advance->folder.clear();
  return true;
}
