/*
 * Plays scripted terminal answers and made-up times against the record of what has been asked. The
 * calls follow a fixed course: at_take gives the query text, sent and frame_sent start the
 * waiting, heard and expire end it, and the take functions hand out what was learnt, once. An
 * AwaitedAnswers shared with the query object carries the number of answers outstanding and a
 * deadline, from which drain works without the object itself. The tests follow both sides, since
 * the shared count can fall before the object has heard the answer.
 */
#include "console/internal/queries.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using answers::Answer;
using Kind = answers::Answer::Kind;
using queries::ModesDue;
using queries::Ms;
using queries::Size;

// What the terminal answers, and when; Kind::None only lets the time pass.
struct Event {
  Ms at;
  Answer answer;
};

// What the queries hold after the events: awaited, learnt, due.
struct State {
  bool answer_awaited;
  bool position_awaited;
  bool frame_held;
  bool protocol;
  ModesDue due;
  std::optional<Size> size;
  bool frame_reports;  // a status report follows the next frame
  int drain_ends;      // answers the drain at a hand-back would wait for
};

constexpr Answer kFlags{Kind::KeyboardFlags};
constexpr Answer kAttributes{Kind::DeviceAttributes};
constexpr Answer kReport{Kind::StatusReport};
constexpr Answer kXterm{Kind::SecondaryAttributes, 41};
constexpr Answer kScreen{Kind::SecondaryAttributes, 83};
// In a mode report 0 says that the terminal does not know the mode, and 2 that it knows it but has
// it switched off.
constexpr Answer kSgrKnown{Kind::SgrMouseMode, 2};
constexpr Answer kSgrUnknown{Kind::SgrMouseMode, 0};
// A position comes as row and then column, a Size is width and then height: 30, 100 here becomes
// Size{100, 30} in the tests.
constexpr Answer kPosition{Kind::CursorPosition, 30, 100};
// The frame sent with the start-up query: 3,600 bytes take 3,750 ms at 9600 baud.
constexpr std::size_t kFrameBytes = 3600;
// A second for the answer plus the frame's time on the line: 3,600 bytes at ten bits each over
// 9,600 bits a second are 3.75 seconds.
constexpr Ms kFrameBound = 1000 + 3750;

State after(bool mouse_allowed, bool size_unknown, const std::vector<Event>& events) {
  queries::AwaitedAnswers shared;
  queries::Queries q(shared);
  std::string asked = q.at_take(mouse_allowed, size_unknown);
  // Read before anything is sent. With the size unknown the first frame is held back, so
  // frame_sent must not be called for it and no report of its own is awaited.
  bool held_at_take = q.frame_held();
  q.sent(0);
  if (!held_at_take) {
    q.frame_sent(0, kFrameBytes);
  }
  Ms now = 0;
  for (const Event& event : events) {
    now = event.at;
    // Time runs out before the answer is heard, so an answer that arrives at or past its bound
    // meets a query already given up.
    q.expire(now);
    if (event.answer.kind != Kind::None) {
      q.heard(event.answer);
    }
  }
  answers::Awaiting awaiting = q.awaiting();
  // Braces are evaluated from left to right, so the held frame and the protocol are read before
  // the take calls, which empty what they return.
  return {awaiting.answer,
          awaiting.position,
          q.frame_held(),
          q.keyboard_protocol(),
          q.take_modes_due(),
          q.take_size(),
          !q.frame_report().empty(),
          static_cast<int>(shared.ends)};
}

