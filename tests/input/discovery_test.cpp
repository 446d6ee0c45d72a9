/*
 * Checks find_images against real folder trees: which names count as photos, in what order paths
 * come back, and which folders are entered. Each test builds its tree in a TempDir and mostly
 * compares the complete ordered list, so an extra, missing or misplaced path fails it. The files
 * hold a single byte, so a listing can depend only on names and file types, not on image content.
 * The permission test makes its call in a child process, because root would read the locked folder
 * anyway.
 */
#include "input/discovery.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace cull::input {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Callers pass paths whose folders do not exist yet and rely on write_bytes to create them.
void touch(const fs::path& path) { test::write_bytes(path, "x"); }

// The listed paths relative to `root`, as text.
std::vector<std::string> relative(const std::vector<fs::path>& paths, const fs::path& root) {
    std::vector<std::string> out;
    // lexically_relative works on the text alone and resolves no links, so the result also shows
    // which root the paths were built from.
    for (const fs::path& p : paths) out.push_back(p.lexically_relative(root).generic_string());
    return out;
}

TEST(FindImages, KeepsSupportedExtensionsOnly) {
    TempDir dir;
    // By the std::filesystem rules ".jpg" is a bare stem with no extension, while "..jpg" has the
    // stem "." and the extension ".jpg", so only the second is listed. Just the last extension
    // counts, which drops "photo.jpg.bak".
    for (const char* name : {"Photo.JPG", "x.Tiff", "y.NEF", "z.gif", "z.heic", "z.jfif", ".jpg",
                             "photo.", "photo.jpg.bak", "._IMG_0001.JPG", "noext", "a.webp",
                             "b.BMP", "c.png", "d.jpeg", "e.tif", "f.cr2", "g.CR3", "h.arw",
                             "i.dng", "j.raf", "k.orf", "l.rw2", "..jpg"}) {
        touch(dir / name);
    }
    fs::create_directories(dir / "folder.jpg");  // a folder is never a photo
    EXPECT_EQ(relative(find_images(dir.path()), dir.path()),
              (std::vector<std::string>{"..jpg", "._IMG_0001.JPG", "a.webp", "b.BMP", "c.png",
                                        "d.jpeg", "e.tif", "f.cr2", "g.CR3", "h.arw", "i.dng",
                                        "j.raf", "k.orf", "l.rw2", "Photo.JPG", "x.Tiff",
                                        "y.NEF", "z.heic"}));
}

// Phone formats are photos like any other: they interleave with JPEG and RAW
// by natural name order, whatever the extension's case.
TEST(FindImages, ListsHeifFamilyInNaturalOrderWithTheOthers) {
    TempDir dir;
    // The whole extension has to match: .avif does not let .avifs in, nor .heic .heics, so IMG_5
    // and IMG_6 are absent below.
    for (const char* name : {"IMG_10.jpg", "IMG_2.HEIC", "IMG_3.avif", "IMG_11.heif", "IMG_1.HIF",
                             "IMG_4.dng", "IMG_5.avifs", "IMG_6.heics"}) {
        touch(dir / name);
    }
    EXPECT_EQ(relative(find_images(dir.path()), dir.path()),
              (std::vector<std::string>{"IMG_1.HIF", "IMG_2.HEIC", "IMG_3.avif", "IMG_4.dng",
                                        "IMG_10.jpg", "IMG_11.heif"}));
}

TEST(FindImages, SortsNamesNaturallyWithinAFolder) {
    TempDir dir;
    for (const char* name : {"IMG_10.jpg", "img_2.JPG", "IMG_9a.jpg", "IMG_9.jpg", "a.jpg",
                             "a1.jpg", "photo.jpg", "photo 2.jpg", "10.jpg", "2.jpg"}) {
        touch(dir / name);
    }
    // Digit runs compare by value and case is ignored, so img_2 comes before IMG_9 and IMG_9a
    // before IMG_10. A number also sorts ahead of other characters: a1.jpg precedes a.jpg,
    // although '.' has a lower byte value than '1'.
    EXPECT_EQ(relative(find_images(dir.path()), dir.path()),
              (std::vector<std::string>{"2.jpg", "10.jpg", "a1.jpg", "a.jpg", "img_2.JPG",
                                        "IMG_9.jpg", "IMG_9a.jpg", "IMG_10.jpg", "photo 2.jpg",
                                        "photo.jpg"}));
}

