/*
 * Checks the CSV report at two levels: the text that report_text builds, and the file that
 * write_report leaves on disk. Two sample records, one with measured scores and one undecodable,
 * feed both. The text is compared with a literal, byte for byte, and the replacement test then
 * takes report_text as its reference, so the literal comparison is what fixes the format. The
 * tests that write each work in a temporary folder of their own.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "export/report.h"
#include "support/fixtures.h"

namespace cull::exporting {
namespace {

using analysis::PhotoResult;
using analysis::Score;

// The comma in the path and the quotes in the explanation force CSV quoting. 62.25 is exact in
// binary, so its tie goes to the even digit and prints 62.2; 57.95 prints 58.0.
PhotoResult decoded_record() {
    return PhotoResult{"/shoot/a,b/IMG_1.jpg", "IMG_1.jpg", ".jpg", 6000, 4000,
                       Score::measured(62.3), Score::measured(0.0), Score::measured(100),
                       Score::measured(57.95), Score::measured(62.25), "High", "G003",
                       "\u2605\u2605\u2605\u2605\u2605 Top Picks", "Best of burst",
                       "Best frame, said \"sharp\"", "Group of 3"};
}

// Default scores print as a bare 0, while a measured zero prints as 0.0, so a reader can tell "not
// measured" from "measured as nothing".
PhotoResult undecodable_record() {
    return PhotoResult{"/shoot/bad.jpg", "bad.jpg", ".jpg", 0, 0, Score{}, Score{}, Score{},
                       Score{}, Score{}, "Very Low", "", "Review", "Review manually",
                       "Could not decode", "Unreadable"};
}

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(Report, HeaderRowsScoresAndQuoting) {
    const std::string text = report_text({decoded_record(), undecodable_record()});
    EXPECT_EQ(text,
              "file_path,file_name,extension,width,height,sharpness,exposure_score,"
              "contrast_score,noise_score,overall_score,confidence,group_id,category,"
              "recommendation,why_selected,reason\r\n"
              "\"/shoot/a,b/IMG_1.jpg\",IMG_1.jpg,.jpg,6000,4000,62.3,0.0,100.0,58.0,62.2,High,"
              "G003,\u2605\u2605\u2605\u2605\u2605 Top Picks,Best of burst,"
              "\"Best frame, said \"\"sharp\"\"\",Group of 3\r\n"
              "/shoot/bad.jpg,bad.jpg,.jpg,0,0,0,0,0,0,0,Very Low,,Review,Review manually,"
              "Could not decode,Unreadable\r\n");
}

TEST(Report, WriteReplacesWholeAndLeavesNoTemporary) {
    test::TempDir dir;
    const auto path = dir / REPORT_FILE_NAME;
    // With a file already in place, a writer that appended would fail the comparison below.
    test::write_bytes(path, "old report");
    write_report(path, {undecodable_record()});
    EXPECT_EQ(slurp(path), report_text({undecodable_record()}));
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(Report, UnwritableFolderFailsNamingThePath) {
    test::TempDir dir;
    // The parent folder "missing" is not created, so the file cannot be opened.
    const auto path = dir / "missing" / REPORT_FILE_NAME;
    try {
        write_report(path, {});
        FAIL() << "expected a failure";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace cull::exporting
