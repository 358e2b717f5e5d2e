// Frames at the pace of the terminal: keys that arrive together draw once, and a frame the
// terminal has not taken yet is never followed by a stale one: the next shows the newest state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::Korvent;
using e2e::MailDir;

using e2e::kSevenNodes;
using e2e::seven_nodes_name;

std::size_t count(const std::string& text, const std::string& what, std::size_t from) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what, from); at != std::string::npos;
       at = text.find(what, at + what.size())) {
    ++n;
  }
  return n;
}

class Frames : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(k.wait_main_screen());
    k.send(e2e::kRight);
    ASSERT_TRUE(k.wait_text(5, 39, seven_nodes_name(0)));
    k.settle();
  }
  MailDir mail{kSevenNodes};
  Korvent k{mail.path()};
};

TEST_F(Frames, KeysThatArriveTogetherDrawOnce) {
  std::size_t before = k.output().size();
  std::string presses;
  for (int i = 0; i < 699; ++i) {
    presses += e2e::kRight;
  }
  k.send(presses);
  ASSERT_TRUE(k.wait_text(5, 39, seven_nodes_name(699)));
  k.settle();
  EXPECT_EQ(k.text_at(5, 39, 6), seven_nodes_name(699));
  // Drawn key by key, each Right would send a frame of some 35 bytes: 24,000 in all.
  EXPECT_LT(k.output().size() - before, 1000U) << "a frame for the newest state, not one a key";
}

TEST_F(Frames, WhileTheTerminalHasNotTakenAFrameTheNextWaitsAndShowsTheNewestState) {
  k.hold_answers(true);  // the terminal is still busy with what it was sent
  std::size_t before = k.output().size();
  k.send(e2e::kRight);
  ASSERT_TRUE(k.wait_text(5, 39, seven_nodes_name(1)));
  std::size_t after_first = k.output().size();
  for (int i = 0; i < 3; ++i) {
    k.send(e2e::kRight);
  }
  k.settle();
  EXPECT_EQ(k.output().size(), after_first) << "no frame before the terminal has taken the last";
  EXPECT_EQ(k.text_at(5, 39, 5), seven_nodes_name(1));
  k.hold_answers(false);
  ASSERT_TRUE(k.wait_text(5, 39, seven_nodes_name(4))) << "then the difference to the newest state";
  k.settle();
  for (std::size_t press : {2, 3}) {
    EXPECT_EQ(k.output().find(seven_nodes_name(press), before), std::string::npos)
        << seven_nodes_name(press) << " was never worth drawing";
  }
  EXPECT_EQ(count(k.output(), "\x1b[5n", after_first), 1U) << "one frame, one status report";
}

}  // namespace