TEST(FindImages, KeepsListingOrderForEqualKeys) {
    TempDir dir;
    touch(dir / "IMG_0001.jpg");
    touch(dir / "IMG_1.jpg");
    touch(dir / "img_01.JPG");
    // All three names reduce to the same key, as case and leading zeros do not count. The order a
    // directory is read in is up to the file system, so the expected list is read from it, not
    // written out.
    std::vector<fs::path> listing_order;
    for (const auto& entry : fs::directory_iterator(dir.path())) listing_order.push_back(entry.path());
    EXPECT_EQ(find_images(dir.path()), listing_order);
}

TEST(FindImages, OrdersFoldersByPlainPathText) {
    TempDir dir;
    const fs::path p = dir / "p";
    // "A" and "a" are separate folders here, which needs a case-sensitive file system.
    for (const char* name : {"a-b/1.jpg", "a b/1.jpg", "a/sub/1.jpg", "a/2.jpg", "a/10.jpg",
                             "shoot2/1.jpg", "shoot10/1.jpg", "A/1.jpg", "z.jpg", "b.jpg"}) {
        touch(p / name);
    }
    // A folder's own files come before those of its subfolders. Folder paths compare byte by byte,
    // unlike file names: space, '-' and '/' rise in that order, giving "a b", "a-b", "a/sub", and
    // shoot10 precedes shoot2.
    EXPECT_EQ(relative(find_images(p), p),
              (std::vector<std::string>{"b.jpg", "z.jpg", "A/1.jpg", "a/2.jpg", "a/10.jpg",
                                        "a b/1.jpg", "a-b/1.jpg", "a/sub/1.jpg", "shoot10/1.jpg",
                                        "shoot2/1.jpg"}));
}

TEST(FindImages, KeepsTheFolderPathAsGiven) {
    TempDir dir;
    touch(dir / "p/x.jpg");
    touch(dir / "p/s/y.jpg");
    const std::string with_slash = (dir / "p").string() + "/";
    EXPECT_EQ(find_images(with_slash),
              (std::vector<fs::path>{with_slash + "x.jpg", with_slash + "s/y.jpg"}));

    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    const std::vector<fs::path> found = find_images("p");
    // The working directory belongs to the whole process, so it is put back before the check and
    // before the TempDir goes away.
    fs::current_path(previous);
    EXPECT_EQ(found, (std::vector<fs::path>{"p/x.jpg", "p/s/y.jpg"}));
}

TEST(FindImages, NeverEntersTheOutputFolder) {
    TempDir dir;
    const fs::path p = dir / "p";
    touch(p / "keep.jpg");
    touch(p / "_TamselAI_Output/01_Top_Picks/copy.jpg");
    touch(p / "_TamselAI_Output/top.jpg");
    touch(p / "deep/_TamselAI_Output/x.jpg");
    // The match is on the exact, whole folder name: a suffix or different case makes it an
    // ordinary folder.
    touch(p / "_TamselAI_Output_old/old.jpg");
    touch(p / "_tamselai_output/lower.jpg");
    EXPECT_EQ(relative(find_images(p), p),
              (std::vector<std::string>{"keep.jpg", "_TamselAI_Output_old/old.jpg",
                                        "_tamselai_output/lower.jpg"}));
    // Choosing the output folder, or a folder inside it, lists nothing.
    EXPECT_TRUE(find_images(p / "_TamselAI_Output").empty());
    // Nothing below this folder bears the output name, so the chosen path's own parents have to be
    // examined too.
    EXPECT_TRUE(find_images(p / "_TamselAI_Output/01_Top_Picks").empty());
    EXPECT_TRUE(find_images(p / "_TamselAI_Output/01_Top_Picks/").empty());
}

