#include "files/claim_index.hpp"

#include <gtest/gtest.h>

namespace vask::claims_detail {

namespace {
file_id existing(const char* name, const char* path, ino_t ino) {
  file_id id{name, path};
  id.exists = id.entry = true;
  id.dev = 7;
  id.ino = ino;
  return id;
}
}  // namespace

// A file the run removed hands its inode on: a file made later under
// another name must not find the removed one's claim by it, while the
// removed name's own claim stays found by its path.
TEST(claim_index, AFileGoneFromItsLastNameIsFoundByItsPathOnly) {
  claim_index index;
  index.add(existing("removed.txt", "/d/removed.txt", 42), "fixed-name file", role::own_output, change::remove,
            planned_open::remove);
  index.add(existing("kept.txt", "/d/kept.txt", 43), "input file", role::input);
  const file_id made = existing("made.txt", "/d/made.txt", 42);  // the inode given again
  const auto any = [](const claim&) { return true; };
  ASSERT_NE(index.find(made, any), nullptr) << "found by inode while the file is there";
  index.forget_inode(7, 42);
  EXPECT_EQ(index.find(made, any), nullptr);
  const claim* own = index.find(existing("removed.txt", "/d/removed.txt", 42), any);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->opening, planned_open::remove);
  EXPECT_NE(index.find(existing("other name", "/d/elsewhere", 43), any), nullptr) << "another file's key stays";
}

}  // namespace vask::claims_detail
