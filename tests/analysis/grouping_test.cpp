/*
 * Tests how near-duplicate frames are found: a 64-bit picture hash, the bit distance between two
 * hashes, and the cutting of an ordered list into runs with ids such as G001. Most hashes are
 * written by hand as bit patterns, so distances are known without pictures. The cutting is checked
 * over a whole list, photo by photo through a cutter that reports how much is final, and over
 * paths with a map of hashes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/grouping.h"
#include "analysis/hashing.h"
#include "support/fixtures.h"

namespace cull::analysis {
namespace {

constexpr FrameHash ALL = ~FrameHash{0};
// low_bits(12) is 0xFFF, 12 bits from 0. A shift by 64 would be undefined for a 64-bit value,
// hence the separate branch.
FrameHash low_bits(int n) { return n >= 64 ? ALL : (FrameHash{1} << n) - 1; }

// A cell sets its bit when it is brighter than the mean, so a flat frame gives 0 at any level.
TEST(PerceptualHash, FlatFramesHashToZeroAndHalvesSplit) {
    auto solid = [](std::uint8_t v) {
        return test::make_rgb(37, 23, [v](int, int) { return std::array<std::uint8_t, 3>{v, v, v}; });
    };
    EXPECT_EQ(perceptual_hash(solid(0)), 0u);
    EXPECT_EQ(perceptual_hash(solid(255)), 0u);
    EXPECT_EQ(perceptual_hash(solid(93)), 0u);

    // Right half bright: the four right cells of every row are above the mean.
    const auto halves = test::make_rgb(160, 48, [](int x, int) {
        const std::uint8_t v = x >= 80 ? 200 : 20;
        return std::array<std::uint8_t, 3>{v, v, v};
    });
    // The mean is 110, so each row of cells reads 00001111 from left to right, the leftmost cell
    // being the highest bit of its byte.
    EXPECT_EQ(perceptual_hash(halves), 0x0F0F0F0F0F0F0F0Full);
    // Bottom row bright on a tall frame: aspect is not kept.
    const auto bottom = test::make_rgb(9, 800, [](int, int y) {
        const std::uint8_t v = y >= 700 ? 255 : 0;
        return std::array<std::uint8_t, 3>{v, v, v};
    });
    // Each of the eight rows covers 100 lines, so y from 700 on is exactly the last row, which is
    // the lowest byte.
    EXPECT_EQ(perceptual_hash(bottom), 0xFFull);
}

TEST(HashDistance, CountsDifferingBits) {
    EXPECT_EQ(hash_distance(0, 0), 0);
    EXPECT_EQ(hash_distance(0, ALL), 64);
    EXPECT_EQ(hash_distance(low_bits(12), 0), 12);
    EXPECT_EQ(hash_distance(0x0F0F, 0xF0F0), 16);
}

std::vector<std::string> ids_of(const std::vector<FrameHash>& hashes,
                                std::vector<bool> present = {}) {
    if (present.empty()) present.assign(hashes.size(), true);
    return group_ids(hashes, present);
}

std::vector<std::string> repeat(std::size_t n, const std::string& id) {
    return std::vector<std::string>(n, id);
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(GroupIds, SequencesCutIntoRuns) {
    // The xor adds bits 10 to 19 to b, so drifted is low_bits(20): 10 bits from b, within the
    // limit of 12, but 20 from a.
    const FrameHash a = 0, b = low_bits(10), drifted = b ^ (low_bits(20) & ~low_bits(10));
    ASSERT_EQ(hash_distance(a, drifted), 20);
    struct Case {
        const char* name;
        std::vector<FrameHash> hashes;
        std::vector<bool> present;
        std::vector<std::string> ids;
    };
    // A run holds at most ten photos and needs two to get an id: 25 equal frames cut into 10, 10
    // and 5, while the last of 21 stands alone with an empty id. A lone photo uses up no number.
    const Case cases[] = {
        {"12 bits apart group", {0, low_bits(12)}, {}, {"G001", "G001"}},
        {"13 bits apart do not", {0, low_bits(13)}, {}, {"", ""}},
        {"25 frames", std::vector<FrameHash>(25, 0), {},
         concat({repeat(10, "G001"), repeat(10, "G002"), repeat(5, "G003")})},
        {"21 frames", std::vector<FrameHash>(21, 0), {},
         concat({repeat(10, "G001"), repeat(10, "G002"), {""}})},
        {"drift compares with the last member", {a, b, drifted}, {}, repeat(3, "G001")},
        {"undecodable photo separates", {0, 0, 0}, {true, false, true}, {"", "", ""}},
        {"numbers have no gaps", {0, 0, ALL ^ low_bits(32), ALL, ALL}, {},
         {"G001", "G001", "", "G002", "G002"}},
        {"single photo", {0}, {}, {""}},
        {"nothing similar", {0, ALL, 0, ALL}, {}, repeat(4, "")},
        {"empty list", {}, {}, {}},
        {"undecodable closes a run of three", {0, 0, 0, 0, 0}, {true, true, true, false, true},
         {"G001", "G001", "G001", "", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids_of(c.hashes, c.present), c.ids) << c.name;
}

// How far the list is final after each photo, and that no id below that
// mark changes later: a run is final once the next photo stays out of it
// or it holds ten; an undecodable photo is final at once.
TEST(RunCutter, SettlesEachRunAsSoonAsItIsClosed) {
    // Steps of 7 bits stay within the limit of 12, yet drift2 is 14 from the start, so the run
    // holds only if the cutter compares with its last member.
    const FrameHash drift1 = low_bits(7), drift2 = low_bits(14);
    struct Case {
        const char* name;
        std::vector<FrameHash> hashes;
        std::vector<bool> present;
        std::vector<std::size_t> settled;  // after each photo
    };
    const Case cases[] = {
        {"alike stay open", {0, 0, 0}, {}, {0, 0, 0}},
        {"a stranger closes the run before it", {0, 0, ALL}, {}, {0, 0, 2}},
        {"a lone frame closes too", {0, ALL, 0}, {}, {0, 1, 2}},
        {"ten close at once, the eleventh starts anew", std::vector<FrameHash>(12, 0), {},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 10, 10}},
        {"drift stays one run", {0, drift1, drift2, ALL}, {}, {0, 0, 0, 3}},
        {"undecodable settles itself and what came before", {0, 0, 0, 0}, {true, false, true, false},
         {0, 2, 2, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<bool> present =
            c.present.empty() ? std::vector<bool>(c.hashes.size(), true) : c.present;
        const std::vector<std::string> whole = group_ids(c.hashes, present);
        RunCutter cutter;
        std::vector<std::size_t> settled;
        for (std::size_t i = 0; i < c.hashes.size(); ++i) {
            cutter.add(c.hashes[i], present[i]);
            settled.push_back(cutter.settled());
            for (std::size_t k = 0; k < cutter.settled(); ++k) EXPECT_EQ(cutter.ids()[k], whole[k]) << k;
        }
        EXPECT_EQ(settled, c.settled);
        // The last run may still be open, with no later photo to close it; finish settles it.
        cutter.finish();
        EXPECT_EQ(cutter.settled(), c.hashes.size());
        EXPECT_EQ(cutter.ids(), whole);
    }
}

TEST(GroupIds, ThousandthGroupHasFourDigits) {
    // 1000 pairs, each pair far from its neighbours.
    std::vector<FrameHash> hashes;
    // Neighbouring pairs are 64 bits apart, so pair p, counted from 0, gets number p + 1: index
    // 197 is in pair 98, G099. Three digits are a minimum width.
    for (int i = 0; i < 1000; ++i) hashes.insert(hashes.end(), 2, i % 2 ? ALL : 0);
    const auto ids = ids_of(hashes);
    EXPECT_EQ(ids[0], "G001");
    EXPECT_EQ(ids[197], "G099");
    EXPECT_EQ(ids[1997], "G999");
    EXPECT_EQ(ids[1998], "G1000");
    EXPECT_EQ(ids[1999], "G1000");
}

TEST(BuildGroups, MapsEveryPathAcrossFolders) {
    const std::vector<std::filesystem::path> paths = {"/s/a/1.jpg", "/s/a/2.jpg", "/s/b/1.jpg",
                                                      "/s/b/bad.nef", "/s/b/3.jpg"};
    // The last frame of folder a and the first of folder b are neighbours.
    const HashMap hashes = {{"/s/a/1.jpg", ALL}, {"/s/a/2.jpg", 0}, {"/s/b/1.jpg", 1},
                            {"/s/b/3.jpg", 1}};
    // bad.nef has no hash in the map, which counts as undecodable: it gets an empty id and parts
    // 1.jpg from 3.jpg although their hashes are equal.
    const GroupMap map = build_groups(paths, hashes);
    ASSERT_EQ(map.size(), paths.size());
    EXPECT_EQ(map.at("/s/a/1.jpg"), "");
    EXPECT_EQ(map.at("/s/a/2.jpg"), "G001");
    EXPECT_EQ(map.at("/s/b/1.jpg"), "G001");
    EXPECT_EQ(map.at("/s/b/bad.nef"), "");
    EXPECT_EQ(map.at("/s/b/3.jpg"), "");
}

}  // namespace
}  // namespace cull::analysis
