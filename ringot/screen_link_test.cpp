#include "ringot/screen_link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "ringot/protocol.h"

namespace mv::ringot {
namespace {

// The calendar's end against a stand-in resident one that the test speaks for.
class ScreenLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/screen_link_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    place_.socket = dir_ + "/s";
    listen_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, place_.socket.c_str(), place_.socket.size() + 1);
    ASSERT_EQ(bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listen_, 4), 0);
  }
  void TearDown() override {
    if (peer_ >= 0) close(peer_);
    close(listen_);
    std::filesystem::remove_all(dir_);
  }
  // Opens the link with descriptor fd and accepts it; returns what the link sent and the
  // descriptors that came with it.
  std::string open_link(int fd, std::vector<int>* fds) {
    EXPECT_TRUE(link_.open(place_, fd));
    peer_ = accept(listen_, nullptr, nullptr);
    char buf[64];
    ssize_t n = receive_with_descriptors(peer_, buf, sizeof buf, fds, false);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
  }
  void say(const std::string& s) {
    ASSERT_EQ(write(peer_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  std::string dir_;
  Place place_;
  int listen_ = -1, peer_ = -1;
  ScreenLink link_;
};

TEST_F(ScreenLinkTest, SendsItsTerminalTakesRingsDropsLateOnesAndAnswersShown) {
  int null = open("/dev/null", O_RDWR);
  std::vector<int> fds;
  EXPECT_EQ(open_link(null, &fds), "SCREEN\n");
  ASSERT_EQ(fds.size(), 1u);
  struct stat a {
  }, b{};
  fstat(null, &a);
  fstat(fds[0], &b);
  EXPECT_EQ(a.st_rdev, b.st_rdev);  // the very device, as a descriptor
  close(fds[0]);
  close(null);

  EXPECT_TRUE(link_.take().empty());
  say("OK\nRING 1 21:30 Call home\nRING 2 00:05 \nRING 3 12:00\nLATE 1\nRING 4 09:3");
  std::vector<HandedAlarm> got = link_.take();
  EXPECT_EQ(got, (std::vector<HandedAlarm>{{2, {0, 5}, ""}, {3, {12, 0}, ""}}));
  say("0 x y\n");  // the rest of a line that came in two parts
  got = link_.take();
  EXPECT_EQ(got, (std::vector<HandedAlarm>{{4, {9, 30}, "x y"}}));
  say("LATE 4\n");  // too late to take back what was read
  EXPECT_TRUE(link_.take().empty());
  EXPECT_TRUE(link_.is_open());
  link_.shown(4);
  char buf[32];
  ssize_t n = read(peer_, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "SHOWN 4\n");
}

TEST_F(ScreenLinkTest, RefusalMalformedLinesAndTheEndCloseTheLink) {
  for (const char* said : {"ERR no terminal\n", "RING x 21:30 a\n", "RING 1 25:00 a\n",
                           "RING 1 21:30x\n", "LATE\n", "HELLO\n", ""}) {
    int null = open("/dev/null", O_RDWR);
    std::vector<int> fds;
    open_link(null, &fds);
    for (int fd : fds) close(fd);
    close(null);
    if (*said) {
      say(said);
    } else {
      close(peer_);
      peer_ = -1;
    }
    EXPECT_TRUE(link_.take().empty()) << said;
    EXPECT_FALSE(link_.is_open()) << said;
    if (peer_ >= 0) close(peer_);
    peer_ = -1;
  }
  // Nobody listening: the link stays closed.
  Place nowhere;
  nowhere.socket = dir_ + "/none";
  EXPECT_FALSE(link_.open(nowhere, 0));
  EXPECT_FALSE(link_.is_open());
}

}  // namespace
}  // namespace mv::ringot
