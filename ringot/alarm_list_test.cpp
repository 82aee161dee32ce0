/*
 * Checks the alarm list through its public calls: ringing order, forgetting, and the limit on
 * pending alarms. The moments are small made-up numbers, as the list only compares them.
 */
#include "ringot/alarm_list.h"

#include <gtest/gtest.h>

namespace mv::ringot {
namespace {

TEST(AlarmList, RingsInOrderOfMomentThenSettingAndForgets) {
  AlarmList l;
  EXPECT_FALSE(l.next_due().has_value());
  ASSERT_TRUE(l.add(300, {0, 5}, "c"));
  ASSERT_TRUE(l.add(100, {0, 1}, "a"));
  ASSERT_TRUE(l.add(300, {0, 5}, "d"));
  ASSERT_TRUE(l.add(200, {0, 3}, "b"));
  EXPECT_EQ(l.next_due(), 100);
  // One second before the first alarm nothing may be taken; at 200 the alarm due exactly then must
  // be included.
  EXPECT_TRUE(l.take_due(99).empty());
  std::vector<PendingAlarm> due = l.take_due(200);
  ASSERT_EQ(due.size(), 2u);
  EXPECT_EQ(due[0].message, "a");
  EXPECT_EQ(due[1].message, "b");
  EXPECT_EQ(l.pending().size(), 2u);
  EXPECT_TRUE(l.take_due(200).empty());  // forgotten once rung
  due = l.take_due(1000);
  ASSERT_EQ(due.size(), 2u);
  EXPECT_EQ(due[0].message, "c");
  EXPECT_EQ(due[1].message, "d");
  EXPECT_TRUE(l.pending().empty());
  EXPECT_FALSE(l.next_due().has_value());
}

TEST(AlarmList, RefusesAlarmsBeyondItsRoom) {
  AlarmList l;
  // Moments fall from 1000 to 901, so each alarm goes in at the front and the last one set rings
  // first.
  for (std::size_t i = 0; i < AlarmList::kMaxAlarms; ++i)
    ASSERT_TRUE(l.add(static_cast<std::time_t>(1000 - i), {1, 0}, std::to_string(i)));
  EXPECT_FALSE(l.add(5, {1, 0}, "one too many"));
  EXPECT_EQ(l.pending().size(), AlarmList::kMaxAlarms);
  EXPECT_EQ(l.pending().front().message, std::to_string(AlarmList::kMaxAlarms - 1));
  // With 100 alarms this is 901, the earliest moment, so a single place is freed.
  l.take_due(1000 - static_cast<std::time_t>(AlarmList::kMaxAlarms) + 1);
  EXPECT_TRUE(l.add(5, {1, 0}, "room again"));
}

}  // namespace
}  // namespace mv::ringot
