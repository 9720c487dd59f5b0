// Two processes append to one index through shared handles, as two stations do.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "fulltext/engine/lexi_codes.h"
#include "fulltext/engine/lexi_engine.h"
#include "fulltext/engine/lexi_format.h"
#include "fulltext/engine/lexi_test_support.h"

namespace virivu::fulltext {
namespace {

std::string textOf(char who, int i) {
  return std::string(who == 'P' ? "PARENT " : "CHILD ") + std::to_string(i * 7919 % 100000);
}

// Every signature of the file equals the signature of the text its record should hold.
void expectSignatures(const std::string& path, const std::vector<std::string>& texts) {
  std::vector<unsigned char> f = testing::readAll(path);
  ASSERT_EQ(f.size(), 512 + texts.size() * 16);
  LexiHeader h;
  std::copy(f.begin(), f.begin() + 512, h.bytes.begin());
  ASSERT_EQ(h.count(), texts.size());
  SignParams p = SignParams::of(h);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::uint8_t sig[16];
    signText(p, texts[i], sig);
    ASSERT_TRUE(std::equal(sig, sig + 16, f.begin() + 512 + long(i * 16))) << "record " << i + 1;
  }
}

// The header is read under its lock, which the other station may hold a moment.
int openShared(LexiEngine& e, const std::string& path) {
  int h;
  while ((h = e.open(path, 32, false)) == lexi::kLockFailed) {
  }
  return h;
}

void sendByte(int fd) {
  char c = 1;
  ASSERT_EQ(::write(fd, &c, 1), 1);
}
bool waitByte(int fd) {
  char c;
  return ::read(fd, &c, 1) == 1;
}

TEST(LexiShared, TwoProcessesAppendInTurn) {
  testing::TempDir dir;
  const std::string path = dir.file("PIN.VEZ");
  {
    LexiEngine e;
    ASSERT_EQ(e.close(e.create(path, 32, 1, true, 1)), 1);
  }
  int toChild[2], toParent[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(toParent), 0);
  const int rounds = 50;
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child station: its own engine, its own shared handle; it answers with the
    // record numbers it was given through its exit status (0 = all as expected).
    int bad = 0;
    {
      ::close(toChild[1]);
      ::close(toParent[0]);
      LexiEngine e;
      int h = openShared(e, path);
      if (h < 0) ::_exit(10);
      char ready = 1;  // opened: the parent may start (an open reads under the lock)
      if (::write(toParent[1], &ready, 1) != 1) ::_exit(12);
      for (int i = 0; i < rounds; ++i) {
        if (!waitByte(toChild[0])) ::_exit(11);
        if (e.add(h, textOf('C', i)) != 2 * i + 2) ++bad;
        char c = 1;
        if (::write(toParent[1], &c, 1) != 1) ::_exit(12);
      }
      if (e.close(h) != 1) ++bad;
    }
    ::_exit(bad == 0 ? 0 : 1);
  }
  ::close(toChild[0]);  // so that a child that dies ends the parent's reads
  ::close(toParent[1]);
  LexiEngine e;
  int h = openShared(e, path);
  ASSERT_GE(h, 0);
  std::vector<std::string> texts;
  ASSERT_TRUE(waitByte(toParent[0]));  // the child's handle is open
  for (int i = 0; i < rounds; ++i) {
    EXPECT_EQ(e.add(h, textOf('P', i)), 2 * i + 1);
    texts.push_back(textOf('P', i));
    texts.push_back(textOf('C', i));
    sendByte(toChild[1]);
    ASSERT_TRUE(waitByte(toParent[0]));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The child's signatures are visible to this station's search.
  e.set(h, "CHILD");
  int children = 0;
  for (std::int32_t r; (r = e.next(h)) > 0;)
    children += e.verify(h, texts[std::size_t(r - 1)], "CHILD", 3);
  EXPECT_EQ(children, rounds);
  EXPECT_EQ(e.close(h), 1);
  expectSignatures(path, texts);
  ::close(toChild[1]);
  ::close(toParent[0]);
}

TEST(LexiShared, TwoProcessesAppendAtOnce) {
  testing::TempDir dir;
  const std::string path = dir.file("PIN.VEZ");
  {
    LexiEngine e;
    ASSERT_EQ(e.close(e.create(path, 32, 1, true, 1)), 1);
  }
  const int each = 300;
  // Both stations append as fast as they can. A refused lock leaves the signature
  // pending; the station writes it with LEXISET, retried until the lock is granted,
  // before its next addition. Every signature must land exactly once.
  auto station = [&](char who) {
    LexiEngine e;
    int h = openShared(e, path);
    if (h < 0) return 10;
    std::int32_t last = 0;
    for (int i = 0; i < each; ++i) {
      std::int32_t r = e.add(h, textOf(who, i));
      if (r == lexi::kLockFailed) {
        // While the file is still empty a refused write shows as NORECS.
        while ((r = e.set(h, "")) == lexi::kLockFailed || r == lexi::kNoRecs) {
        }
        if (r != 1) return 15;
        continue;
      }
      if (r < 1) return 11;
      if (r <= last) return 12;
      last = r;
    }
    int r = e.close(h);  // its header rewrite may meet the other station's lock
    return r == 1 || r == lexi::kLockFailed ? 0 : 13;
  };
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) ::_exit(station('C'));
  EXPECT_EQ(station('P'), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The file holds exactly the signatures of the 600 texts, none lost, none twice.
  std::vector<unsigned char> f = testing::readAll(path);
  ASSERT_EQ(f.size(), 512u + 2 * each * 16);
  LexiHeader hdr;
  std::copy(f.begin(), f.begin() + 512, hdr.bytes.begin());
  EXPECT_EQ(hdr.count(), 2u * each);
  SignParams p = SignParams::of(hdr);
  std::multiset<std::string> want, have;
  for (char who : {'P', 'C'})
    for (int i = 0; i < each; ++i) {
      std::uint8_t sig[16];
      signText(p, textOf(who, i), sig);
      want.insert(std::string(sig, sig + 16));
    }
  for (std::size_t i = 0; i < 2u * each; ++i)
    have.insert(std::string(f.begin() + 512 + long(i * 16), f.begin() + 512 + long(i * 16 + 16)));
  EXPECT_EQ(have, want);
}

}  // namespace
}  // namespace virivu::fulltext
