// Which list queries the change feed serves (the rest are read whole), and
// the keyed read that it makes of one.
#include <gtest/gtest.h>

#include "platform/db/internal/ChangeFeed.h"

using platform_internal::FeedKeys;
using platform_internal::FeedQuery;
using platform_internal::KeyedRead;
using platform_internal::ParseFeedQuery;

TEST(ChangeFeedTest, ServesOneTableOrderedByOneColumn) {
  struct Case {
    const char* sql;
    bool served;
    const char* table;
    const char* order;
  };
  const Case cases[] = {
      {"select * from Table1 order by Description", true, "Table1", "Description"},
      {"SELECT SEQNUM, CODE FROM \"My Table\"\nWHERE CODE <> 'X'\nORDER BY \"Long \"\"Name\"\"\" ASC;", true,
       "\"My Table\"", "Long \"Name\""},
      {"select * from Table1", false, "", ""},                                   // no order: any order
      {"select * from Table1 order by Description desc", false, "", ""},
      {"select * from Table1 order by Description, SEQNUM", false, "", ""},
      {"select * from Table1 a join Table2 b on a.x = b.x order by a.y", false, "", ""},
      {"select * from Table1, Table2 order by y", false, "", ""},
      {"select upper(CODE) as c, SEQNUM from Table1 order by c", false, "", ""},
      {"select distinct CODE from Table1 order by CODE", false, "", ""},
      {"select * from Table1 where SEQNUM in (select x from T) order by CODE", false, "", ""},
      {"select * from Table1 order by lower(CODE)", false, "", ""},
      {"select * from Table1 order by CODE limit 10", false, "", ""},
  };
  for (const Case& c : cases) {
    const FeedQuery q = ParseFeedQuery(c.sql);
    EXPECT_EQ(q.served, c.served) << c.sql;
    if (!c.served) {
      EXPECT_FALSE(q.why.empty()) << c.sql;
      continue;
    }
    EXPECT_EQ(q.table, c.table) << c.sql;
    EXPECT_EQ(q.orderColumn, c.order) << c.sql;
  }
}

TEST(ChangeFeedTest, TheKeyedReadIsTheListQueryWithAConditionOnTheKey) {
  FeedKeys keys;
  keys.keys = {{{"5"}, {"5"}}, {{"it's"}, {"'it''s'"}}};
  EXPECT_EQ(KeyedRead("select * from Table1 order by Description;\n", {"SEQNUM"}, keys),
            "SELECT * FROM (select * from Table1 order by Description) vornik_changed WHERE \"SEQNUM\" IN (5, 'it''s')");
  FeedKeys pairs;
  pairs.keys = {{{"1", "2"}, {"1", "'2'"}}, {{"3", "4"}, {"3", "'4'"}}};
  EXPECT_EQ(KeyedRead("select * from T order by x", {"NO", "LI\"NE"}, pairs),
            "SELECT * FROM (select * from T order by x) vornik_changed WHERE (\"NO\" = 1 AND \"LI\"\"NE\" = '2') OR "
            "(\"NO\" = 3 AND \"LI\"\"NE\" = '4')");
}
