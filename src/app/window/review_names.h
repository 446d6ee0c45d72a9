#pragma once
// The window's names for the scan review's types and rules, so that the
// window reads as it did when they lived here.
#include "review/group_summary.h"
#include "review/restored_review.h"
#include "review/review_state.h"
#include "review/scan_review.h"

namespace cull::app {

using review::build_group_summaries;
using review::compare_partner;
using review::GroupRef;
using review::GroupSummary;
using review::member_named;
using review::next_unreviewed_row;
using review::PhotoRef;
using review::ScanReview;
using review::step_compare;
using review::step_group_row;
using review::step_photo;
using review::all_rows_reviewed;

}  // namespace cull::app
