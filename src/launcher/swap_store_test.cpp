#include "launcher/swap_store.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace fs = std::filesystem;
using virivu::launcher::SwapStore;

namespace {

// A write call for which the disk of the first file fills up after `room` bytes;
// the files after it have room.
SwapStore::WriteFn fullAfter(std::size_t room) {
  return [room, used = std::size_t(0), full = false](int fd, const void* p,
                                                     std::size_t n) mutable -> ssize_t {
    if (full) return ::write(fd, p, n);
    if (used >= room) {
      full = true;
      errno = ENOSPC;
      return -1;
    }
    std::size_t k = std::min(n, room - used);
    used += k;
    return ::write(fd, p, k);
  };
}

std::string bytes(std::size_t n) {
  std::string b(n, '\0');
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<char>('a' + i % 26);
  return b;
}

}  // namespace

TEST(SwapStore, AFullDiskMovesTheRestToTheNextLocationAndReadingJoinsThem) {
  virivu::testing::TempDir d;
  fs::create_directories(d.path / "A");
  fs::create_directories(d.path / "B");
  std::string data = bytes(10000);
  {
    SwapStore st({d / "A", d / "B"}, false, "TEMP0000.RAM");
    st.setWrite(fullAfter(4096));
    ASSERT_EQ(st.write(data), 0);
    auto paths = st.paths();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(fs::file_size(paths[0]), 4096u);
    EXPECT_EQ(fs::file_size(paths[1]), 10000u - 4096u);
    std::string back;
    ASSERT_EQ(st.read(0, data.size(), back), 0);
    EXPECT_EQ(back, data);
    ASSERT_EQ(st.read(4000, 200, back), 0);  // across the two files
    EXPECT_EQ(back, data.substr(4000, 200));
    fs::resize_file(paths[1], 100);  // the second file cut short: a failed read
    EXPECT_EQ(st.read(0, data.size(), back), 16);
    st.release();
    EXPECT_TRUE(fs::is_empty(d.path / "A"));
    EXPECT_TRUE(fs::is_empty(d.path / "B"));
  }
  {
    // One location only: no further place for the rest.
    SwapStore st({d / "A"}, false, "TEMP0000.RAM");
    st.setWrite(fullAfter(100));
    EXPECT_EQ(st.write(data), 12);
    st.release();
    EXPECT_TRUE(fs::is_empty(d.path / "A"));
  }
  {
    // A failing write that is not a full disk.
    SwapStore st({d / "A", d / "B"}, true, "TEMP0000.RAM");
    st.setWrite([](int, const void*, std::size_t) -> ssize_t {
      errno = EIO;
      return -1;
    });
    EXPECT_EQ(st.write(data), 15);
  }
  EXPECT_TRUE(fs::is_empty(d.path / "A"));  // the store deletes its files when it goes
}
