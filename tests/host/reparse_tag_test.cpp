#include "platform/reparse_tag.h"

#include <gtest/gtest.h>

namespace {

struct TagCase {
  const char* kind;
  uint32_t tag;
  bool leadsElsewhere;
};

// Tags as Windows defines them (IO_REPARSE_TAG_*).
const TagCase kTags[] = {
    {"symbolic link", 0xA000000C, true},
    {"mount point or junction", 0xA0000003, true},
    {"Linux subsystem symbolic link", 0xA000001D, true},
    {"cloud", 0x9000001A, false},
    {"cloud with a provider's bits", 0x9000701A, false},
    {"deduplication", 0x80000013, false},
    {"WIM boot", 0x80000008, false},
    {"app execution alias", 0x8000001B, false},
    {"hierarchical storage", 0xC0000004, false},
    {"projected file system", 0x9000001C, false},
    {"a third party's tag", 0x00000123, true},
    {"no tag reported", 0x00000000, true},
};

TEST(ReparseTag, OnlyNameSurrogatesAndUnknownTagsLeadElsewhere) {
  for (const TagCase& item : kTags) {
    EXPECT_EQ(LeadsElsewhere(kAttributeReparsePoint | 0x10, item.tag), item.leadsElsewhere)
        << item.kind;
    EXPECT_EQ(LeadsElsewhere(kAttributeReparsePoint | 0x20, item.tag), item.leadsElsewhere)
        << item.kind << ", a file";
  }
}

TEST(ReparseTag, WithoutTheAttributeTheTagMeansNothing) {
  // A find's dwReserved0 is only a tag when the attribute says so.
  EXPECT_FALSE(LeadsElsewhere(0x10, 0xA000000C));
  EXPECT_FALSE(LeadsElsewhere(0x20, 0));
}

}  // namespace