TEST(Queries, WhatTheAnswersAndTheTimeLeaveAwaitedLearntAndDue) {
  const ModesDue none{};
  // The first flag is the keyboard protocol, the second the mouse.
  const ModesDue mouse{false, true};
  const ModesDue both{true, true};
  // In the row with flags alone, the attributes and two status reports, one from start-up and one
  // behind the frame, are still to come. That makes 3 for the drain and holds the next frame; the
  // keyboard mode is due at once, while the mouse waits for the attributes.
  const struct {
    const char* terminal;
    std::vector<Event> events;
    State state;
    bool mouse_allowed;
    bool size_unknown;
  } cases[] = {
      {"xterm, everything answered",
       {{5, kXterm}, {5, kSgrKnown}, {5, kReport}, {5, kAttributes}, {40, kReport}},
       {false, false, false, false, mouse, std::nullopt, true, 0},
       true,
       false},
      {"the frame not yet taken: the next waits",
       {{5, kXterm}, {5, kSgrKnown}, {5, kReport}, {5, kAttributes}},
       {true, false, true, false, mouse, std::nullopt, true, 1},
       true,
       false},
      {"GNU screen: no mouse",
       {{5, kScreen}, {5, kReport}, {5, kAttributes}, {9, kReport}},
       {false, false, false, false, none, std::nullopt, true, 0},
       true,
       false},
      {"the SGR form unknown: no mouse",
       {{5, kSgrUnknown}, {5, kReport}, {5, kAttributes}, {9, kReport}},
       {false, false, false, false, none, std::nullopt, true, 0},
       true,
       false},
      {"mouse left off",
       {{5, kXterm}, {5, kReport}, {5, kAttributes}, {9, kReport}},
       {false, false, false, false, none, std::nullopt, true, 0},
       false,
       false},
      {"the keyboard protocol: flags before the attributes",
       {{5, kFlags}, {5, kReport}, {5, kAttributes}, {9, kReport}},
       {false, false, false, true, both, std::nullopt, true, 0},
       true,
       false},
      {"flags alone, the attributes still to come",
       {{5, kFlags}},
       {true, false, true, true, {true, false}, std::nullopt, true, 3},
       true,
       false},
      {"flags after the attributes come too late",
       {{5, kReport}, {5, kAttributes}, {5, kFlags}, {9, kReport}},
       {false, false, false, false, mouse, std::nullopt, true, 0},
       true,
       false},
      {"no status report before the attributes: frames go out unpaced",
       {{5, kAttributes}},
       {false, false, false, false, mouse, std::nullopt, false, 0},
       true,
       false},
      {"silent for a second: the start-up query given up, the frame still awaited",
       {{1000, {}}},
       {true, false, true, false, none, std::nullopt, true, 2},
       true,
       false},
      {"silent past the frame's time at 9600 baud: nothing awaited, frames unpaced",
       {{kFrameBound, {}}},
       {false, false, false, false, none, std::nullopt, false, 0},
       true,
       false},
      {"a status report after that: paced again",
       {{kFrameBound, {}}, {kFrameBound + 10, kReport}},
       {false, false, false, false, none, std::nullopt, true, 0},
       true,
       false},
      {"a line of 0x0: the first frame waits for the position",
       {},
       {true, true, true, false, none, std::nullopt, true, 3},
       true,
       true},
      {"a line of 0x0 answered: the size",
       {{5, kPosition}, {5, kXterm}, {5, kReport}, {5, kAttributes}},
       {false, false, false, false, mouse, Size{100, 30}, true, 0},
       true,
       true},
      {"a line of 0x0, the attributes before the position: none will come",
       {{5, kReport}, {5, kAttributes}},
       {false, false, false, false, mouse, queries::Queries::kFallbackSize, true, 0},
       true,
       true},
      {"a line of 0x0, silent for a second: the fallback, frames unpaced",
       {{1000, {}}},
       {false, false, false, false, none, queries::Queries::kFallbackSize, false, 0},
       true,
       true},
  };
  for (const auto& c : cases) {
    State s = after(c.mouse_allowed, c.size_unknown, c.events);
    // Names the terminal in a failure below, as the rows share the same checks.
    SCOPED_TRACE(c.terminal);
    EXPECT_EQ(s.answer_awaited, c.state.answer_awaited);
    EXPECT_EQ(s.position_awaited, c.state.position_awaited);
    EXPECT_EQ(s.frame_held, c.state.frame_held);
    EXPECT_EQ(s.protocol, c.state.protocol);
    EXPECT_EQ(s.due, c.state.due);
    EXPECT_EQ(s.size, c.state.size);
    EXPECT_EQ(s.frame_reports, c.state.frame_reports);
    EXPECT_EQ(s.drain_ends, c.state.drain_ends);
  }
}

