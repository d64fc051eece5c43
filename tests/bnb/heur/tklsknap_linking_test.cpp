// Linking binaries: the detection on facility-location fixtures (the open
// switches link the customers' blocks), its stop rules at the degree edge
// and with binaries of equal degree, and the block classes as a table.
#include <gtest/gtest.h>

#include <vector>

#include "bnb/heur/tklsknap_linking.h"
#include "bnb_state_fixture.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;
using bnbtest::StateFixture;

// F facilities (binaries y_0 .. y_{F-1} first), C customers; x_fc continuous
// in [0, 1] after them. Each customer is served once (sum_f x_fc = 1), a
// facility serves only when open: through one capacity row per facility
// (sum_c 2 x_fc <= cap y_f), and with `switches` also through x_fc <= y_f.
Lp facility_model(int f_count, int c_count, bool switches, double cap) {
  Lp lp;
  for (int f = 0; f < f_count; ++f) lp.cols.push_back(Col{0, 1, 10.0 + f, 'B'});
  const auto x = [&](int f, int c) { return f_count + f * c_count + c; };
  for (int f = 0; f < f_count; ++f)
    for (int c = 0; c < c_count; ++c)
      lp.cols.push_back(Col{0, 1, 1.0 + ((f * 7 + c * 3) % 11), 'C'});
  for (int c = 0; c < c_count; ++c) {
    Row r{'E', 1, {}};
    for (int f = 0; f < f_count; ++f) r.entries.push_back({x(f, c), 1.0});
    lp.rows.push_back(r);
  }
  if (switches)
    for (int f = 0; f < f_count; ++f)
      for (int c = 0; c < c_count; ++c)
        lp.rows.push_back(Row{'L', 0, {{x(f, c), 1.0}, {f, -1.0}}});
  for (int f = 0; f < f_count; ++f) {
    Row r{'L', 0, {{f, -cap}}};
    for (int c = 0; c < c_count; ++c) r.entries.push_back({x(f, c), 2.0});
    lp.rows.push_back(r);
  }
  // Four binaries of a side choice, degree 1 each: without binaries of low
  // degree the switches would not stand above the mean.
  const int z = static_cast<int>(lp.cols.size());
  Row side{'L', 2, {}};
  for (int k = 0; k < 4; ++k) {
    lp.cols.push_back(Col{0, 1, -1.0 - k, 'B'});
    side.entries.push_back({z + k, 1.0});
  }
  lp.rows.push_back(side);
  return lp;
}

struct Detected {
  int32_t count = -1;
  int32_t easy = -1;
  std::vector<int32_t> list;
  bool bounds_kept = false;
};

Detected detect(const Lp& lp) {
  StateFixture fx(lp, false);
  const int32_t n = fx.s.lp.ncols;
  std::vector<double> lo(fx.s.col_lower, fx.s.col_lower + n);
  std::vector<double> up(fx.s.col_upper, fx.s.col_upper + n);
  Detected d;
  d.count = tklsknap_detect_binary_bound_structure(&fx.s, &d.easy);
  EXPECT_EQ(d.count, fx.s.heur.link_count);
  if (fx.s.heur.link_list != nullptr)
    d.list.assign(fx.s.heur.link_list, fx.s.heur.link_list + d.count);
  d.bounds_kept = lo == std::vector<double>(fx.s.col_lower, fx.s.col_lower + n) &&
                  up == std::vector<double>(fx.s.col_upper, fx.s.col_upper + n);
  return d;
}

TEST(LinkingDetection, FacilitySwitchesAreFoundAndTheBlocksAreEasy) {
  // 8 facilities, 50 customers: each switch has one entry, in its capacity
  // row, whose 50 other entries count as well: degree 51. Tight and loose
  // capacities (exact and plain disaggregated rows) alike; the switching
  // rows x_fc <= y_f raise the degree further.
  struct Case {
    bool switches;
    double cap;
  };
  for (const Case c : {Case{false, 100.0}, Case{false, 150.0}, Case{true, 100.0}}) {
    const Detected d = detect(facility_model(8, 50, c.switches, c.cap));
    EXPECT_TRUE(d.bounds_kept);
    ASSERT_EQ(d.count, 8) << c.switches << " " << c.cap;
    EXPECT_EQ(d.list, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(d.easy, 1);
  }
}

TEST(LinkingDetection, StopRulesRecordNothing) {
  struct Case {
    const char* what;
    Lp lp;
  };
  // Degree 50 at most: 49 customers give 1 + 49.
  Case degree50{"largest degree 50", facility_model(8, 49, false, 98.0)};
  // Binaries of equal degree: none stands above the mean.
  Lp equal;
  for (int j = 0; j < 4; ++j) equal.cols.push_back(Col{0, 1, 1.0, 'B'});
  for (int i = 0; i < 60; ++i) {
    Row r{'L', 3, {}};
    for (int j = 0; j < 4; ++j) r.entries.push_back({j, 1.0 + (i + j) % 3});
    equal.rows.push_back(r);
  }
  Case equal_degree{"equal degrees", equal};
  for (const Case* c : {&degree50, &equal_degree}) {
    const Detected d = detect(c->lp);
    EXPECT_EQ(d.count, 0) << c->what;
    EXPECT_TRUE(d.list.empty()) << c->what;
    EXPECT_TRUE(d.bounds_kept) << c->what;
  }
}

TEST(LinkingDetection, BlockClasses) {
  struct Case {
    int32_t s, nc, nb, r, nint;
    LinkBlockKind kind;
  };
  const Case cases[] = {
      {40, 40, 0, 9, 100, LinkBlockKind::kEasy},      // continuous only
      {20, 4, 15, 9, 100, LinkBlockKind::kEasy},      // one general integer, 15 binaries
      {22, 4, 16, 9, 100, LinkBlockKind::kMedium},    // 16 binaries: no longer few
      {1009, 1004, 5, 9, 100, LinkBlockKind::kMedium}, // 5 integers but too many continuous
      {60, 0, 60, 1, 1000, LinkBlockKind::kEasy},     // one row of binaries
      {60, 0, 59, 1, 1000, LinkBlockKind::kMedium},   // one row, not all binary
      {60, 0, 0, 5, 599, LinkBlockKind::kHard},       // 60 integers, 10 x 60 > 599
      {60, 0, 0, 5, 601, LinkBlockKind::kMedium},     // 600 < 601
      {55, 6, 0, 5, 10, LinkBlockKind::kMedium},      // 49 integers
      {56, 6, 0, 5, 10, LinkBlockKind::kHard},        // 50 integers
  };
  for (const Case& c : cases)
    EXPECT_EQ(tklsknap_link_block_kind(c.s, c.nc, c.nb, c.r, c.nint), c.kind)
        << c.s << " " << c.nc << " " << c.nb << " " << c.r << " " << c.nint;
  struct Mix {
    int32_t k, medium, hard;
    bool easy;
  };
  const Mix mixes[] = {{5, 0, 0, true},   {5, 1, 0, false},  {50, 1, 0, true},
                       {49, 1, 0, false}, {600, 9, 0, true}, {600, 10, 0, false},
                       {600, 0, 1, false}};
  for (const Mix& x : mixes)
    EXPECT_EQ(tklsknap_link_blocks_easy(x.k, x.medium, x.hard), x.easy)
        << x.k << " " << x.medium << " " << x.hard;
}

}  // namespace
