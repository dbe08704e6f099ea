/*
 * Checks the platform queries for folders, memory, the executable and labelled volumes against
 * fake surroundings. Each case builds files in a ScratchFolder and points HOME, XDG_CONFIG_HOME,
 * TMPDIR or the install variable at them through EnvOverride objects, which put the old values
 * back when their scope ends. The overrides must exist before the platform call, because the
 * queries read the environment at the time of the call. Mounted volumes are checked through the
 * variant that takes a by-label folder and a mounts table, so no real device is needed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "helpers.h"
#include "platform/system.h"

using namespace systest;

namespace {

TEST(DocumentsFolder, FollowsTheXdgSettingThenDocumentsThenHome) {
    // Each case sets what the fake home holds: the user-dirs.dirs text or none, whether
    // XDG_CONFIG_HOME points at a separate folder, and whether home/Documents exists. An absolute
    // or $HOME-relative setting wins, a relative one is ignored, then Documents is used, then home
    // itself.
    struct Case {
        const char* name;
        const char* userDirs;  // nullptr: no user-dirs.dirs
        bool configHomeSet;
        bool documentsExists;
        std::string expected;  // "~" stands for the fake home
    } cases[] = {
        {"home-relative", "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                          "XDG_DOCUMENTS_DIR=\"$HOME/My Files/\"\n", true, true, "~/My Files"},
        {"absolute", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", true, false, "/srv/docs"},
        {"escaped", "XDG_DOCUMENTS_DIR=\"$HOME/a\\\"b\"\n", true, false, "~/a\"b"},
        {"default config home", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", false, true,
         "~/Dokumente"},
        {"no setting", nullptr, true, true, "~/Documents"},
        {"unusable setting", "XDG_DOCUMENTS_DIR=relative/path\n", true, true, "~/Documents"},
        {"no documents folder", nullptr, true, false, "~"},
    };
    for (const Case& c : cases) {
        ScratchFolder dir;
        std::string home = dir.MakeFolder("home");
        std::string config = c.configHomeSet ? dir.MakeFolder("config") : home + "/.config";
        // Make takes a path under the scratch folder, so the scratch prefix and its slash are cut
        // off. With config at <scratch>/config this gives config/user-dirs.dirs, and without
        // XDG_CONFIG_HOME it gives home/.config/user-dirs.dirs.
        if (c.userDirs) dir.Make(config.substr(dir.Path().size() + 1) + "/user-dirs.dirs", c.userDirs);
        if (c.documentsExists) dir.MakeFolder("home/Documents");
        EnvOverride homeEnv("HOME", home);
        // Removing the variable makes the lookup fall back to home/.config, which the default
        // config home case relies on.
        EnvOverride configEnv("XDG_CONFIG_HOME",
                              c.configHomeSet ? std::optional<std::string>(config) : std::nullopt);
        // Replaces the leading ~ with the fake home, so ~/My Files becomes <scratch>/home/My
        // Files. The trailing slash of that setting is expected to be dropped.
        std::string expected = c.expected[0] == '~' ? home + c.expected.substr(1) : c.expected;
        EXPECT_EQ(platform::DocumentsFolder(), expected) << c.name;
    }
}

TEST(TempFolder, EndsWithSlash) {
    {
        EnvOverride env("TMPDIR", "/var/tmp/x");
        // A slash is appended only when TMPDIR lacks one, and with TMPDIR unset the result is
        // /tmp/.
        EXPECT_EQ(platform::TempFolder(), "/var/tmp/x/");
    }
    {
        EnvOverride env("TMPDIR", "/var/tmp/x/");
        EXPECT_EQ(platform::TempFolder(), "/var/tmp/x/");
    }
    EnvOverride env("TMPDIR", std::nullopt);
    EXPECT_EQ(platform::TempFolder(), "/tmp/");
}

TEST(InstallFolderSetting, EnvironmentThenConfigFile) {
    ScratchFolder dir;
    EnvOverride configEnv("XDG_CONFIG_HOME", dir.Path());
    {
        EnvOverride env("KAVORIN_INSTALL_DIR", std::nullopt);
        EXPECT_EQ(platform::InstallFolderSetting("Velmora", "Kavorin"), "");
        // The file sits under XDG_CONFIG_HOME as Velmora/Kavorin.conf. The comment line and the
        // other key are skipped, and the trailing space and carriage return of Path are trimmed.
        dir.Make("Velmora/Kavorin.conf", "# install\nVersion=1\nPath=/opt/Kavorin Game \r\n");
        EXPECT_EQ(platform::InstallFolderSetting("Velmora", "Kavorin"), "/opt/Kavorin Game");
        EXPECT_EQ(platform::InstallFolderSetting("Velmora", "Other"), "");
        EXPECT_EQ(platform::InstallFolderSetting("Acme", "Kavorin"), "");
    }
    // Once set, the environment variable takes precedence over the file, which is still present.
    EnvOverride env("KAVORIN_INSTALL_DIR", "/games/kavorin");
    EXPECT_EQ(platform::InstallFolderSetting("Velmora", "Kavorin"), "/games/kavorin");
}

TEST(PhysicalMemory, MatchesTheKernelsTotal) {
    std::ifstream in("/proc/meminfo");
    std::string key;
    double kb = 0;
    // Reads whitespace-separated keys and skips the rest of each line until MemTotal:, whose
    // number is in kB. For example, 16384000 kB would be 16000 MB, and the platform value must be
    // within 1 MB of that.
    while (in >> key) {
        if (key == "MemTotal:") {
            in >> kb;
            break;
        }
        in.ignore(1000, '\n');
    }
    ASSERT_GT(kb, 0);
    double mb = platform::PhysicalMemoryMB();
    EXPECT_GT(mb, 32.0);
    EXPECT_NEAR(mb, kb / 1024.0, 1.0);
}

TEST(ExecutablePath, NamesThisProgram) {
    std::string path = platform::ExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], '/');
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "system_tests");
}

TEST(MountedVolumes, FoundByLabelIgnoringCase) {
    ScratchFolder dir;
    const std::string d = dir.Path();
    dir.Make("dev/sr0", "");
    dir.Make("dev/sr1", "");
    dir.Make("dev/sdb1", "");
    dir.MakeFolder("by-label");
    // The label links point into the fake dev folder. Other\x20Disc carries the escaped form of
    // its space in the link name, while the mounts table below uses the octal \040 form.
    ASSERT_EQ(::symlink("../dev/sr0", (d + "/by-label/KAVORIN").c_str()), 0);
    ASSERT_EQ(::symlink("../dev/sr1", (d + "/by-label/Other\\x20Disc").c_str()), 0);
    ASSERT_EQ(::symlink("../dev/sdb1", (d + "/by-label/Stick").c_str()), 0);
    // The Stick line names the by-label link rather than the device, and it is still expected to
    // match its label.
    dir.Make("mounts", "/dev/sda1 / ext4 rw 0 0\n" + d + "/dev/sr0 /media/me/KAVORIN iso9660 ro 0 0\n" +
                           d + "/dev/sr1 /media/me/Other\\040Disc udf ro 0 0\n" + d +
                           "/by-label/Stick /mnt/stick vfat rw 0 0\n");
    struct Case {
        const char* label;
        std::vector<std::string> roots;
    } cases[] = {
        {"Kavorin", {"/media/me/KAVORIN/"}},
        {"other disc", {"/media/me/Other Disc/"}},
        {"STICK", {"/mnt/stick/"}},
        {"Kavori", {}},
    };
    // Labels match without regard to case but in full, so Kavori finds nothing; each root comes
    // back with a trailing slash.
    for (const Case& c : cases)
        EXPECT_EQ(platform::MountedVolumesLabelledIn(c.label, d + "/by-label", d + "/mounts"), c.roots)
            << c.label;
    // A missing by-label folder gives an empty result rather than an error.
    EXPECT_TRUE(platform::MountedVolumesLabelledIn("Kavorin", d + "/none", d + "/mounts").empty());
    EXPECT_TRUE(platform::MountedVolumesLabelled("no such label 7f3a").empty());
}

}  // namespace
