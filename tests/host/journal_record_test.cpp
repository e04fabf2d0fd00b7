// The journal's text: what each kind of line may name. A journal is read
// from a folder anyone may have written, so every line that could lead an
// undo outside the installation folder refuses the whole journal.
#include "extract/journal_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(JournalRecord, LinesAnInstallationWritesReadBack) {
  const std::vector<RecordLine> written = {
      {'O', {}, {}, 2, {}},
      {'D', "sub", {}, 0, {}},
      {'F', "sub\\程序.dll", {}, 0, {}},
      {'B', "Config.ini", "0\\0", 0, {}},
      {'B', "a.txt", "1\\63", 0, {}},
      {'R', {}, "2\\5", 0, {}},
      {'T', "sub\\kept.dll", {}, 0, {0x21, 130184916380000000ULL, 0, UINT64_MAX}},
      {'C', {}, {}, 0, {}},
  };
  std::string text;
  for (const RecordLine& line : written) text += FormatRecordLine(line);
  EXPECT_EQ(text.substr(0, 6), "O\t2\nD\t");
  std::vector<RecordLine> read;
  ASSERT_TRUE(ParseRecord(text, read));
  ASSERT_EQ(read.size(), written.size());
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].kind, written[i].kind);
    EXPECT_EQ(read[i].path, written[i].path);
    EXPECT_EQ(read[i].backup, written[i].backup);
    EXPECT_EQ(read[i].levels, written[i].levels);
    EXPECT_EQ(read[i].state.attributes, written[i].state.attributes);
    EXPECT_EQ(read[i].state.creationTime, written[i].state.creationTime);
    EXPECT_EQ(read[i].state.accessTime, written[i].state.accessTime);
    EXPECT_EQ(read[i].state.writeTime, written[i].state.writeTime);
  }
  // The process ended while it wrote its last line: that line is left out.
  ASSERT_TRUE(ParseRecord("F\ta.txt\nF\tb.t", read));
  EXPECT_EQ(read.size(), 1u);
}

TEST(JournalRecord, ALineThatNamesWhatItMayNotRefusesTheJournal) {
  const char* const refused[] = {
      "F\t..\\victim\\a.txt\n",                      // up and out
      "F\tsub\\..\\..\\a.txt\n",                     // out through a level
      "F\t. .\\a.txt\n",                             // dots and spaces Windows may take for ".."
      "F\tC:\\victim\\a.txt\n",                      // a drive
      "F\tC:a.txt\n",                                // a drive's current folder
      "F\t\\victim\\a.txt\n",                        // the drive's root
      "F\t\\\\server\\share\\a.txt\n",               // a network path
      "F\ta.txt:hidden\n",                           // a stream
      "F\tsub/../a.txt\n",                           // a slash
      "F\tsub\\\\a.txt\n",                           // an empty level
      "F\tsub\\\n",                                  // a trailing separator
      "F\t.\\a.txt\n",                               // the folder itself
      "F\tcon\\a.txt\n",                             // a device
      "F\t~bk\\journal\n",                           // the record itself
      "F\t\n",                                       // nothing
      "F\ta.txt\textra\n",                           // a field too many
      "B\t..\\..\\plant.txt\tb.txt\n",               // a backup outside the backup folder
      "B\t0\\0\t..\\victim\\b.txt\n",                // a target outside the folder
      "B\t0\\64\tb.txt\n",                           // a slot past its shard
      "B\t00\\1\tb.txt\n",                           // not the name a backup is given
      "B\t0\tb.txt\n",                               // no shard
      "R\t0\\0\\x\n",                                // a backup below a backup
      "O\t0\n",                                      // no level
      "O\t999\n",                                    // more levels than any path has
      "D\tsub\nO\t1\n",                              // levels after the first line
      "C\nF\ta.txt\n",                               // a change after the completion
      "C\textra\n",                                  // a field on the completion
      "T\t33\t1\t2\t3\t..\\a.txt\n",                 // a kept file outside the folder
      "T\t33\t1\t2\ta.txt\n",                        // a time too few
      "T\t4294967296\t1\t2\t3\ta.txt\n",             // attributes past 32 bits
      "T\t33\t18446744073709551616\t2\t3\ta.txt\n",  // a time past 64 bits
      "T\t33\t01\t2\t3\ta.txt\n",                    // a leading zero
      "T\t-1\t1\t2\t3\ta.txt\n",                     // not a number
      "X\ta.txt\n",                                  // an unknown kind
      "FF\ta.txt\n",                                 // a kind of two letters
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    std::vector<RecordLine> lines;
    EXPECT_FALSE(ParseRecord(std::string("F\tgood.txt\n") + text, lines));
  }
}

TEST(JournalRecord, PathsBelowTheFolderBecomeRelative) {
  std::string relative;
  EXPECT_TRUE(RelativeRecordPath("D:\\P\\", "D:\\P\\sub\\", relative));
  EXPECT_EQ(relative, "sub");
  EXPECT_TRUE(RelativeRecordPath("D:\\P\\", "D:\\P\\sub\\a.txt", relative));
  EXPECT_EQ(relative, "sub\\a.txt");
  EXPECT_FALSE(RelativeRecordPath("D:\\P\\", "D:\\P\\", relative));
  EXPECT_FALSE(RelativeRecordPath("D:\\P\\", "D:\\Q\\a.txt", relative));
  EXPECT_FALSE(RelativeRecordPath("D:\\P\\", "D:\\P\\..\\a.txt", relative));
  // A backslash that is the second byte of a two-byte character separates nothing.
  EXPECT_TRUE(RelativeRecordPath("D:\\P\\", "D:\\P\\\x81\x5C", relative));
  EXPECT_EQ(relative, "\x81\x5C");
}

TEST(JournalRecord, MadeLevelsAreTheFolderAndItsParentsOnly) {
  EXPECT_EQ(InnermostLevels("D:\\Brivona软件\\BrivonaJuniper", 2),
            (std::vector<std::string>{"D:\\Brivona软件\\", "D:\\Brivona软件\\BrivonaJuniper\\"}));
  // Never the root, however many a journal claims.
  EXPECT_EQ(InnermostLevels("D:\\a\\b\\", 9), (std::vector<std::string>{"D:\\a\\", "D:\\a\\b\\"}));
  EXPECT_EQ(InnermostLevels("\\\\srv\\share\\a", 9),
            (std::vector<std::string>{"\\\\srv\\share\\a\\"}));
  EXPECT_TRUE(InnermostLevels("D:\\", 3).empty());
}

}  // namespace