TEST(Queries, WhatIsAskedAndWhenItsBoundIsOver) {
  queries::AwaitedAnswers shared;
  queries::Queries q(shared);
  // The cursor is sent far beyond the corner, where the terminal stops it at the last row and
  // column, so the position reported is the size. The device attributes are asked last: once they
  // are answered, optional answers that have not come are no longer waited for.
  EXPECT_EQ(q.at_take(true, true), "\x1b[999;999H\x1b[6n\x1b[?u\x1b[>c\x1b[?1006$p\x1b[5n\x1b[c");
  EXPECT_EQ(q.ms_to_bound(0), -1) << "nothing awaited before it goes out";
  q.sent(100);
  EXPECT_EQ(q.ms_to_bound(400), 700) << "a second from the question";
  // Sent at 100 ms with a bound of 1,000 ms gives 1,100 ms, which is 1 second and 100,000,000
  // nanoseconds.
  EXPECT_EQ(shared.deadline.tv_sec, 1);
  EXPECT_EQ(shared.deadline.tv_nsec, 100'000'000L);

  // Modes are due once each.
  q.heard(kFlags);
  q.heard(kReport);
  q.heard(kPosition);
  q.heard(kAttributes);
  EXPECT_EQ(q.take_modes_due(), (ModesDue{true, true}));
  // A second attributes answer must not make the modes due again, or they would be switched on
  // twice.
  q.heard(kAttributes);
  EXPECT_EQ(q.take_modes_due(), ModesDue{});
  EXPECT_EQ(q.take_size(), (Size{100, 30}));
  EXPECT_EQ(q.take_size(), std::nullopt) << "once";

  // After a stop the size is asked again, alone.
  EXPECT_EQ(q.ask_size(), "\x1b[999;999H\x1b[6n");
  EXPECT_TRUE(q.frame_held()) << "the repaint waits for it";
  q.sent(5000);
  // No attributes were asked for this time, so the position alone has to release the frame.
  q.heard({Kind::CursorPosition, 24, 80});
  EXPECT_FALSE(q.frame_held());
  EXPECT_EQ(q.take_size(), (Size{80, 24}));
}

TEST(Queries, AtAHandBackAnswersReadOrDrainedAreNoLongerAwaited) {
  queries::AwaitedAnswers shared;
  queries::Queries q(shared);
  q.at_take(true, false);
  q.sent(0);
  q.frame_sent(0, 100);
  EXPECT_EQ(shared.ends, 3) << "the attributes and two status reports";
  q.heard(kReport);
  // A key and the attributes in one piece. The report heard above took the count from 3 to 2, and
  // this takes it to 1, but the object has not heard the answer, so the frame stays held until
  // handed_back.
  q.read_ahead("x\x1b[?62;22c");
  EXPECT_EQ(shared.ends, 1) << "the attributes read with the keys, not decoded yet";
  EXPECT_TRUE(q.frame_held());
  q.handed_back();
  EXPECT_EQ(shared.ends, 0);
  EXPECT_FALSE(q.frame_held());
  EXPECT_FALSE(q.awaiting().answer);
  EXPECT_FALSE(q.frame_report().empty()) << "a status report was answered: still paced";

  // A terminal that has answered nothing by a hand-back is taken never to.
  queries::AwaitedAnswers silent_shared;
  queries::Queries silent(silent_shared);
  silent.at_take(true, false);
  silent.sent(0);
  silent.frame_sent(0, 100);
  // No answer of either kind was heard before this call, unlike above, and that alone decides
  // whether later frames ask for a report.
  silent.handed_back();
  EXPECT_TRUE(silent.frame_report().empty()) << "frames unpaced after the loan";
  silent.heard(kReport);
  EXPECT_FALSE(silent.frame_report().empty()) << "until a report is answered after all";
}

TEST(Queries, TheDrainReadsUntilTheAwaitedAnswersHaveCome) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  queries::AwaitedAnswers shared;
  queries::Queries q(shared);
  q.at_take(false, true);
  // The drain runs in real time, so the bound has to start at the real clock; a made-up time as in
  // the other tests could already be over.
  q.sent(queries::now_ms());
  ASSERT_EQ(shared.ends, 3) << "the position, the status report and the attributes";
  // Cut across the drain's reads as a slow line cuts them, a key typed among them.
  const std::string answers = "\x1b[24;80Rk\x1b[0n\x1b[?6";
  ASSERT_EQ(write(ends[1], answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
  // Completes the attributes, ESC[?6 and 2c making ESC[?62c. Both writes are small enough for the
  // pipe to hold before anyone reads.
  ASSERT_EQ(write(ends[1], "2c", 2), 2);
  // The writing end is still open, so the drain cannot count on an end of file: it has to stop
  // because the count has reached 0. The k among the answers is read away with them and counts as
  // none.
  queries::drain(shared, ends[0]);
  EXPECT_EQ(shared.ends, 0);
  pollfd left{ends[0], POLLIN, 0};
  // The writing end must stay open until here: once it is closed, poll reports the hang-up and
  // returns 1 even with nothing left to read.
  EXPECT_EQ(poll(&left, 1, 0), 0) << "nothing of them left for the next reader";
  close(ends[0]);
  close(ends[1]);
}

}  // namespace