TEST(FindImages, ListsLinkedFilesButNeverEntersLinkedFolders) {
    TempDir dir;
    const fs::path p = dir / "p";
    touch(dir / "outside/linked_folder_photo.jpg");
    touch(dir / "outside/target.jpg");
    touch(p / "real.jpg");
    // A linked file is listed under the link's path, not its target's; a link that leads nowhere
    // is left out.
    fs::create_symlink(dir / "outside/target.jpg", p / "link.jpg");
    fs::create_symlink(dir / "outside", p / "linked_folder");
    fs::create_symlink(dir / "missing.jpg", p / "broken.jpg");
    fs::create_symlink(p, p / "loop");  // a cycle must not be followed
    EXPECT_EQ(find_images(p), (std::vector<fs::path>{p / "link.jpg", p / "real.jpg"}));
    // A link given as the chosen folder is itself opened.
    fs::create_symlink(p, dir / "chosen_link");
    // Had the link been resolved to p, these relative paths would start with "../p/".
    EXPECT_EQ(relative(find_images(dir / "chosen_link"), dir / "chosen_link"),
              (std::vector<std::string>{"link.jpg", "real.jpg"}));
}

TEST(FindImages, MissingFolderOrFileGivesEmptyList) {
    TempDir dir;
    touch(dir / "photo.jpg");
    EXPECT_TRUE(find_images(dir / "missing").empty());
    // A file given as the folder yields nothing, even when it is itself a photo.
    EXPECT_TRUE(find_images(dir / "photo.jpg").empty());
    EXPECT_TRUE(find_images("").empty());
    TempDir empty;
    EXPECT_TRUE(find_images(empty.path()).empty());
}

TEST(FindImages, ListsNamesThatAreNotUtf8) {
    TempDir dir;
    // Neither byte is valid UTF-8 here, so names must be handled as raw bytes; 2 still sorts
    // before 10 after such a byte.
    touch(dir / "caf\xE9_2.jpg");
    touch(dir / "caf\xE9_10.jpg");
    touch(dir / "\xFF.png");
    EXPECT_EQ(find_images(dir.path()),
              (std::vector<fs::path>{dir / "caf\xE9_2.jpg", dir / "caf\xE9_10.jpg",
                                     dir / "\xFF.png"}));
}

// Runs `body` in a child process without root's right to read any folder,
// so that permissions bite; returns the child's exit status.
int run_unprivileged(const std::function<bool()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group goes first, since after setuid the process no longer has the right to change
        // it. _exit skips the exit handlers and stream buffers inherited from the parent.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // 0 means body returned true, 1 false, 3 that the rights could not be dropped, and 4 that the
    // child did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 4;
}

TEST(FindImages, PassesOverUnreadableFolders) {
    TempDir dir;
    const fs::path p = dir / "p";
    touch(p / "a.jpg");
    touch(p / "locked/hidden.jpg");
    touch(p / "locked/below/deeper.jpg");
    touch(p / "z/visible.jpg");
    // The tree must be readable by the unprivileged child, apart from "locked".
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        fs::permissions(entry.path(), fs::perms::all, fs::perm_options::add);
    }
    // The recursive iterator does not visit its starting folder, so that one is opened separately.
    fs::permissions(dir.path(), fs::perms::all, fs::perm_options::add);
    // Has to follow the loop, which would otherwise add the rights back.
    fs::permissions(p / "locked", fs::perms::none);
    const std::vector<fs::path> expected{p / "a.jpg", p / "z/visible.jpg"};
    EXPECT_EQ(run_unprivileged([&] { return find_images(p) == expected; }), 0);
}

}  // namespace
}  // namespace cull::input
