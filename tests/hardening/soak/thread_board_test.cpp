// The board the watchdog prints on a hang: each thread's last operation,
// whether it is still inside it, and how many it has done.
#include <gtest/gtest.h>

#include "tests/hardening/soak/thread_board.h"

namespace corvantis::testing {
namespace {

TEST(SoakThreadBoard, NamesTheCallEachThreadIsInsideOrReturnedFrom) {
  ThreadBoard board;
  const int host = board.Add("host");
  const int streamer = board.Add("streamer");
  EXPECT_EQ(board.LongestInside(), 0u);
  board.Begin(host, "put_Flag(2)");
  board.End(host);
  board.Begin(streamer, "push frame 7");
  const std::string text = board.Describe();
  EXPECT_NE(text.find("host: returned from put_Flag(2)"), std::string::npos) << text;
  EXPECT_NE(text.find("1 operations done"), std::string::npos) << text;
  EXPECT_NE(text.find("streamer: inside push frame 7"), std::string::npos) << text;
  board.End(streamer);
  EXPECT_EQ(board.LongestInside(), 0u);
  EXPECT_EQ(board.ProgressCount(), 0);
  board.Progress();
  EXPECT_EQ(board.ProgressCount(), 1);
}

}  // namespace
}  // namespace corvantis::testing
